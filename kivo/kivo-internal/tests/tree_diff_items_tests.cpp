#include "kivo-common/internal_error.h"
#include "kivo-internal/event/diff.h"
#include "kivo-internal/state/tree_delta.h"
#include "tree_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kivo {
namespace {

using tree_test::key;

// The action of a delta item as text, with its parent and position bytes.
std::string describe(const TreeDeltaItem& item) {
    std::ostringstream os;
    const auto pos = [&](const std::optional<FractionalIndex>& p) {
        if (!p) {
            os << " -";
            return;
        }
        for (auto b : p->as_bytes()) {
            os << ' ' << int(b);
        }
    };
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, TreeDeltaAction::Create>) {
                os << "Create " << a.parent;
                pos(a.position);
            } else if constexpr (std::is_same_v<A, TreeDeltaAction::UnCreate>) {
                os << "UnCreate";
            } else if constexpr (std::is_same_v<A, TreeDeltaAction::Move>) {
                os << "Move " << a.parent;
                pos(a.position);
            } else if constexpr (std::is_same_v<A, TreeDeltaAction::Delete>) {
                os << "Delete " << a.parent;
                pos(a.position);
            } else {
                os << "MoveInDelete " << a.parent;
                pos(a.position);
            }
        },
        item.action.v);
    return os.str();
}

