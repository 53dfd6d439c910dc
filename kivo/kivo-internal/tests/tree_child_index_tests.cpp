#include "kivo-internal/state/tree_child_index.h"

#include "kivo-common/internal_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace kivo {
namespace {

NodePosition npos(std::vector<std::uint8_t> bytes, Lamport lamport, PeerID peer) {
    return NodePosition{FractionalIndex::from_bytes(std::move(bytes)), IdLp(peer, lamport)};
}

std::vector<TreeID> ids_in_order(const TreeChildIndex& index) {
    std::vector<TreeID> out;
    index.for_each([&](const TreeChildIndex::Entry& e) { out.push_back(e.target); });
    return out;
}

TEST(TreeChildIndex, NewIndexIsEmpty) {
    const TreeChildIndex index = TreeChildIndex::new_();
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.entry_at(0), nullptr);
    EXPECT_EQ(index.index_of_child(TreeID(1, 0)), std::nullopt);
    EXPECT_EQ(index.index_of_position(npos({0x80}, 0, 0)), 0u);
    index.check();
}

TEST(TreeChildIndex, SingleBytePositionsTakeTheirPlaces) {
    TreeChildIndex index;
    index.insert_sorted(npos({0x62}, 0, 0), TreeID(1, 0));
    index.insert_sorted(npos({0x61}, 0, 0), TreeID(1, 1));
    index.insert_sorted(npos({0x63}, 0, 0), TreeID(1, 2));
    EXPECT_EQ(index.index_of_child(TreeID(1, 0)), 1u);
    EXPECT_EQ(index.index_of_child(TreeID(1, 1)), 0u);
    EXPECT_EQ(index.index_of_child(TreeID(1, 2)), 2u);
    EXPECT_EQ(ids_in_order(index), (std::vector<TreeID>{TreeID(1, 1), TreeID(1, 0), TreeID(1, 2)}));
    index.check();
}

TEST(TreeChildIndex, EqualBytesOrderByLamportThenPeer) {
    TreeChildIndex index;
    // A proper prefix sorts before its extensions whatever the tie-breaks.
    index.insert_sorted(npos({0x80, 0x00}, 0, 0), TreeID(1, 0));
    index.insert_sorted(npos({0x80}, 2, 1), TreeID(1, 1));
    index.insert_sorted(npos({0x80}, 1, 9), TreeID(1, 2));
    index.insert_sorted(npos({0x80}, 1, 3), TreeID(1, 3));
    // Peers compare unsigned.
    index.insert_sorted(npos({0x80}, 2, ~PeerID(0)), TreeID(1, 4));
    EXPECT_EQ(ids_in_order(index),
              (std::vector<TreeID>{TreeID(1, 3), TreeID(1, 2), TreeID(1, 1), TreeID(1, 4), TreeID(1, 0)}));
    ASSERT_NE(index.entry_at(0), nullptr);
    EXPECT_EQ(*index.entry_at(0)->pos, npos({0x80}, 1, 3));
    EXPECT_EQ(index.entry_at(5), nullptr);
    EXPECT_EQ(index.index_of_position(npos({0x80}, 1, 5)), 1u);
}

TEST(TreeChildIndex, RemovedChildHasNoIndexAndRemovingAgainDoesNothing) {
    TreeChildIndex index;
    for (int i = 0; i < 5; ++i) {
        index.insert_sorted(npos({std::uint8_t(0x10 * (i + 1))}, 0, 0), TreeID(1, i));
    }
    index.remove_child(TreeID(1, 2));
    EXPECT_EQ(index.index_of_child(TreeID(1, 2)), std::nullopt);
    EXPECT_EQ(index.index_of_child(TreeID(1, 3)), 2u);
    index.remove_child(TreeID(1, 2));
    index.remove_child(TreeID(9, 9));
    EXPECT_EQ(index.size(), 4u);
    EXPECT_EQ(ids_in_order(index),
              (std::vector<TreeID>{TreeID(1, 0), TreeID(1, 1), TreeID(1, 3), TreeID(1, 4)}));
    index.check();
}

TEST(TreeChildIndex, BrokenOrderIsAnInternalError) {
    TreeChildIndex index;
    index.insert_sorted(npos({0x80}, 1, 1), TreeID(1, 0));
    EXPECT_THROW(index.insert_sorted(npos({0x80}, 1, 1), TreeID(1, 1)), InternalError);
    EXPECT_THROW(index.push_last(npos({0x40}, 0, 0), TreeID(1, 2)), InternalError);
    EXPECT_EQ(index.size(), 1u);
    index.check();
}

// Inserts (in order and at the end), removes and lookups against a sorted
// vector, through enough children to give the B-tree several levels.
TEST(TreeChildIndex, AgreesWithSortedModel) {
    using Pair = std::pair<NodePosition, TreeID>;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        TreeChildIndex index;
        std::vector<Pair> model;
        std::vector<TreeID> removed;
        for (int step = 0; step < 1500; ++step) {
            const unsigned action = rng() % 10;
            const TreeID id(PeerID(rng() % 4), Counter(step));
            if (model.empty() || action < 5) {
                std::vector<std::uint8_t> bytes(1 + rng() % 3);
                for (auto& b : bytes) {
                    b = std::uint8_t(rng() % 5 * 0x30);
                }
                // The peer is unique per step, so positions never collide.
                const NodePosition p = npos(bytes, Lamport(rng() % 2 ? step : 0), PeerID(step));
                index.insert_sorted(p, id);
                const auto at =
                    std::upper_bound(model.begin(), model.end(), p,
                                     [](const NodePosition& a, const Pair& b) { return a < b.first; });
                model.insert(at, {p, id});
            } else if (action < 6) {
                NodePosition p = npos({0xFF, 0xFF, std::uint8_t(step >> 8), std::uint8_t(step)}, 0, 0);
                index.push_last(p, id);
                model.emplace_back(std::move(p), id);
            } else if (action < 9) {
                const std::size_t at = rng() % model.size();
                removed.push_back(model[at].second);
                index.remove_child(model[at].second);
                model.erase(model.begin() + std::ptrdiff_t(at));
            } else {
                const std::size_t at = rng() % (model.size() + 1);
                const TreeChildIndex::Entry* e = index.entry_at(at);
                if (at == model.size()) {
                    ASSERT_EQ(e, nullptr) << "seed=" << seed << " step=" << step;
                } else {
                    ASSERT_NE(e, nullptr) << "seed=" << seed << " step=" << step;
                    ASSERT_EQ(e->target, model[at].second) << "seed=" << seed << " step=" << step;
                    ASSERT_EQ(*e->pos, model[at].first) << "seed=" << seed << " step=" << step;
                    ASSERT_EQ(index.index_of_child(model[at].second), at)
                        << "seed=" << seed << " step=" << step;
                }
            }
            ASSERT_EQ(index.size(), model.size()) << "seed=" << seed << " step=" << step;
        }
        index.check();
        std::vector<TreeID> expected;
        for (std::size_t i = 0; i < model.size(); ++i) {
            expected.push_back(model[i].second);
            EXPECT_EQ(index.index_of_child(model[i].second), i) << "seed=" << seed;
            EXPECT_EQ(index.index_of_position(model[i].first), i) << "seed=" << seed;
        }
        EXPECT_EQ(ids_in_order(index), expected) << "seed=" << seed;
        for (const TreeID& id : removed) {
            EXPECT_EQ(index.index_of_child(id), std::nullopt) << "seed=" << seed;
        }
    }
}

} // namespace
} // namespace kivo
