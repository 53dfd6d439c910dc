#include "kivo-internal/remote_change.h"

#include <gtest/gtest.h>
#include <map>

#include "kivo-common/internal_error.h"

using namespace kivo;

namespace {

struct StoredChange {
    ID id;
    Lamport lamport = 0;
    Frontiers deps;
    int64_t timestamp = 0;
    std::shared_ptr<const std::string> commit_msg;
    std::vector<Op> ops;
};

// Changes keyed by their first ID; get_change finds the one containing id.
struct FakeChangeStore {
    std::vector<std::shared_ptr<const StoredChange>> changes;
    std::optional<std::shared_ptr<const StoredChange>> get_change(ID id) const {
        for (const auto& c : changes) {
            if (c->id.peer != id.peer || c->ops.empty()) {
                continue;
            }
            Counter end = c->ops.back().counter + static_cast<Counter>(c->ops.back().atom_len());
            if (c->id.counter <= id.counter && id.counter < end) {
                return c;
            }
        }
        return std::nullopt;
    }
};

Op map_op(Counter counter, ContainerIdx idx) {
    return Op{counter, idx, InnerContent{MapSet{InternalString("k"), KivoValue(1)}}};
}

} // namespace

TEST(RemoteChangeTest, WholeChangeInRemoteForm) {
    SharedArena arena;
    auto text = arena.register_container(ContainerID::new_root("t", ContainerType::Text));
    auto list = arena.register_container(ContainerID::new_root("l", ContainerType::List));
    auto map = arena.register_container(ContainerID::new_root("m", ContainerType::Map));
    Op ins_text = arena.inner_convert_op(
        RawOpContent{ListOp{ListOp::Insert{ListSlice{ListSlice::RawStr{std::string("h\xC3\xA9"), 2}}, 0}}},
        10, text);
    std::vector<KivoValue> vals{KivoValue("a"), KivoValue(2)};
    Op ins_list = arena.inner_convert_op(
        RawOpContent{ListOp{ListOp::Insert{ListSlice::from_values(vals), 0}}}, 12, list);
    auto [s, e] = arena.alloc_str("xyz");
    Op range_text{14, text, InnerContent{InnerListOp{InnerListOp::Insert{SliceRange{s + 1, e}, 2}}}};
    auto msg = std::make_shared<const std::string>("note");
    auto stored = std::make_shared<const StoredChange>(StoredChange{
        ID(1, 10), 40, Frontiers(ID(2, 3)), 99, msg, {ins_text, ins_list, range_text, map_op(16, map)}});
    FakeChangeStore store{{stored}};

    auto remote = get_remote_change_at(store, arena, ID(1, 13));
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->id, ID(1, 10));
    EXPECT_EQ(remote->lamport, 40u);
    EXPECT_EQ(remote->timestamp, 99);
    EXPECT_EQ(remote->commit_msg.get(), msg.get());
    EXPECT_EQ(remote->deps, Frontiers(ID(2, 3)));
    ASSERT_EQ(remote->ops.size(), 4u);
    EXPECT_EQ(remote->ops[0].container, ContainerID::new_root("t", ContainerType::Text));
    EXPECT_EQ(remote->ops[0].counter, 10);
    const auto& t0 = std::get<ListOp::Insert>(std::get<ListOp>(remote->ops[0].content.v).v);
    const auto& raw0 = std::get<ListSlice::RawStr>(t0.slice.v);
    EXPECT_EQ(std::get<std::string>(raw0.str), "h\xC3\xA9");
    EXPECT_EQ(raw0.unicode_len, 2u);
    const auto& l1 = std::get<ListOp::Insert>(std::get<ListOp>(remote->ops[1].content.v).v);
    const auto& raw1 = std::get<ListSlice::RawValues>(l1.slice.v);
    EXPECT_EQ(std::get<std::vector<KivoValue>>(raw1.values), vals);
    const auto& t2 = std::get<ListOp::Insert>(std::get<ListOp>(remote->ops[2].content.v).v);
    const auto& raw2 = std::get<ListSlice::RawStr>(t2.slice.v);
    EXPECT_EQ(std::get<std::string>(raw2.str), "yz");
    EXPECT_EQ(raw2.unicode_len, 2u);
    EXPECT_EQ(std::get<MapSet>(remote->ops[3].content.v).value, KivoValue(1));

    EXPECT_FALSE(get_remote_change_at(store, arena, ID(1, 17)));
    EXPECT_FALSE(get_remote_change_at(store, arena, ID(3, 0)));

    Op orphan = map_op(0, ContainerIdx::from_index_and_type(99, ContainerType::Map));
    EXPECT_THROW((void)to_remote_op(orphan, arena), InternalError);
}

TEST(ImportStatusTest, PendingApplyApplied) {
    auto map = ContainerIdx::from_index_and_type(0, ContainerType::Map);
    std::vector<Op> ops{map_op(10, map), map_op(11, map), map_op(12, map)};
    const PeerID p = 7;
    Frontiers deps(std::vector<ID>{ID(3, 4)});
    using K = ImportStatus::Kind;
    EXPECT_EQ(pending_changes::import_status(VersionVector{{p, 5}}, ID(p, 10), ops, deps),
              (ImportStatus{K::Pending, ID(p, 9)}));
    EXPECT_EQ(pending_changes::import_status(VersionVector{{p, 10}, {3, 5}}, ID(p, 10), ops, deps),
              (ImportStatus{K::CanApply, {}}));
    EXPECT_EQ(pending_changes::import_status(VersionVector{{p, 10}, {3, 4}}, ID(p, 10), ops, deps),
              (ImportStatus{K::Pending, ID(3, 4)}));
    EXPECT_EQ(pending_changes::import_status(VersionVector{{p, 10}}, ID(p, 10), ops, deps),
              (ImportStatus{K::Pending, ID(3, 4)}));
    EXPECT_EQ(pending_changes::import_status(VersionVector{{p, 13}}, ID(p, 10), ops, deps).kind,
              K::AlreadyApplied);
    EXPECT_EQ(pending_changes::import_status(VersionVector{{p, 12}, {3, 9}}, ID(p, 10), ops, deps).kind,
              K::CanApply);
    EXPECT_EQ(pending_changes::import_status(VersionVector{}, ID(p, 0), ops, Frontiers()).kind, K::CanApply);
}
