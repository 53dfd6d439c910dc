#include "kivo-internal/state/tree_state.h"
#include "tree_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace kivo {
namespace {

const ContainerIdx kTreeIdx = ContainerIdx::from_index_and_type(1, ContainerType::Tree);

using tree_test::key;

TreeParentId node(TreeID id) {
    return TreeParentId::from_node(id);
}

// Places target under parent with the next key after its current last sibling.
void place(TreeState& s, TreeID target, TreeParentId parent, IdFull id,
           std::optional<FractionalIndex> k = {}) {
    ASSERT_TRUE(s.mov(target, parent, id, std::move(k), true).has_value());
}

NodePosition npos_byte(std::uint8_t k, Lamport l, PeerID p) {
    return NodePosition{key({k, 0x80}), IdLp(p, l)};
}

TEST(NodeChildren, BothFormsAgreeWithSortedModel) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        NodeChildren list;
        std::vector<std::pair<NodePosition, TreeID>> model;
        for (int step = 0; step < 300; ++step) {
            if (model.empty() || rng() % 3 != 0) {
                const NodePosition p = npos_byte(std::uint8_t(rng() % 40), Lamport(step), rng() % 3);
                const TreeID id(7, step);
                list.insert_child(p, id);
                model.insert(
                    std::upper_bound(model.begin(), model.end(), p,
                                     [](const NodePosition& a, const auto& b) { return a < b.first; }),
                    {p, id});
            } else {
                const std::size_t at = rng() % model.size();
                list.delete_child(model[at].second);
                model.erase(model.begin() + std::ptrdiff_t(at));
            }
            ASSERT_EQ(list.size(), model.size()) << "seed=" << seed;
        }
        EXPECT_TRUE(list.is_tree_form());
        std::vector<TreeID> ids;
        for (const auto& [p, id] : model) {
            ids.push_back(id);
        }
        EXPECT_EQ(list.ids(), ids) << "seed=" << seed;
        for (std::size_t i = 0; i < model.size(); ++i) {
            EXPECT_EQ(list.get_id_at(i), model[i].second);
            EXPECT_EQ(list.get_index_by_child_id(model[i].second), i);
            EXPECT_EQ(list.get_index_by_position(model[i].first), i);
            EXPECT_EQ(*list.get_node_position_at(i), model[i].first);
        }
        EXPECT_EQ(list.get_id_at(model.size()), std::nullopt);
        EXPECT_EQ(list.get_index_by_position(npos_byte(200, 0, 0)), model.size());
        EXPECT_EQ(list.get_index_by_position(npos_byte(0, 0, 0)), 0u);
    }
}

TEST(NodeChildren, SeventeenthChildSwitchesFormForGood) {
    NodeChildren list;
    for (int i = 0; i < 16; ++i) {
        list.insert_child(npos_byte(std::uint8_t(2 * i + 1), 0, 0), TreeID(1, i));
    }
    EXPECT_FALSE(list.is_tree_form());
    const auto before = list.ids();
    list.insert_child(npos_byte(0, 0, 0), TreeID(1, 99));
    EXPECT_TRUE(list.is_tree_form());
    auto expected = before;
    expected.insert(expected.begin(), TreeID(1, 99));
    EXPECT_EQ(list.ids(), expected);
    EXPECT_EQ(list.get_index_by_child_id(TreeID(1, 15)), 16u);
    for (int i = 0; i < 10; ++i) {
        list.delete_child(TreeID(1, i));
    }
    EXPECT_TRUE(list.is_tree_form());
    EXPECT_EQ(list.size(), 7u);
    EXPECT_EQ(list.get_index_by_child_id(TreeID(1, 15)), 6u);
    list.delete_child(TreeID(5, 5)); // absent: nothing
    EXPECT_EQ(list.size(), 7u);
}

TEST(NodeChildren, EqualPositionIsAnInternalError) {
    NodeChildren list;
    list.insert_child(npos_byte(1, 1, 1), TreeID(1, 1));
    EXPECT_THROW(list.insert_child(npos_byte(1, 1, 1), TreeID(1, 2)), InternalError);
    EXPECT_THROW(list.push_child_in_order(npos_byte(0, 1, 1), TreeID(1, 3)), InternalError);
}