TEST(TreeDeltaItemNew, ClassifiesByVisibilityBeforeAndAfter) {
    const TreeParentId live = TreeParentId::from_node(TreeID(7, 1));
    const TreeParentId dead = TreeParentId::from_node(TreeID(7, 2));
    const TreeParentId root = TreeParentId::root();
    const TreeParentId gone = TreeParentId::unexist();
    const TreeParentId trash = TreeParentId::deleted();
    struct Case {
        TreeParentId parent;
        TreeParentId old_parent;
        bool new_deleted;
        bool old_deleted;
        std::optional<FractionalIndex> position;
        std::string want;
    };
    const std::vector<Case> cases = {
        // A new parent that does not exist undoes the creation, whatever else.
        {gone, live, false, false, key({0x80}), "UnCreate"},
        {gone, trash, true, true, std::nullopt, "UnCreate"},
        // Hidden before (not existing, or under a deleted parent).
        {live, gone, false, false, key({0x80}), "Create Node(1@7) 128"},
        {root, dead, false, true, key({0x81}), "Create Root 129"},
        {dead, trash, true, true, std::nullopt, "MoveInDelete Node(2@7) -"},
        {trash, gone, true, false, key({0x82}), "MoveInDelete Deleted 130"},
        // Visible before.
        {root, live, false, false, key({0x83}), "Move Root 131"},
        {trash, live, true, false, std::nullopt, "Delete Deleted -"},
        {dead, root, true, false, key({0x84}), "Delete Node(2@7) 132"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const auto item = TreeDeltaItem::new_(TreeID(3, 4), c.parent, c.old_parent, IdFull(3, 9, 12),
                                              c.new_deleted, c.old_deleted, c.position);
        EXPECT_EQ(describe(item), c.want) << "case " << i;
        EXPECT_EQ(item.target, TreeID(3, 4));
        EXPECT_EQ(item.last_effective_move_op_id, IdFull(3, 9, 12));
    }
}

TEST(TreeDeltaItemNew, VisibleDestinationWithoutPositionIsAnInternalError) {
    EXPECT_THROW((void)TreeDeltaItem::new_(TreeID(1, 0), TreeParentId::root(), TreeParentId::unexist(),
                                           IdFull(1, 0, 0), false, false, std::nullopt),
                 InternalError);
    EXPECT_THROW((void)TreeDeltaItem::new_(TreeID(1, 0), TreeParentId::root(), TreeParentId::root(),
                                           IdFull(1, 0, 0), false, false, std::nullopt),
                 InternalError);
}

TEST(TreeDeltaExtend, AppendsInOrder) {
    TreeDelta a({TreeDeltaItem{TreeID(1, 0), {TreeDeltaAction::UnCreate{}}, IdFull(1, 0, 0)}});
    TreeDelta b({TreeDeltaItem{TreeID(1, 1), {TreeDeltaAction::UnCreate{}}, IdFull(1, 1, 1)},
                 TreeDeltaItem{TreeID(1, 0), {TreeDeltaAction::UnCreate{}}, IdFull(1, 2, 2)}});
    a.extend(std::move(b));
    ASSERT_EQ(a.diff.size(), 3u);
    EXPECT_EQ(a.diff[0].last_effective_move_op_id, IdFull(1, 0, 0));
    EXPECT_EQ(a.diff[1].last_effective_move_op_id, IdFull(1, 1, 1));
    EXPECT_EQ(a.diff[2].last_effective_move_op_id, IdFull(1, 2, 2));
}

// ---- external tree diffs -------------------------------------------------------

// A move of `target` under the root at `index`; the index tells items of
// one target apart.
TreeDiffItem move(std::uint64_t target, std::size_t index) {
    TreeDiffItem item;
    item.target = TreeID(target, 0);
    item.action = TreeDiffItem::Action::Move;
    item.index = index;
    item.position = {0x80, std::uint8_t(index)};
    return item;
}

std::string targets(const TreeDiff& d) {
    std::string s;
    for (const auto& item : d.items) {
        s += std::string(s.empty() ? "" : " ") + char('A' + item.target.peer) + std::to_string(item.index);
    }
    return s;
}

constexpr std::uint64_t A = 0, B = 1, C = 2;

TEST(TreeDiffTransform, Cases) {
    struct Case {
        std::vector<TreeDiffItem> self;
        std::vector<TreeDiffItem> other;
        bool left_prior;
        std::string want;
    };
    const std::vector<Case> cases = {
        // Only C is touched by the other side: the earlier A goes, the last
        // item of each target stays.
        {{move(A, 1), move(B, 2), move(A, 3)}, {move(C, 4)}, false, "B2 A3"},
        {{move(A, 1), move(B, 2), move(A, 3)}, {move(C, 4)}, true, "A1 B2 A3"},
        // The same target on both sides: the other side wins.
        {{move(A, 1), move(A, 2)}, {move(A, 3)}, false, ""},
        {{move(A, 1), move(B, 2)}, {move(A, 3), move(A, 4)}, false, "B2"},
        // Either side empty: unchanged, repeated targets and all.
        {{move(A, 1), move(A, 2)}, {}, false, "A1 A2"},
        {{}, {move(A, 1)}, false, ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        TreeDiff d{cases[i].self};
        d.transform(TreeDiff{cases[i].other}, cases[i].left_prior);
        EXPECT_EQ(targets(d), cases[i].want) << "case " << i;
    }
}

TEST(TreeDiffExtend, AppendsInOrder) {
    TreeDiff a{{move(A, 1)}};
    a.extend(TreeDiff{{move(B, 2), move(A, 3)}});
    EXPECT_EQ(targets(a), "A1 B2 A3");
    a.extend(TreeDiff{});
    EXPECT_EQ(targets(a), "A1 B2 A3");
}

// Where each node ends up when a diff's items are applied in order.
std::map<TreeID, TreeDiffItem> placement(const TreeDiff& d) {
    std::map<TreeID, TreeDiffItem> out;
    for (const auto& item : d.items) {
        out.insert_or_assign(item.target, item);
    }
    return out;
}

TreeDiff random_diff(std::mt19937& rng, std::size_t& next_index) {
    TreeDiff d;
    const std::size_t n = rng() % 6;
    for (std::size_t i = 0; i < n; ++i) {
        d.items.push_back(move(rng() % 5, next_index++));
    }
    return d;
}

// Laws on random diffs: composition is associative with the empty diff as
// unit; a transformed diff keeps only last items of targets the other side
// does not touch, in order; transforming twice is transforming once; and
// two concurrent diffs, each applied after the other transformed against
// it (this side yielding), place every node the same way.
TEST(TreeDiffTransform, RandomLaws) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    for (int round = 0; round < 500; ++round) {
        std::size_t next = 0;
        const TreeDiff a = random_diff(rng, next);
        const TreeDiff b = random_diff(rng, next);
        const TreeDiff c = random_diff(rng, next);

        TreeDiff left = a;
        left.extend(b).extend(c);
        TreeDiff bc = b;
        bc.extend(c);
        TreeDiff right = a;
        right.extend(bc);
        ASSERT_EQ(left, right) << "seed " << seed;
        TreeDiff unit = a;
        unit.extend(TreeDiff{});
        ASSERT_EQ(unit, a) << "seed " << seed;

        TreeDiff prior = a;
        prior.transform(b, true);
        ASSERT_EQ(prior, a) << "seed " << seed;

        TreeDiff t = a;
        t.transform(b, false);
        if (a.items.empty() || b.items.empty()) {
            ASSERT_EQ(t, a) << "seed " << seed;
            continue;
        }
        const auto last_of_a = placement(a);
        const auto in_b = placement(b);
        std::size_t from = 0;
        std::map<TreeID, int> count;
        for (const auto& item : t.items) {
            ASSERT_FALSE(in_b.contains(item.target)) << "seed " << seed;
            ASSERT_EQ(last_of_a.at(item.target), item) << "seed " << seed;
            ASSERT_EQ(++count[item.target], 1) << "seed " << seed;
            // A subsequence of `a`: items keep their order.
            while (from < a.items.size() && !(a.items[from] == item)) {
                ++from;
            }
            ASSERT_LT(from, a.items.size()) << "seed " << seed;
            ++from;
        }
        for (const auto& [target, item] : last_of_a) {
            ASSERT_EQ(count.contains(target), !in_b.contains(target)) << "seed " << seed;
        }
        TreeDiff twice = t;
        twice.transform(b, false);
        ASSERT_EQ(twice, t) << "seed " << seed;

        TreeDiff a_then_b = a;
        TreeDiff b_prior = b;
        b_prior.transform(a, true);
        a_then_b.extend(b_prior);
        TreeDiff b_then_a = b;
        b_then_a.extend(t);
        ASSERT_EQ(placement(a_then_b), placement(b_then_a)) << "seed " << seed << " round " << round;
    }
}

} // namespace
} // namespace kivo
