#include "dag_test_history.h"
#include "kivo-internal/change.h"
#include "kivo-internal/oplog/change_store/change_store.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kivo {
namespace {

using test::make_change;

std::shared_ptr<const std::string> msg(const char* text) {
    return text ? std::make_shared<const std::string>(text) : nullptr;
}

// `last` is peer 1, counters [0, 3), timestamp 100, message "a" unless a
// case says otherwise; each row changes the later change or the interval.
TEST(ChangeMergeRule, Cases) {
    struct Case {
        const char* name;
        PeerID peer;
        Counter counter;
        std::vector<ID> deps;
        Timestamp timestamp;
        const char* last_msg;
        const char* next_msg;
        std::int64_t interval;
        bool want;
    };
    constexpr Timestamp kMax = std::numeric_limits<Timestamp>::max();
    constexpr Timestamp kMin = std::numeric_limits<Timestamp>::min();
    const std::vector<Case> cases = {
        {"one second apart", 1, 3, {ID(1, 2)}, 101, nullptr, nullptr, 1, true},
        {"one second apart, interval 0", 1, 3, {ID(1, 2)}, 101, nullptr, nullptr, 0, false},
        {"same second, interval 0", 1, 3, {ID(1, 2)}, 100, nullptr, nullptr, 0, true},
        {"at the interval", 1, 3, {ID(1, 2)}, 1100, "a", "a", 1000, true},
        {"past the interval", 1, 3, {ID(1, 2)}, 1101, "a", "a", 1000, false},
        {"earlier timestamp", 1, 3, {ID(1, 2)}, 5, "a", "a", 0, true},
        {"other peer", 2, 3, {ID(1, 2)}, 100, "a", "a", 1000, false},
        {"dependency on another peer", 1, 3, {ID(2, 7)}, 100, "a", "a", 1000, false},
        {"dependency counter is not compared", 1, 3, {ID(1, 0)}, 100, "a", "a", 1000, true},
        {"no dependency", 1, 3, {}, 100, "a", "a", 1000, false},
        {"two dependencies", 1, 3, {ID(1, 2), ID(2, 0)}, 100, "a", "a", 1000, false},
        {"gap of one counter", 1, 4, {ID(1, 2)}, 100, "a", "a", 1000, false},
        {"overlapping counters", 1, 2, {ID(1, 1)}, 100, "a", "a", 1000, false},
        {"messages a and a", 1, 3, {ID(1, 2)}, 100, "a", "a", 1000, true},
        {"messages a and b", 1, 3, {ID(1, 2)}, 100, "a", "b", 1000, false},
        {"message a and none", 1, 3, {ID(1, 2)}, 100, "a", nullptr, 1000, false},
        {"none and message a", 1, 3, {ID(1, 2)}, 100, nullptr, "a", 1000, false},
        {"empty message and none", 1, 3, {ID(1, 2)}, 100, "", nullptr, 1000, false},
        {"largest interval", 1, 3, {ID(1, 2)}, kMax, "a", "a", kMax, true},
    };
    for (const Case& c : cases) {
        Change last = make_change(1, 0, 10, Frontiers(), 3);
        last.timestamp = 100;
        last.commit_msg = msg(c.last_msg);
        Change next = make_change(c.peer, c.counter, 13, Frontiers(c.deps), 2);
        next.timestamp = c.timestamp;
        next.commit_msg = msg(c.next_msg);
        EXPECT_EQ(Change::can_merge_right(last, next, c.interval), c.want) << c.name;
    }
    // Differences outside the 64-bit range: far apart when the later change
    // is later, and passing when it is earlier.
    Change early = make_change(1, 0, 0, Frontiers(), 1);
    early.timestamp = kMin;
    Change late = make_change(1, 1, 1, Frontiers(ID(1, 0)), 1);
    late.timestamp = kMax;
    EXPECT_FALSE(Change::can_merge_right(early, late, kMax));
    std::swap(early.timestamp, late.timestamp);
    EXPECT_TRUE(Change::can_merge_right(early, late, 0));
}

// The span of a change counts to the end of its last operation, and a
// change without operations spans nothing.
TEST(ChangeMergeRule, SpanCoversTheWholeLastOperation) {
    Change last = make_change(1, 0, 0, Frontiers(), 2);
    last.ops.push(Op{2, ContainerIdx::from_index_and_type(0, ContainerType::List),
                     InnerContent{InnerListOp{InnerListOp::Insert{SliceRange{2, 7}, 2}}}});
    ASSERT_EQ(last.atom_len(), 7u);
    EXPECT_TRUE(Change::can_merge_right(last, make_change(1, 7, 7, Frontiers(ID(1, 6)), 1), 0));
    EXPECT_FALSE(Change::can_merge_right(last, make_change(1, 2, 2, Frontiers(ID(1, 1)), 1), 0));

    Change empty;
    empty.id = ID(1, 5);
    EXPECT_TRUE(Change::can_merge_right(empty, make_change(1, 5, 0, Frontiers(ID(1, 4)), 1), 0));
    EXPECT_FALSE(Change::can_merge_right(empty, make_change(1, 6, 0, Frontiers(ID(1, 5)), 1), 0));
}

// The change store merges a peer's local commits by this rule and its
// merge interval, and never merges when the caller does not ask it to.
TEST(ChangeMergeRule, ChangeStoreMergesWithinTheInterval) {
    SharedArena arena;
    const auto interval = std::make_shared<std::atomic<std::int64_t>>(10);
    ChangeStore store = ChangeStore::new_mem(arena, interval);
    const auto commit = [&](Counter counter, Timestamp ts, std::vector<ID> deps) {
        Change c = make_change(1, counter, Lamport(counter), Frontiers(std::move(deps)), 1);
        c.timestamp = ts;
        return c;
    };
    store.insert_change(commit(0, 100, {}), false, true);
    store.insert_change(commit(1, 110, {ID(1, 0)}), false, true);
    EXPECT_EQ(store.change_num(), 1u);
    store.insert_change(commit(2, 121, {ID(1, 1)}), false, true);
    EXPECT_EQ(store.change_num(), 2u);
    // The interval is read at each insertion.
    interval->store(1000);
    store.insert_change(commit(3, 500, {ID(1, 2)}), false, true);
    EXPECT_EQ(store.change_num(), 2u);
    EXPECT_EQ(store.get_change(ID(1, 3))->get().id, ID(1, 2));
    // Changes from elsewhere merge with an interval of 0.
    store.insert_change(commit(4, 501, {ID(1, 3)}), false, false);
    EXPECT_EQ(store.change_num(), 3u);
    store.insert_change(commit(5, 501, {ID(1, 4)}), false, false);
    EXPECT_EQ(store.change_num(), 3u);
    EXPECT_EQ(store.get_change(ID(1, 5))->get().id, ID(1, 4));
}

} // namespace
} // namespace kivo