TEST(TreeState, CheckedMoveRefusesCyclesAndMissingParents) {
    TreeState s(kTreeIdx, 1);
    const TreeID a(1, 0), b(1, 1), c(1, 2);
    place(s, a, TreeParentId::root(), IdFull(1, 0, 0));
    place(s, b, node(a), IdFull(1, 1, 1));
    place(s, c, node(b), IdFull(1, 2, 2));
    const KivoValue before = s.get_value();

    auto cycle = s.mov(a, node(c), IdFull(1, 3, 3), key({0x80}), true);
    ASSERT_FALSE(cycle.has_value());
    EXPECT_NE(cycle.error().as<KivoError::TreeError>(), nullptr);
    EXPECT_TRUE(std::holds_alternative<KivoTreeError::CyclicMoveError>(
        cycle.error().as<KivoError::TreeError>()->error.variant()));
    EXPECT_FALSE(s.mov(a, node(a), IdFull(1, 3, 3), std::nullopt, true).has_value());

    const TreeID ghost(9, 9);
    auto missing = s.mov(TreeID(1, 5), node(ghost), IdFull(1, 5, 5), std::nullopt, true);
    ASSERT_FALSE(missing.has_value());
    const auto* nf = std::get_if<KivoTreeError::TreeNodeParentNotFound>(
        &missing.error().as<KivoError::TreeError>()->error.variant());
    ASSERT_NE(nf, nullptr);
    EXPECT_EQ(nf->node, ghost);
    EXPECT_EQ(s.get_value(), before);
    EXPECT_EQ(s.nodes().size(), 3u);
    EXPECT_TRUE(s.is_ancestor_of(a, node(c)));
    EXPECT_FALSE(s.is_ancestor_of(c, node(a)));
    EXPECT_FALSE(s.is_ancestor_of(ghost, node(a)));
}

TEST(TreeState, SiblingOrderAndLookups) {
    TreeState s(kTreeIdx, 1);
    const FractionalIndex k = key({0x80});
    // Equal keys: Lamport decides, then peer.
    place(s, TreeID(1, 0), TreeParentId::root(), IdFull(5, 0, 7), k);
    place(s, TreeID(1, 1), TreeParentId::root(), IdFull(3, 0, 7), k);
    place(s, TreeID(1, 2), TreeParentId::root(), IdFull(1, 0, 2), k);
    EXPECT_EQ(s.get_children(TreeParentId::root()),
              (std::vector<TreeID>{TreeID(1, 2), TreeID(1, 1), TreeID(1, 0)}));
    EXPECT_EQ(s.get_id_by_index(TreeParentId::root(), 1), TreeID(1, 1));
    EXPECT_EQ(s.get_id_by_index(TreeParentId::root(), 3), std::nullopt);
    EXPECT_EQ(s.get_index_by_position(TreeParentId::root(), NodePosition{k, IdLp(4, 7)}), 2u);
    EXPECT_EQ(s.get_index_by_position(node(TreeID(1, 0)), NodePosition{k, IdLp(4, 7)}), std::nullopt);
    EXPECT_EQ(s.children_num(TreeParentId::root()), 3u);
    EXPECT_EQ(s.children_num(node(TreeID(1, 0))), std::nullopt);
    EXPECT_TRUE(s.is_parent(TreeID(1, 0), TreeParentId::root()));
    EXPECT_EQ(s.get_last_move_id(TreeID(1, 1)), ID(3, 0));

    // A delete stores no key; traversals report the default one.
    ASSERT_TRUE(s.mov(TreeID(1, 1), TreeParentId::deleted(), IdFull(1, 9, 9), std::nullopt, true));
    EXPECT_EQ(s.get_position(TreeID(1, 1)), std::nullopt);
    const auto deleted = s.bfs_all_deleted_nodes_for_fast_snapshot();
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].position, FractionalIndex::default_key());
    EXPECT_EQ(s.get_index_by_tree_id(TreeID(1, 1)), std::nullopt);
    EXPECT_EQ(s.get_index_by_tree_id(TreeID(1, 0)), 1u);
    EXPECT_EQ(s.is_node_deleted(TreeID(1, 1)), true);
    EXPECT_EQ(s.is_node_deleted(TreeID(8, 8)), std::nullopt);
}

