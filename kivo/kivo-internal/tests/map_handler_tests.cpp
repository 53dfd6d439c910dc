#include "kivo-internal/handler/map_handler.h"

#include "kivo-common/internal_error.h"

#include <gtest/gtest.h>

#include <set>

namespace kivo {
namespace {

// A document state with one map and a set of deleted containers.
class FakeHandlerState : public HandlerDocState {
public:
    std::map<std::string, KivoValue, std::less<>> map;
    std::set<std::uint32_t> deleted;

    bool is_container_deleted(ContainerIdx idx) const override { return deleted.contains(idx.to_index()); }
    std::optional<KivoValue> get_map_value(ContainerIdx, std::string_view key) const override {
        auto it = map.find(key);
        if (it == map.end()) {
            return std::nullopt;
        }
        return it->second;
    }
};

struct MapDoc {
    FakeHandlerState* state = nullptr;
    std::shared_ptr<HandlerDoc> doc;
    KivoLockGroup group;

    MapDoc() {
        auto s = std::make_unique<FakeHandlerState>();
        state = s.get();
        doc = std::make_shared<HandlerDoc>(group, std::move(s));
    }
    MapHandler handler(std::uint32_t position) const {
        return MapHandler::new_attached(ContainerID::new_root("m", ContainerType::Map),
                                        ContainerIdx::from_index_and_type(position, ContainerType::Map), doc);
    }
};

TEST(MapHandler, DetachedIsNeverDeletedAndStartsEmpty) {
    const MapHandler h = MapHandler::new_detached();
    EXPECT_FALSE(h.is_attached());
    EXPECT_FALSE(h.is_deleted());
    EXPECT_FALSE(h.contains_key("a"));
    EXPECT_FALSE(h.get("").has_value());
}

TEST(MapHandler, AttachedAsksTheState) {
    MapDoc d;
    d.state->map.emplace("title", KivoValue(std::string("x")));
    const MapHandler h = d.handler(3);
    EXPECT_TRUE(h.is_attached());
    EXPECT_TRUE(h.contains_key("title"));
    EXPECT_FALSE(h.contains_key("gone"));
    EXPECT_EQ(h.get("title"), KivoValue(std::string("x")));
    EXPECT_FALSE(h.is_deleted());
    d.state->deleted.insert(3);
    EXPECT_TRUE(h.is_deleted());
    // A deleted key is no longer contained.
    d.state->map.erase("title");
    EXPECT_FALSE(h.contains_key("title"));
    // The state lock is free again after every question.
    EXPECT_FALSE(d.doc->state.is_locked());
}

TEST(MapHandler, QuestionsTakeTheStateLockInOrder) {
    MapDoc d;
    const MapHandler h = d.handler(0);
    // Asking while the same state lock is held breaks the lock order.
    auto guard = d.doc->state.lock();
    EXPECT_THROW((void)h.is_deleted(), InternalError);
    guard.release();
    EXPECT_FALSE(h.is_deleted());
}

} // namespace
} // namespace kivo

namespace kivo {
namespace {

TEST(MapHandlerInDoc, WritesGoThroughTheAutomaticTransactionAndChildrenAreCreated) {
    KivoDoc doc;
    MapHandler root = MapHandler::in_doc(doc, ContainerID::new_root("m", ContainerType::Map));
    ASSERT_TRUE(root.insert("a", KivoValue(1.0)).has_value()); // opens the automatic transaction
    EXPECT_EQ(root.get("a"), std::optional<KivoValue>(KivoValue(1.0)));
    EXPECT_EQ(doc.get_pending_txn_len(), 1u);
    ASSERT_TRUE(root.insert("a", KivoValue(1.0)).has_value()); // unchanged: nothing recorded
    EXPECT_EQ(doc.get_pending_txn_len(), 1u);
    EXPECT_EQ(
        root.insert("c", KivoValue(ContainerID::new_root("x", ContainerType::Map))).error().to_string(),
        "Invalid argument (Cannot insert a KivoValue::Container directly. To create child container, use "
        "insert_container)");

    MapHandler detached = MapHandler::new_detached();
    ASSERT_TRUE(detached.insert("inner", KivoValue("v")).has_value());
    EXPECT_EQ(detached.get("inner"), std::optional<KivoValue>(KivoValue("v")));
    const ID next(doc.peer_id(), 1);
    auto child = root.insert_container("child", detached);
    ASSERT_TRUE(child.has_value()) << child.error().to_string();
    EXPECT_EQ(child->id(), std::optional(ContainerID::new_normal(next, ContainerType::Map)));
    EXPECT_EQ(child->get("inner"), std::optional<KivoValue>(KivoValue("v")));
    doc.commit();
    EXPECT_EQ(
        doc.get_deep_value(),
        KivoValue::map({{"m", KivoValue::map({{"a", KivoValue(1.0)},
                                              {"child", KivoValue::map({{"inner", KivoValue("v")}})}})}}));

    ASSERT_TRUE(root.insert("child", KivoValue("plain")).has_value());
    EXPECT_TRUE(child->is_deleted());
    EXPECT_EQ(child->insert("x", KivoValue(1.0)).error().to_string(),
              "The container " + child->id()->to_string() +
                  " is deleted. You cannot apply the op on a deleted container.");
    ASSERT_TRUE(root.delete_key("a").has_value());
    EXPECT_EQ(root.get("a"), std::nullopt);
    auto misuse =
        doc.with_txn([&](Transaction& t) { return detached.insert_with_txn(t, "k", KivoValue(2.0)); });
    EXPECT_EQ(
        misuse.error().to_string(),
        "The given method (inner_state) is not allowed when the container is detached. You should insert the "
        "container to the doc first.");
}

} // namespace
} // namespace kivo
