#include "kivo-internal/state/tree_state.h"
#include "tree_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

namespace kivo {
namespace {

const ContainerIdx kSnapshotTreeIdx = ContainerIdx::from_index_and_type(2, ContainerType::Tree);

using tree_test::key;

std::vector<std::uint8_t> encode_tree_state(const TreeState& s) {
    std::vector<std::uint8_t> out;
    s.encode_snapshot_body(out);
    return out;
}

std::expected<TreeState, KivoError> decode_tree_state(std::span<const std::uint8_t> body, PeerID peer = 5) {
    return TreeState::decode_snapshot_fast(kSnapshotTreeIdx, DecodedValue{KivoValue(), body},
                                           StateDecodeContext{{}, peer});
}

// Everything the body is meant to keep, as one comparable text.
std::string dump_tree_state(const TreeState& s) {
    std::ostringstream os;
    for (const auto& list :
         {s.bfs_all_alive_nodes_for_fast_snapshot(), s.bfs_all_deleted_nodes_for_fast_snapshot()}) {
        for (const TreeNodeInfo& n : list) {
            os << n.id << " under " << n.parent << " #" << n.index << " " << n.position << " by "
               << n.last_move_op << "\n";
        }
        os << "--\n";
    }
    return os.str();
}

TEST(TreeSnapshot, EmptyTreeBytes) {
    TreeState s(kSnapshotTreeIdx, 1);
    const std::vector<std::uint8_t> expected{0x00, 0x04, 0x02, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00,
                                             0x01, 0x00, 0x05, 0x01, 0x02, 0x00, 0x01, 0x00, 0x00};
    EXPECT_EQ(encode_tree_state(s), expected);
    auto back = decode_tree_state(expected);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->is_state_empty());
}

TEST(TreeSnapshot, SharedKeysDeletedSubtreesAndPeerTable) {
    TreeState s(kSnapshotTreeIdx, 1);
    const TreeID a(10, 0), b(10, 1), c(20, 0), d(20, 1);
    const FractionalIndex k = key({0x80});
    ASSERT_TRUE(s.mov(a, TreeParentId::root(), IdFull(10, 0, 0), k, true));
    ASSERT_TRUE(s.mov(b, TreeParentId::root(), IdFull(10, 1, 1), k, true)); // same key
    ASSERT_TRUE(s.mov(c, TreeParentId::from_node(a), IdFull(20, 0, 2), k, true));
    ASSERT_TRUE(s.mov(d, TreeParentId::from_node(c), IdFull(20, 1, 3), k, true));
    // Deleted by a peer that owns no node.
    ASSERT_TRUE(s.mov(c, TreeParentId::deleted(), IdFull(30, 0, 9), std::nullopt, true));
    const auto body = encode_tree_state(s);
    // Peers: node-id peers first, then the last mover 30.
    ASSERT_GE(body.size(), 25u);
    EXPECT_EQ(body[0], 3);
    EXPECT_EQ(body[1], 10);
    EXPECT_EQ(body[9], 20);
    EXPECT_EQ(body[17], 30);
    auto back = decode_tree_state(body);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(dump_tree_state(*back), dump_tree_state(s));
    EXPECT_EQ(back->get_children(TreeParentId::root()), (std::vector<TreeID>{a, b}));
    // A deleted node comes back with the default key stored.
    EXPECT_EQ(back->get_position(c), FractionalIndex::default_key());
    EXPECT_EQ(back->parent(d), TreeParentId::from_node(c));
    EXPECT_EQ(encode_tree_state(*back), body);
}

TEST(TreeSnapshot, GenerationComesBackEnabledWithoutJitter) {
    TreeState s(kSnapshotTreeIdx, 1);
    ASSERT_TRUE(s.mov(TreeID(1, 0), TreeParentId::root(), IdFull(1, 0, 0), key({0x80}), true));
    s.enable_generate_fractional_index(5);
    auto back = decode_tree_state(encode_tree_state(s));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->is_generation_enabled());
    const auto r = back->generate_position_at(TreeID(2, 0), TreeParentId::from_node(TreeID(1, 0)), 0, 1);
    EXPECT_EQ(r.key, FractionalIndex::default_key());
    EXPECT_EQ(back->peer, 5u);
}