TEST(TreeState, DeletedSubtreeKeepsItsShape) {
    TreeState s(kTreeIdx, 1);
    const TreeID a(1, 0), b(1, 1), c(1, 2);
    place(s, a, TreeParentId::root(), IdFull(1, 0, 0));
    place(s, b, node(a), IdFull(1, 1, 1));
    place(s, c, node(a), IdFull(1, 2, 2), key({0x90}));
    const Op op{3, kTreeIdx,
                InnerContent{std::make_shared<const TreeOp>(TreeOp{TreeOp::Kind::Delete, a, {}, {}})}};
    auto r = s.apply_local_op(RawOp{{}, ID(1, 3), 3, kTreeIdx}, op);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->deleted_containers.size(), 1u);
    EXPECT_EQ(r->deleted_containers[0], ContainerID::new_normal(ID(1, 0), ContainerType::Map));
    EXPECT_EQ(s.get_value(), KivoValue(std::vector<KivoValue>{}));
    EXPECT_TRUE(std::get<TreeDiff>(s.to_diff({}).v).items.empty());
    EXPECT_TRUE(s.is_empty());
    EXPECT_FALSE(s.is_state_empty());
    EXPECT_EQ(s.get_child_containers().size(), 3u);
    const ContainerID meta_b = ContainerID::new_normal(ID(1, 1), ContainerType::Map);
    EXPECT_FALSE(s.contains_child(meta_b));
    EXPECT_EQ(s.get_child_index(meta_b), std::nullopt);
    EXPECT_EQ(s.get_index_by_tree_id(b), 0u); // inside a deleted subtree
    EXPECT_EQ(s.get_index_by_tree_id(c), 1u);
    // Moving the top back revives the subtree.
    place(s, a, TreeParentId::root(), IdFull(1, 4, 4));
    EXPECT_TRUE(s.contains_child(meta_b));
    EXPECT_EQ(s.get_child_index(meta_b), event::Index(event::Index::Node{b}));
}

