#include "kivo-internal/doc_lookups.h"

#include <gtest/gtest.h>
#include <map>

using namespace kivo;

TEST(DocLookups, SnapshotImportTest) {
    SharedArena arena;
    EXPECT_TRUE(can_import_snapshot(false, arena, true, true));
    EXPECT_EQ(check_snapshot_import(true, arena, true, true).error(), "State is in txn");
    EXPECT_EQ(check_snapshot_import(false, arena, false, true).error(),
              "State is not empty, cannot import snapshot directly");
    EXPECT_FALSE(can_import_snapshot(false, arena, true, false));
    arena.alloc_str("x");
    EXPECT_FALSE(can_import_snapshot(false, arena, true, true));
}

TEST(DocLookups, LoadsStoredContainers) {
    SharedArena arena;
    auto root = ContainerID::new_root("r", ContainerType::Map);
    auto child = ContainerID::new_normal(ID(1, 1), ContainerType::List);
    auto grandchild = ContainerID::new_normal(ID(1, 2), ContainerType::Text);
    std::map<std::string, std::optional<ContainerID>> parent_of{
        {root.to_string(), std::nullopt}, {child.to_string(), root}, {grandchild.to_string(), child}};
    auto k_root = root.to_bytes(), k_child = child.to_bytes(), k_grand = grandchild.to_bytes();
    std::vector<uint8_t> body{0x01};
    // Scan order is key order, not parent order: the grandchild comes first.
    std::vector<StoredContainerEntry> entries{{k_grand, body}, {k_root, body}, {k_child, body}};
    std::map<uint32_t, std::string> state;
    auto result = load_all_containers<std::string>(
        arena, entries,
        [&](const ContainerID& id, std::span<const uint8_t>)
            -> std::expected<std::pair<std::string, std::optional<ContainerID>>, KivoError> {
            return std::pair(id.to_string(), parent_of.at(id.to_string()));
        },
        [&](ContainerIdx idx, std::string c) { state[idx.to_raw()] = std::move(c); });
    ASSERT_TRUE(result);
    EXPECT_EQ(state.size(), 3u);
    auto gi = *arena.id_to_idx(grandchild);
    EXPECT_EQ(arena.get_depth(gi), 3);
    EXPECT_EQ(arena.get_parent(gi), arena.id_to_idx(child));
    EXPECT_EQ(arena.get_depth(*arena.id_to_idx(root)), 1);

    // The second pass decodes only what the state lacks.
    int decoded = 0;
    auto again = load_missing_containers<std::string>(
        arena, entries, [&](ContainerIdx idx) { return state.count(idx.to_raw()) > 0 && idx != gi; },
        [&](const ContainerID& id, std::span<const uint8_t>) -> std::expected<std::string, KivoError> {
            ++decoded;
            return id.to_string() + "!";
        },
        [&](ContainerIdx idx, std::string c) { state[idx.to_raw()] = std::move(c); });
    ASSERT_TRUE(again);
    EXPECT_EQ(decoded, 1);
    EXPECT_EQ(state[gi.to_raw()], grandchild.to_string() + "!");

    std::vector<uint8_t> bad_key{0x00, 0x01};
    std::vector<StoredContainerEntry> corrupt{{bad_key, body}};
    auto failed = load_missing_containers<std::string>(
        arena, corrupt, [](ContainerIdx) { return false; },
        [](const ContainerID&, std::span<const uint8_t>) -> std::expected<std::string, KivoError> {
            return "";
        },
        [](ContainerIdx, std::string) {});
    EXPECT_FALSE(failed);
}

TEST(DocLookups, RecordedDiffIntoOwned) {
    std::vector<int> diffs{1, 2, 3};
    Frontiers many(std::vector<ID>{ID(1, 1), ID(2, 2)});
    RecordedDiff<int> borrowed{InternalString("origin"), event::EventTriggerKind::Import,
                               std::span<const int>(diffs), &many};
    auto owned = std::move(borrowed).into_owned();
    diffs.clear();
    EXPECT_EQ(std::vector<int>(owned.diffs().begin(), owned.diffs().end()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(owned.origin, InternalString("origin"));
    EXPECT_EQ(owned.by, event::EventTriggerKind::Import);
    EXPECT_TRUE(owned.version().shares_list_with(many));
    EXPECT_TRUE(std::holds_alternative<Frontiers>(owned.new_version));
}

namespace {
struct FakeRecordingState {
    bool recording = false;
    std::vector<std::string> events;
    bool is_recording() const { return recording; }
    void start_recording() { recording = true; }
    std::vector<std::string> take_events() { return std::exchange(events, {}); }
    void clear_recorder() { recording = false; }
};
struct FakeCheckoutDoc {
    FakeRecordingState state;
    std::vector<Frontiers> checkouts;
    bool fail = false;
    std::expected<void, KivoError> apply_checkout_diff(const Frontiers& v) {
        if (fail) {
            return std::unexpected(KivoError(KivoError::LockError{}));
        }
        checkouts.push_back(v);
        if (state.recording) {
            state.events.push_back("to " + std::to_string(v.size()));
        }
        return {};
    }
    template <class F>
    auto with_state(F f) {
        return f(state);
    }
};
} // namespace

TEST(DocLookups, DiffViaCheckout) {
    FakeCheckoutDoc doc;
    Frontiers a(ID(1, 0));
    Frontiers b(std::vector<ID>{ID(1, 3), ID(2, 0)});
    auto batch = diff_via_checkout(doc, a, b, [](std::vector<std::string> events) { return events; });
    EXPECT_EQ(batch, (std::vector<std::string>{"to 2"}));
    EXPECT_EQ(doc.checkouts.size(), 2u);
    EXPECT_FALSE(doc.state.recording);
    FakeCheckoutDoc failing;
    failing.fail = true;
    EXPECT_THROW((void)diff_via_checkout(failing, a, b, [](std::vector<std::string> e) { return e; }),
                 InternalError);
}