TEST(TreeSnapshot, FieldCount) {
    TreeState s(kSnapshotTreeIdx, 1);
    auto body = encode_tree_state(s);
    // Three fields: the reserved field is missing.
    std::vector<std::uint8_t> three(body.begin(), body.end() - 1);
    three[1] = 0x03;
    EXPECT_FALSE(decode_tree_state(three).has_value());
    std::vector<std::uint8_t> two(body.begin(), body.begin() + 12);
    two[1] = 0x02;
    EXPECT_FALSE(decode_tree_state(two).has_value());
    // Five fields: the fifth is ignored.
    std::vector<std::uint8_t> five = body;
    five[1] = 0x05;
    five.push_back(0x00);
    EXPECT_TRUE(decode_tree_state(five).has_value());
}

TreeState random_tree(std::mt19937& rng, int n) {
    TreeState s(kSnapshotTreeIdx, 1);
    std::vector<TreeID> ids;
    for (int i = 0; i < n; ++i) {
        const TreeID t(rng() % 4, i);
        TreeParentId parent = TreeParentId::root();
        if (!ids.empty() && rng() % 3 != 0) {
            parent = TreeParentId::from_node(ids[rng() % ids.size()]);
        }
        if (rng() % 8 == 0) {
            parent = TreeParentId::deleted();
        }
        const auto k = rng() % 5 == 0
                           ? std::optional<FractionalIndex>{}
                           : std::optional(key({std::uint8_t(rng() % 6), std::uint8_t(rng() % 3), 0x80}));
        // Unique Lamport times keep sibling positions distinct.
        if (!s.mov(t, parent, IdFull(rng() % 6, Counter(rng() % 1000), Lamport(i)), k, true)) {
            ADD_FAILURE() << i;
        }
        ids.push_back(t);
    }
    // Some moves, including ones to the deleted side.
    for (int i = 0; i < n / 2; ++i) {
        const TreeID t = ids[rng() % ids.size()];
        const TreeParentId p =
            rng() % 4 == 0 ? TreeParentId::deleted() : TreeParentId::from_node(ids[rng() % ids.size()]);
        (void)s.mov(t, p, IdFull(7, Counter(2000 + i), Lamport(100 + i)),
                    key({std::uint8_t(rng() % 4), 0x80}), true);
    }
    return s;
}

TEST(TreeSnapshot, RandomRoundTrips) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        const TreeState s = random_tree(rng, 1 + int(rng() % 80));
        const auto body = encode_tree_state(s);
        auto back = decode_tree_state(body);
        ASSERT_TRUE(back.has_value()) << "seed=" << seed << " " << back.error();
        EXPECT_EQ(dump_tree_state(*back), dump_tree_state(s)) << "seed=" << seed;
        EXPECT_EQ(back->get_value(), s.get_value()) << "seed=" << seed;
        EXPECT_EQ(encode_tree_state(*back), body) << "seed=" << seed;
    }
}

// Mutated bodies: an error or a valid state, never a crash or a hang.
TEST(TreeSnapshot, MutatedBodiesAreRefusedOrValid) {
    std::mt19937 rng(99);
    std::size_t refused = 0;
    for (unsigned round = 0; round < 300; ++round) {
        std::mt19937 tree_rng(round % 7 + 1);
        const TreeState s = random_tree(tree_rng, 30);
        auto body = encode_tree_state(s);
        const unsigned edits = 1 + rng() % 3;
        for (unsigned e = 0; e < edits; ++e) {
            switch (rng() % 3) {
            case 0:
                body[rng() % body.size()] = std::uint8_t(rng());
                break;
            case 1:
                body.resize(rng() % body.size());
                break;
            default:
                body.insert(body.begin() + std::ptrdiff_t(rng() % (body.size() + 1)), std::uint8_t(rng()));
                break;
            }
            if (body.empty()) {
                body.push_back(0);
            }
        }
        auto back = decode_tree_state(body);
        if (!back) {
            ++refused;
            continue;
        }
        // A decoded state is consistent: it re-encodes and decodes alike.
        auto again = decode_tree_state(encode_tree_state(*back));
        ASSERT_TRUE(again.has_value()) << "round=" << round;
        EXPECT_EQ(dump_tree_state(*again), dump_tree_state(*back)) << "round=" << round;
    }
    EXPECT_GT(refused, 0u);
}

} // namespace
} // namespace kivo