TEST(TreeState, ValueAndToDiffOrder) {
    TreeState s(kTreeIdx, 1);
    const TreeID a(1, 0), b(1, 1), c(1, 2), d(1, 3);
    place(s, a, TreeParentId::root(), IdFull(1, 0, 0), key({0x40, 0x80}));
    place(s, b, TreeParentId::root(), IdFull(1, 1, 1), key({0x80}));
    place(s, c, node(a), IdFull(1, 2, 2), key({0x80}));
    place(s, d, node(a), IdFull(1, 3, 3), key({0x90, 0x80}));
    const auto diff = std::get<TreeDiff>(s.to_diff({}).v);
    ASSERT_EQ(diff.items.size(), 4u);
    const std::vector<std::pair<TreeID, std::size_t>> expected{{a, 0}, {b, 1}, {c, 0}, {d, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(diff.items[i].target, expected[i].first);
        EXPECT_EQ(diff.items[i].index, expected[i].second);
        EXPECT_EQ(diff.items[i].action, TreeDiffItem::Action::Create);
    }
    EXPECT_EQ(diff.items[2].parent, a);
    EXPECT_EQ(diff.items[0].parent, std::nullopt);

    TreeState one(kTreeIdx, 1);
    place(one, a, TreeParentId::root(), IdFull(1, 0, 0), key({0x7F, 0x80}));
    const KivoValue v = one.get_value();
    const KivoValue expected_node =
        KivoValue::map({{"id", "0@1"},
                        {"parent", KivoValue()},
                        {"meta", ContainerID::new_normal(ID(1, 0), ContainerType::Map)},
                        {"index", 0},
                        {"fractional_index", "7F80"},
                        {"children", KivoValue(std::vector<KivoValue>{})}});
    EXPECT_EQ(v, KivoValue::list({expected_node}));
    const KivoValue nested = s.get_value();
    EXPECT_EQ((*nested.as_list())[0]["children"].as_list()->size(), 2u);
    EXPECT_EQ((*nested.as_list())[0]["children"].as_list()->get()[1]["parent"], KivoValue("0@1"));

    KivoValue deep = nested;
    tree_state::fill_deep_meta(deep, [](const ContainerID& id) { return KivoValue(id.to_string()); });
    EXPECT_TRUE((*deep.as_list())[0]["meta"].is_string());
    EXPECT_TRUE((*deep.as_list())[0]["children"].as_list()->get()[0]["meta"].is_string());
}

TEST(TreeState, ForkIsIndependent) {
    TreeState s(kTreeIdx, 1);
    for (int i = 0; i < 20; ++i) {
        place(s, TreeID(1, i), TreeParentId::root(), IdFull(1, i, Lamport(i)));
    }
    TreeState f = s.fork({});
    place(f, TreeID(2, 0), TreeParentId::root(), IdFull(2, 0, 50));
    place(s, TreeID(1, 0), node(TreeID(1, 1)), IdFull(1, 30, 30));
    EXPECT_EQ(s.children_num(TreeParentId::root()), 19u);
    EXPECT_EQ(f.children_num(TreeParentId::root()), 21u);
    EXPECT_EQ(f.get_index_by_tree_id(TreeID(2, 0)), 20u);
}

// ---- position generation ----------------------------------------------------

TEST(TreePositionGeneration, Cases) {
    const TreeID t(9, 0);
    {
        TreeState s(kTreeIdx, 1);
        const auto r = s.generate_position_at(t, node(TreeID(1, 0)), 0, 0);
        EXPECT_EQ(r.kind, PositionGenResult::Kind::Ok);
        EXPECT_EQ(r.key, FractionalIndex::default_key());
        EXPECT_EQ(s.children_num(node(TreeID(1, 0))), 0u); // an empty list is left behind
    }
    TreeState s(kTreeIdx, 1);
    const FractionalIndex a = key({0x40, 0x80}), k = key({0x80}), l = key({0xC0, 0x80});
    place(s, TreeID(1, 0), TreeParentId::root(), IdFull(1, 0, 0), a);
    place(s, TreeID(1, 1), TreeParentId::root(), IdFull(1, 1, 1), k);
    place(s, TreeID(1, 2), TreeParentId::root(), IdFull(1, 2, 2), k);
    place(s, TreeID(1, 3), TreeParentId::root(), IdFull(1, 3, 3), k);
    place(s, TreeID(1, 4), TreeParentId::root(), IdFull(1, 4, 4), l);

    const auto r = s.generate_position_at(t, TreeParentId::root(), 2, 0);
    ASSERT_EQ(r.kind, PositionGenResult::Kind::Rearrange);
    ASSERT_EQ(r.rearrange.size(), 3u);
    EXPECT_EQ(r.rearrange[0].first, t);
    EXPECT_EQ(r.rearrange[1].first, TreeID(1, 2));
    EXPECT_EQ(r.rearrange[2].first, TreeID(1, 3));
    EXPECT_LT(k, r.rearrange[0].second);
    EXPECT_LT(r.rearrange[0].second, r.rearrange[1].second);
    EXPECT_LT(r.rearrange[1].second, r.rearrange[2].second);
    EXPECT_LT(r.rearrange[2].second, l);

    const auto first = s.generate_position_at(t, TreeParentId::root(), 0, 0);
    ASSERT_EQ(first.kind, PositionGenResult::Kind::Ok);
    EXPECT_LT(*first.key, a);
    const auto last = s.generate_position_at(t, TreeParentId::root(), 5, 0);
    ASSERT_EQ(last.kind, PositionGenResult::Kind::Ok);
    EXPECT_GT(*last.key, l);
    const auto between = s.generate_position_at(t, TreeParentId::root(), 1, 0);
    EXPECT_LT(a, *between.key);
    EXPECT_LT(*between.key, k);

    s.disable_generate_fractional_index();
    EXPECT_EQ(s.generate_position_at(t, TreeParentId::root(), 5, 0).key, last.key);
    EXPECT_EQ(s.generate_position_at(t, TreeParentId::root(), 5, 1).kind,
              PositionGenResult::Kind::NotEnabled);
    for (std::size_t i = 0; i < 6; ++i) {
        const auto d = s.generate_position_at(t, TreeParentId::root(), i, 2);
        EXPECT_EQ(d.kind, PositionGenResult::Kind::Ok);
        EXPECT_EQ(d.key, FractionalIndex::default_key());
    }

    s.enable_generate_fractional_index(3);
    const auto jittered = s.generate_position_at(t, node(TreeID(1, 0)), 0, 0);
    ASSERT_EQ(jittered.kind, PositionGenResult::Kind::Ok);
    ASSERT_EQ(jittered.key->size(), 4u);
    EXPECT_EQ(jittered.key->as_bytes()[0], 0x80);
    const auto jittered_between = s.generate_position_at(t, TreeParentId::root(), 1, 0);
    EXPECT_LT(a, *jittered_between.key);
    EXPECT_LT(*jittered_between.key, k);

    // A move within the parent first takes the node out of the list.
    s.delete_position(TreeParentId::root(), TreeID(1, 4));
    EXPECT_EQ(s.children_num(TreeParentId::root()), 4u);
    EXPECT_EQ(s.parent(TreeID(1, 4)), TreeParentId::root()); // the node map is untouched
}

// Neighbour keys from other peers, or with jitter bytes, that the fractional
// index has no key between: the node still gets a key strictly between.
TEST(TreePositionGeneration, OrderedNeighboursWithoutAScannedKeyStillGetOne) {
    const struct {
        std::vector<std::uint8_t> lower, upper;
        const char* plain; // the key placed between them without jitter
    } rows[] = {
        {{0x80, 0x80}, {0x81}, "808080"},
        {{0x10}, {0x10, 0x80}, "107F80"},
        {{0x18, 0x80, 0x05}, {0x18, 0x80, 0x06}, "18800580"},
        {{0x10, 0x80}, {0x10, 0x81}, "108080"},
        {{0x10}, {0x10, 0x05}, "100480"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(key(row.lower).to_string() + " .. " + key(row.upper).to_string());
        ASSERT_FALSE(FractionalIndex::new_between(key(row.lower), key(row.upper)));
        for (std::uint8_t jitter : {std::uint8_t(0), std::uint8_t(2)}) {
            TreeState s(kTreeIdx, 1);
            if (jitter > 0) {
                s.enable_generate_fractional_index(jitter);
            }
            place(s, TreeID(1, 0), TreeParentId::root(), IdFull(1, 0, 0), key(row.lower));
            place(s, TreeID(1, 1), TreeParentId::root(), IdFull(1, 1, 1), key(row.upper));
            const auto r = s.generate_position_at(TreeID(9, 0), TreeParentId::root(), 1, 0);
            ASSERT_EQ(r.kind, PositionGenResult::Kind::Ok);
            EXPECT_LT(key(row.lower), *r.key);
            EXPECT_LT(*r.key, key(row.upper));
            if (jitter == 0) {
                EXPECT_EQ(r.key->to_string(), row.plain);
            } else {
                EXPECT_EQ(r.key->size(), std::string_view(row.plain).size() / 2 + jitter);
            }
        }
    }
}

// Neighbours with no key at all between them (keys from outside): the sibling
// on the right moves with the node, as colliding siblings do.
TEST(TreePositionGeneration, NoKeyBelowTheRightSiblingMovesItToo) {
    const struct {
        std::vector<std::vector<std::uint8_t>> children;
        std::size_t at;
        std::vector<std::string> keys; // the node's key, then the moved siblings'
    } rows[] = {
        {{{0x80}, {0x80, 0x00}}, 1, {"817F80", "8180"}},
        {{{0x00}, {0x80}}, 0, {"7E80", "7F80"}},
        {{{}, {0x00}, {0x10, 0x80}}, 0, {"0E80", "0F80", "0F8180"}},
        {{{0x10}, {0x10, 0x00}, {0x10, 0x00, 0x00}, {0x20, 0x80}}, 1, {"107F80", "1080", "1880"}},
    };
    for (const auto& row : rows) {
        TreeState s(kTreeIdx, 1);
        std::vector<TreeID> ids;
        for (std::size_t i = 0; i < row.children.size(); ++i) {
            ids.emplace_back(1, Counter(i));
            place(s, ids.back(), TreeParentId::root(), IdFull(1, Counter(i), Lamport(i)),
                  key(row.children[i]));
        }
        const TreeID t(9, 0);
        const auto r = s.generate_position_at(t, TreeParentId::root(), row.at, 0);
        ASSERT_EQ(r.kind, PositionGenResult::Kind::Rearrange);
        ASSERT_EQ(r.rearrange.size(), row.keys.size());
        for (std::size_t i = 0; i < row.keys.size(); ++i) {
            EXPECT_EQ(r.rearrange[i].first, i == 0 ? t : ids[row.at + i - 1]) << i;
            EXPECT_EQ(r.rearrange[i].second.to_string(), row.keys[i]) << i;
        }
        if (row.at > 0) {
            EXPECT_LT(key(row.children[row.at - 1]), r.rearrange[0].second);
        }
    }
}

// Random inserts and moves with jitter: every place gets a key strictly
// between its neighbours, also where two jittered keys share their body.
TEST(TreePositionGeneration, RandomJitteredPlacesKeepSiblingOrder) {
    for (std::uint8_t jitter : {std::uint8_t(1), std::uint8_t(3)}) {
        TreeState s(kTreeIdx, 1);
        s.enable_generate_fractional_index(jitter);
        std::mt19937 pick(40u + jitter);
        Lamport lamport = 0;
        for (int step = 0; step < 1500; ++step) {
            const std::size_t n = s.children_num(TreeParentId::root()).value_or(0);
            const std::size_t at = n == 0 ? 0 : pick() % (n + 1);
            const TreeID target(2, step);
            const auto r = s.generate_position_at(target, TreeParentId::root(), at, 0);
            ASSERT_NE(r.kind, PositionGenResult::Kind::NotEnabled);
            if (r.kind == PositionGenResult::Kind::Ok) {
                place(s, target, TreeParentId::root(), IdFull(2, step, ++lamport), *r.key);
            } else {
                for (const auto& [id, k] : r.rearrange) {
                    place(s, id, TreeParentId::root(), IdFull(2, step, ++lamport), k);
                }
            }
            ASSERT_EQ(s.get_index_by_tree_id(target), at) << "step " << step;
            const auto children = *s.get_children(TreeParentId::root());
            for (std::size_t i = 1; i < children.size(); ++i) {
                ASSERT_LT(*s.get_position(children[i - 1]), *s.get_position(children[i])) << "step " << step;
            }
        }
    }
}

// ---- diffs -------------------------------------------------------------------

TreeDeltaItem item(TreeID target, TreeDeltaAction action, IdFull id) {
    return TreeDeltaItem{target, std::move(action), id};
}

TEST(TreeStateDiff, ImportSkipsCyclesCheckoutDoesNot) {
    TreeState s(kTreeIdx, 1);
    const TreeID a(1, 0), b(1, 1);
    place(s, a, TreeParentId::root(), IdFull(1, 0, 0));
    place(s, b, node(a), IdFull(1, 1, 1));
    const TreeDelta diff({item(a, {TreeDeltaAction::Move{node(b), key({0x80})}}, IdFull(2, 0, 5))});
    const Diff ev = s.apply_diff_and_convert(diff, DiffApplyContext{{}, DiffMode::Import});
    EXPECT_TRUE(std::get<TreeDiff>(ev.v).items.empty());
    EXPECT_EQ(s.parent(a), TreeParentId::root());
    // A diff of another kind changes nothing.
    class Other : public InternalDiff {
    public:
        bool is_empty() const override { return true; }
    };
    EXPECT_TRUE(std::get<TreeDiff>(s.apply_diff_and_convert(Other{}, {}).v).items.empty());
}

TEST(TreeStateDiff, EventsFollowTheRules) {
    TreeState s(kTreeIdx, 1);
    const TreeID a(1, 0), b(1, 1), c(1, 2), d(1, 3);
    const FractionalIndex k = key({0x80}), k2 = key({0x90, 0x80});
    const TreeDelta creates({item(a, {TreeDeltaAction::Create{TreeParentId::root(), k}}, IdFull(1, 0, 0)),
                             item(b, {TreeDeltaAction::Create{TreeParentId::root(), k2}}, IdFull(1, 1, 1)),
                             item(c, {TreeDeltaAction::Create{node(a), k}}, IdFull(1, 2, 2))});
    auto ev = std::get<TreeDiff>(s.apply_diff_and_convert(creates, {{}, DiffMode::Import}).v).items;
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[1].index, 1u); // sees the first create
    EXPECT_EQ(ev[2].parent, a);

    // Import: alive node under a deleted node reports Delete; back, Create.
    const TreeDelta del(
        {item(b, {TreeDeltaAction::Delete{TreeParentId::deleted(), std::nullopt}}, IdFull(1, 3, 3))});
    ev = std::get<TreeDiff>(s.apply_diff_and_convert(del, {{}, DiffMode::Import}).v).items;
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].action, TreeDiffItem::Action::Delete);
    EXPECT_EQ(ev[0].old_parent, std::nullopt);
    EXPECT_EQ(ev[0].old_index, 1u);
    // Delete of a node already deleted reports nothing.
    const TreeDelta del_again(
        {item(b, {TreeDeltaAction::Delete{TreeParentId::deleted(), std::nullopt}}, IdFull(1, 4, 4))});
    EXPECT_TRUE(
        std::get<TreeDiff>(s.apply_diff_and_convert(del_again, {{}, DiffMode::Import}).v).items.empty());

    const TreeDelta move_under_deleted({item(c, {TreeDeltaAction::Move{node(b), k}}, IdFull(1, 5, 5))});
    ev = std::get<TreeDiff>(s.apply_diff_and_convert(move_under_deleted, {{}, DiffMode::Import}).v).items;
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].action, TreeDiffItem::Action::Delete);
    EXPECT_EQ(ev[0].old_parent, a);
    EXPECT_EQ(ev[0].old_index, 0u);

    const TreeDelta revive({item(c, {TreeDeltaAction::Move{TreeParentId::root(), k2}}, IdFull(1, 6, 6))});
    ev = std::get<TreeDiff>(s.apply_diff_and_convert(revive, {{}, DiffMode::Import}).v).items;
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].action, TreeDiffItem::Action::Create);
    EXPECT_EQ(ev[0].index, 1u);

    const TreeDelta move({item(c, {TreeDeltaAction::Move{node(a), k}}, IdFull(1, 7, 7))});
    ev = std::get<TreeDiff>(s.apply_diff_and_convert(move, {{}, DiffMode::Linear}).v).items;
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].action, TreeDiffItem::Action::Move);
    EXPECT_EQ(ev[0].parent, a);
    EXPECT_EQ(ev[0].index, 0u);
    EXPECT_EQ(ev[0].old_parent, std::nullopt);
    EXPECT_EQ(ev[0].old_index, 1u);

    // Checkout: a move under a deleted parent node reports nothing; a create
    // under a deleted node changes the state but reports nothing.
    const TreeDelta quiet(
        {item(c, {TreeDeltaAction::Move{node(b), k}}, IdFull(1, 8, 8)),
         item(d, {TreeDeltaAction::Create{node(b), k2}}, IdFull(1, 9, 9)),
         item(d, {TreeDeltaAction::MoveInDelete{node(b), std::nullopt}}, IdFull(1, 10, 10))});
    EXPECT_TRUE(
        std::get<TreeDiff>(s.apply_diff_and_convert(quiet, {{}, DiffMode::Checkout}).v).items.empty());
    EXPECT_EQ(s.parent(d), node(b));

    // UnCreate of a node hanging directly under Deleted: it leaves the map
    // and Deleted's list; no event; it can be created anew.
    const TreeDelta uncreate({item(b, {TreeDeltaAction::UnCreate{}}, IdFull(1, 11, 11))});
    EXPECT_TRUE(
        std::get<TreeDiff>(s.apply_diff_and_convert(uncreate, {{}, DiffMode::Checkout}).v).items.empty());
    EXPECT_EQ(s.parent(b), std::nullopt);
    EXPECT_EQ(s.children_num(TreeParentId::deleted()), 0u);
    const TreeDelta again({item(b, {TreeDeltaAction::Create{TreeParentId::root(), k2}}, IdFull(1, 1, 1))});
    ev = std::get<TreeDiff>(s.apply_diff_and_convert(again, {{}, DiffMode::Checkout}).v).items;
    ASSERT_EQ(ev.size(), 1u);

    // apply_diff reaches the same state as apply_diff_and_convert.
    TreeState x(kTreeIdx, 1), y(kTreeIdx, 1);
    for (const TreeDelta* dlt :
         {&creates, &del, &move_under_deleted, &revive, &move, &quiet, &uncreate, &again}) {
        const DiffMode mode =
            dlt == &quiet || dlt == &uncreate || dlt == &again ? DiffMode::Checkout : DiffMode::Import;
        x.apply_diff(*dlt, {{}, mode});
        (void)y.apply_diff_and_convert(*dlt, {{}, mode});
    }
    EXPECT_EQ(x.get_value(), y.get_value());
    EXPECT_EQ(x.get_value(), s.get_value());
}

// Random checked moves against a parent-pointer model.
TEST(TreeState, RandomMovesKeepInvariants) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        std::mt19937 rng(seed);
        TreeState s(kTreeIdx, 1);
        std::vector<TreeID> ids;
        std::unordered_map<TreeID, TreeParentId> model;
        const auto model_is_ancestor = [&](TreeID anc, TreeParentId p) {
            while (p.is_node()) {
                if (p.node == anc) {
                    return true;
                }
                p = model.at(p.node);
            }
            return false;
        };
        for (int step = 0; step < 400; ++step) {
            TreeID target =
                ids.empty() || rng() % 4 == 0 ? TreeID(1 + rng() % 3, step) : ids[rng() % ids.size()];
            TreeParentId parent = TreeParentId::root();
            const unsigned pick = rng() % 10;
            if (pick == 0) {
                parent = TreeParentId::deleted();
            } else if (pick > 3 && !ids.empty()) {
                parent = node(ids[rng() % ids.size()]);
            }
            const bool expect_ok = !model_is_ancestor(target, parent);
            const auto r = s.mov(target, parent, IdFull(target.peer, step, Lamport(step)),
                                 key({std::uint8_t(rng() % 256), 0x80}), true);
            ASSERT_EQ(r.has_value(), expect_ok) << "seed=" << seed << " step=" << step;
            if (r) {
                if (!model.contains(target)) {
                    ids.push_back(target);
                }
                model[target] = parent;
            }
        }
        std::size_t listed = 0;
        for (const auto& [id, p] : model) {
            EXPECT_EQ(s.parent(id), p);
            const auto siblings = s.get_children(p);
            ASSERT_TRUE(siblings.has_value());
            EXPECT_EQ(std::count(siblings->begin(), siblings->end(), id), 1);
        }
        listed = s.bfs_all_alive_nodes_for_fast_snapshot().size() +
                 s.bfs_all_deleted_nodes_for_fast_snapshot().size();
        EXPECT_EQ(listed, model.size()) << "seed=" << seed;
        EXPECT_EQ(s.get_all_tree_nodes_under(TreeParentId::root()).size(),
                  s.bfs_all_alive_nodes_for_fast_snapshot().size());
    }
}

} // namespace
} // namespace kivo
