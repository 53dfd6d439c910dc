#include "kivo-internal/handler/get_or_create.h"
#include "kivo-internal/handler/handler.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/state/tree_state.h"
#include "kivo-internal/value_or_handler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kivo {
namespace {

struct TreeHandlerDoc {
    KivoDoc doc;
    MapHandler root = *Handler::new_attached(ContainerID::new_root("r", ContainerType::Map), doc).as_map();
    TreeHandler tree = *Handler::new_attached(ContainerID::new_root("t", ContainerType::Tree), doc).as_tree();
    TreeHandlerDoc() {
        EXPECT_TRUE(doc.set_peer_id(7));
        doc.start_auto_commit();
    }
    std::size_t pending() const { return doc.get_pending_txn_len(); }
};

std::string tree_err(const KivoError& e) {
    return e.to_string();
}

// "parent:child child; ..." in breadth-first order, ids as their counters.
std::string tree_shape(const TreeHandler& t) {
    std::string out;
    std::vector<std::pair<TreeParentId, std::string>> queue{{TreeParentId::root(), "root"}};
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const auto kids = t.children(queue[i].first);
        if (!kids || kids->empty()) {
            continue;
        }
        out += queue[i].second + ":";
        for (const TreeID& k : *kids) {
            const auto meta = t.get_meta(k);
            const auto name = meta ? meta->get("name") : std::nullopt;
            const std::string label = name && name->as_string() ? name->as_string()->get() : std::string("?");
            out += " " + label;
            queue.emplace_back(TreeParentId::from_node(k), label);
        }
        out += "; ";
    }
    return out;
}

void name_node(const TreeHandler& t, TreeID id, const std::string& n) {
    ASSERT_TRUE(t.get_meta(id)->insert("name", n));
}

TEST(TreeHandler, AttachedCreateMoveDeleteAndQueries) {
    TreeHandlerDoc d;
    const TreeID a = *d.tree.create(TreeParentId::root());
    const TreeID b = *d.tree.create(TreeParentId::root());
    EXPECT_EQ(a, TreeID(7, 0));
    EXPECT_EQ(b, TreeID(7, 1));
    EXPECT_EQ(d.tree.roots(), (std::vector<TreeID>{a, b}));
    EXPECT_EQ(d.tree.get_position_by_tree_id(a), FractionalIndex::default_key());
    EXPECT_TRUE(*d.tree.get_position_by_tree_id(a) < *d.tree.get_position_by_tree_id(b));

    const TreeID c = *d.tree.create_at(TreeParentId::from_node(a), 0);
    EXPECT_EQ(d.tree.get_node_parent(c), TreeParentId::from_node(a));
    EXPECT_EQ(d.tree.children_num(TreeParentId::from_node(a)), 1u);
    EXPECT_EQ(d.tree.get_child_at(TreeParentId::root(), 1), b);
    EXPECT_EQ(d.tree.get_child_at(TreeParentId::root(), 2), std::nullopt);

    ASSERT_TRUE(d.tree.mov(c, TreeParentId::root()));
    EXPECT_EQ(d.tree.roots(), (std::vector<TreeID>{a, b, c}));
    ASSERT_TRUE(d.tree.mov_before(c, a));
    EXPECT_EQ(d.tree.roots(), (std::vector<TreeID>{c, a, b}));
    ASSERT_TRUE(d.tree.mov_after(c, b));
    EXPECT_EQ(d.tree.roots(), (std::vector<TreeID>{a, b, c}));
    ASSERT_TRUE(d.tree.get_last_move_id(c).has_value());
    EXPECT_EQ(d.tree.get_last_move_id(c)->peer, 7u);

    // A node already at the asked place records nothing.
    const std::size_t before = d.pending();
    ASSERT_TRUE(d.tree.move_to(a, TreeParentId::root(), 0));
    ASSERT_TRUE(d.tree.mov_before(a, b));
    ASSERT_TRUE(d.tree.mov_after(b, a));
    EXPECT_EQ(d.pending(), before);

    ASSERT_TRUE(d.tree.mov(b, TreeParentId::from_node(a)));
    ASSERT_TRUE(d.tree.delete_node(a));
    EXPECT_TRUE(d.tree.contains(a));
    EXPECT_EQ(d.tree.is_node_deleted(a), true);
    EXPECT_EQ(d.tree.is_node_deleted(b), true); // below a deleted node
    EXPECT_EQ(d.tree.get_index_by_tree_id(a), std::nullopt);
    EXPECT_EQ(d.tree.get_index_by_tree_id(b), 0u);
    EXPECT_TRUE(d.tree.get_meta(a)); // deleted nodes keep their map
    EXPECT_EQ(d.tree.roots(), (std::vector<TreeID>{c}));
    EXPECT_EQ(d.tree.nodes().size(), 3u);
    const auto next = d.tree.next_tree_id();
    ASSERT_TRUE(next);
    EXPECT_EQ(d.tree.create(TreeParentId::root()), *next);
}

TEST(TreeHandler, RefusalsCarryTheirTextsAndChangeNothing) {
    TreeHandlerDoc d;
    const TreeID a = *d.tree.create(TreeParentId::root());
    const TreeID b = *d.tree.create(TreeParentId::root());
    const TreeID child = *d.tree.create(TreeParentId::from_node(a));
    const TreeID absent(99, 99);
    const std::string prefix = "Movable Tree Error: ";
    struct Row {
        const char* what;
        std::expected<void, KivoError> got;
        std::string text;
    };
    const auto as_void = [](auto r) -> std::expected<void, KivoError> {
        if (!r) {
            return std::unexpected(r.error());
        }
        return {};
    };
    const std::size_t before = d.pending();
    const std::vector<Row> rows = {
        {"create under Deleted", as_void(d.tree.create(TreeParentId::deleted())),
         "The provided parent id is invalid"},
        {"create under Unexist", as_void(d.tree.create(TreeParentId::unexist())),
         "The provided parent id is invalid"},
        {"index past the end", d.tree.move_to(child, TreeParentId::root(), 5),
         "The index(5) should be <= the length of children (2)"},
        {"index past the end among its own siblings", d.tree.move_to(a, TreeParentId::root(), 5),
         "The index(5) should be <= the length of children (1)"},
        {"under its own child", d.tree.mov(a, TreeParentId::from_node(child)),
         "`Cycle move` occurs when moving tree nodes."},
        {"absent target", d.tree.mov(absent, TreeParentId::root()),
         "TreeID " + absent.debug_string() + " is deleted or does not exist"},
        {"before an absent node", d.tree.mov_before(a, absent),
         "TreeID " + absent.debug_string() + " doesn't exist"},
        {"meta of an absent node", as_void(d.tree.get_meta(absent)),
         "TreeID " + absent.debug_string() + " doesn't exist"},
        {"under an absent parent", as_void(d.tree.create(TreeParentId::from_node(absent))),
         "The parent of tree node is not found " + absent.debug_string()},
    };
    for (const Row& row : rows) {
        ASSERT_FALSE(row.got) << row.what;
        EXPECT_EQ(tree_err(row.got.error()), prefix + row.text) << row.what;
    }
    EXPECT_EQ(d.pending(), before);
    EXPECT_EQ(d.tree.roots(), (std::vector<TreeID>{a, b}));

    ASSERT_TRUE(d.tree.delete_node(b));
    const auto again = d.tree.delete_node(b);
    ASSERT_FALSE(again);
    EXPECT_EQ(tree_err(again.error()),
              prefix + "TreeID " + b.debug_string() + " is deleted or does not exist");

    // Detached inner operations are a misuse.
    TreeHandler detached = TreeHandler::new_detached();
    const auto inner = d.doc.with_txn([&](Transaction& txn) {
        return as_void(detached.create_with_txn(txn, TreeParentId::root(), 0, KeysOffPolicy::Compute));
    });
    ASSERT_FALSE(inner);
    EXPECT_NE(tree_err(inner.error()).find("(inner_state)"), std::string::npos);
}

TEST(TreeHandler, KeysOffFollowThePolicyAndEqualKeysAreRekeyed) {
    TreeHandlerDoc d;
    d.tree.disable_fractional_index();
    EXPECT_FALSE(d.tree.is_fractional_index_enabled());
    const TreeID a = *d.tree.create(TreeParentId::root());
    const TreeID b = *d.tree.create(TreeParentId::root());
    const TreeID c = *d.tree.create(TreeParentId::root());
    EXPECT_EQ(d.tree.get_position_by_tree_id(b), FractionalIndex::default_key());
    EXPECT_EQ(d.tree.get_position_by_tree_id(c), FractionalIndex::default_key());
    const std::string off =
        "Movable Tree Error: Fractional index is not enabled, you should enable it first by "
        "`KivoTree::set_enable_fractional_index`";
    const auto refused = d.tree.create_at(TreeParentId::root(), 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(tree_err(refused.error()), off);
    EXPECT_EQ(tree_err(d.tree.move_to(c, TreeParentId::root(), 0).error()), off);
    ASSERT_TRUE(d.tree.move_to(c, TreeParentId::root(), 2)); // already there
    ASSERT_TRUE(d.tree.mov(a, TreeParentId::root()));

    d.tree.enable_fractional_index(0);
    const std::size_t before = d.pending();
    const std::vector<TreeID> order = d.tree.roots();
    const TreeID x = *d.tree.create_at(TreeParentId::root(), 1);
    // One Create and a Move for each following sibling with the same key.
    EXPECT_EQ(d.pending(), before + 3);
    EXPECT_EQ(d.tree.roots(), (std::vector<TreeID>{order[0], x, order[1], order[2]}));
    std::vector<FractionalIndex> keys;
    for (const TreeID& id : d.tree.roots()) {
        keys.push_back(*d.tree.get_position_by_tree_id(id));
    }
    for (std::size_t i = 1; i < keys.size(); ++i) {
        EXPECT_TRUE(keys[i - 1] < keys[i]) << i;
    }
}

TEST(TreeHandler, DetachedTreeEditsValuesAndAttachCopiesShapeAndMetadata) {
    TreeHandler t = TreeHandler::new_detached();
    const TreeID r = *t.create(TreeParentId::root());
    const TreeID c1 = *t.create(TreeParentId::from_node(r));
    const TreeID c2 = *t.create(TreeParentId::from_node(r));
    const TreeID g = *t.create(TreeParentId::from_node(c1));
    constexpr PeerID kPeer = std::numeric_limits<PeerID>::max();
    EXPECT_EQ(r, TreeID(kPeer, 0));
    EXPECT_EQ(g, TreeID(kPeer, 3));
    EXPECT_EQ(t.next_tree_id(), TreeID(kPeer, 4));
    EXPECT_EQ(t.next_tree_id(), TreeID(kPeer, 4));
    name_node(t, r, "r");
    name_node(t, c1, "c1");
    name_node(t, c2, "c2");
    name_node(t, g, "g");

    const KivoValue shallow = t.get_value();
    ASSERT_EQ(shallow.as_list()->get().size(), 4u);
    const std::vector<std::pair<TreeID, std::int64_t>> expect = {{r, 0}, {c1, 0}, {c2, 1}, {g, 0}};
    const std::vector<KivoValue> parents = {KivoValue(), KivoValue(r.to_string()), KivoValue(r.to_string()),
                                            KivoValue(c1.to_string())};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& m = shallow.as_list()->get()[i].as_map()->get();
        EXPECT_EQ(m.at("id"), KivoValue(expect[i].first.to_string()));
        EXPECT_EQ(m.at("index"), KivoValue(expect[i].second));
        EXPECT_EQ(m.at("parent"), parents[i]);
        EXPECT_EQ(m.at("meta"), KivoValue("UnResolved"));
    }
    EXPECT_EQ(t.get_deep_value().as_list()->get()[3].as_map()->get().at("meta"),
              KivoValue(KivoMapValue::Map{{"name", KivoValue("g")}}));

    // Detached refusals change nothing.
    EXPECT_FALSE(t.mov(r, TreeParentId::from_node(g)));
    EXPECT_FALSE(t.create_at(TreeParentId::from_node(c2), 3));
    EXPECT_FALSE(t.move_to(c2, TreeParentId::from_node(r), 2));
    EXPECT_EQ(t.get_value(), shallow);

    TreeHandlerDoc d;
    auto inserted = d.root.insert_container("tree", t.to_handler());
    ASSERT_TRUE(inserted) << tree_err(inserted.error());
    const TreeHandler attached = *inserted->as_tree();
    EXPECT_EQ(tree_shape(attached), "root: r; r: c1 c2; c1: g; ");
    EXPECT_TRUE(t.get_attached()->same_as(attached));

    // An attached tree inserted as a child is copied with its nodes and
    // metadata; the source stays as it was.
    auto copy = d.root.insert_container("copy", attached.to_handler());
    ASSERT_TRUE(copy) << tree_err(copy.error());
    EXPECT_NE(copy->id(), attached.id());
    EXPECT_EQ(tree_shape(*copy->as_tree()), "root: r; r: c1 c2; c1: g; ");
    EXPECT_EQ(tree_shape(attached), "root: r; r: c1 c2; c1: g; ");
    d.doc.commit();
    EXPECT_EQ(d.doc.get_deep_value().as_map()->get().at("r").as_map()->get().size(), 2u);

    ASSERT_TRUE(t.delete_node(c1));
    EXPECT_EQ(t.get_value().as_list()->get().size(), 2u); // g is unreachable now
    ASSERT_TRUE(t.clear());
    EXPECT_TRUE(t.is_empty());
    EXPECT_EQ(*t.create(TreeParentId::root()), TreeID(kPeer, 4));
}

TEST(TreeHandler, DiffReapplicationRecreatesDeletedSubtrees) {
    TreeHandlerDoc d;
    const TreeID a = *d.tree.create(TreeParentId::root());
    const TreeID b = *d.tree.create(TreeParentId::from_node(a));
    const TreeID c = *d.tree.create(TreeParentId::from_node(a));
    const FractionalIndex key_a = *d.tree.get_position_by_tree_id(a);

    // Already in place: nothing.
    EXPECT_EQ(d.tree.move_for_diff(TreeParentId::root(), key_a, a), false);
    ASSERT_TRUE(d.tree.delete_node(a));
    // Under a deleted parent: nothing.
    EXPECT_EQ(d.tree.create_for_diff(TreeParentId::from_node(a), key_a, TreeID(7, 50)), false);
    const std::size_t before = d.pending();
    EXPECT_EQ(d.tree.create_for_diff(TreeParentId::root(), key_a, a), true);
    EXPECT_GT(d.pending(), before);
    EXPECT_EQ(d.tree.is_node_deleted(b), false);
    EXPECT_EQ(d.tree.children(TreeParentId::from_node(a)), (std::vector<TreeID>{b, c}));
    EXPECT_FALSE(d.tree.create_for_diff(TreeParentId::deleted(), key_a, b));
}

// Random edits of one attached tree against the same edits of a plain model
// (parent and ordered children per node).
TEST(TreeHandler, RandomEditsMatchAModel) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        TreeHandlerDoc d;
        std::unordered_map<TreeID, std::optional<TreeID>> parent_of;
        std::unordered_map<std::optional<TreeID>, std::vector<TreeID>> kids;
        std::vector<TreeID> alive;
        const auto pick = [&](std::size_t n) {
            return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
        };
        const auto is_below = [&](std::optional<TreeID> p, TreeID t) {
            for (; p; p = parent_of[*p]) {
                if (*p == t) {
                    return true;
                }
            }
            return false;
        };
        for (int step = 0; step < 200; ++step) {
            const int op = static_cast<int>(pick(10));
            std::optional<TreeID> p;
            if (!alive.empty() && pick(3) != 0) {
                p = alive[pick(alive.size())];
            }
            const TreeParentId parent = p ? TreeParentId::from_node(*p) : TreeParentId::root();
            auto& list = kids[p];
            if (op < 4 || alive.size() < 2) {
                const std::size_t at = pick(list.size() + 1);
                auto id = d.tree.create_at(parent, at);
                ASSERT_TRUE(id) << "seed " << seed << ": " << tree_err(id.error());
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), *id);
                parent_of[*id] = p;
                alive.push_back(*id);
            } else if (op < 8) {
                const TreeID t = alive[pick(alive.size())];
                const bool same = parent_of[t] == p;
                const std::size_t at = pick(list.size() + (same ? 0 : 1));
                auto r = d.tree.move_to(t, parent, at);
                if (is_below(p, t)) {
                    EXPECT_FALSE(r) << "seed " << seed;
                    continue;
                }
                ASSERT_TRUE(r) << "seed " << seed << ": " << tree_err(r.error());
                std::erase(kids[parent_of[t]], t);
                auto& dest = kids[p];
                dest.insert(dest.begin() + static_cast<std::ptrdiff_t>(at), t);
                parent_of[t] = p;
            } else {
                const TreeID t = alive[pick(alive.size())];
                ASSERT_TRUE(d.tree.delete_node(t)) << "seed " << seed;
                // The whole subtree goes.
                std::vector<TreeID> gone{t};
                for (std::size_t i = 0; i < gone.size(); ++i) {
                    for (const TreeID& k : kids[gone[i]]) {
                        gone.push_back(k);
                    }
                }
                for (const TreeID& g : gone) {
                    std::erase(alive, g);
                }
                std::erase(kids[parent_of[t]], t);
                parent_of.erase(t);
            }
            if (step % 20 == 0) {
                d.doc.commit();
            }
        }
        for (const TreeID& t : alive) {
            const std::optional<TreeID> p = parent_of[t];
            EXPECT_EQ(d.tree.children(p ? TreeParentId::from_node(*p) : TreeParentId::root())
                          .value_or(std::vector<TreeID>{}),
                      kids[p])
                << "seed " << seed;
        }
        EXPECT_EQ(d.tree.roots(), kids[std::nullopt]) << "seed " << seed;
    }
}

TEST(CounterHandler, DetachedAndAttachedAmounts) {
    CounterHandler c = CounterHandler::new_detached();
    EXPECT_EQ(c.get_value(), KivoValue(0.0));
    ASSERT_TRUE(c.increment(2.5));
    ASSERT_TRUE(c.decrement(1.0));
    EXPECT_EQ(c.get_value(), KivoValue(1.5));
    ASSERT_TRUE(c.clear());
    EXPECT_EQ(c.get_value(), KivoValue(0.0));
    ASSERT_TRUE(c.increment(7));

    TreeHandlerDoc d;
    auto made = d.root.insert_container("c", c.to_handler());
    ASSERT_TRUE(made);
    const CounterHandler attached = *made->as_counter();
    EXPECT_EQ(attached.get_value(), KivoValue(7.0));
    EXPECT_TRUE(c.get_attached()->same_as(attached));
    ASSERT_TRUE(c.increment(1)); // only the detached number
    EXPECT_EQ(attached.get_value(), KivoValue(7.0));

    const std::size_t before = d.pending();
    ASSERT_TRUE(attached.increment(3));
    ASSERT_TRUE(attached.decrement(5));
    ASSERT_TRUE(attached.increment(0));
    EXPECT_EQ(attached.get_value(), KivoValue(5.0));
    ASSERT_TRUE(attached.clear());
    EXPECT_EQ(d.pending(), before + 4);
    EXPECT_EQ(attached.get_value(), KivoValue(0.0));

    ASSERT_TRUE(attached.increment(2));
    auto second = d.root.insert_container("c2", attached.to_handler());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->get_value(), KivoValue(2.0));
    EXPECT_EQ(attached.get_value(), KivoValue(2.0));
    EXPECT_FALSE(CounterHandler::from_handler(d.root.to_handler()));

    // Non-finite amounts are recorded as given.
    ASSERT_TRUE(attached.increment(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(std::isinf(*attached.get_value().as_double()));
}

TEST(HandlerAttach, AContainerOfAnotherDocumentIsRefused) {
    TreeHandlerDoc one;
    TreeHandlerDoc other;
    ASSERT_TRUE(one.root.insert("k", 1));
    const std::size_t before = other.pending();
    const auto r = other.root.insert_container("copy", one.root.to_handler());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is<KivoError::ArgErr>()) << tree_err(r.error());
    EXPECT_EQ(other.root.get("copy"), std::nullopt);
    // Refused before the map entry naming the child was written.
    EXPECT_EQ(other.pending(), before);
}

TEST(GetOrCreateContainer, ReusesRefusesAndHoldsAcrossThreads) {
    TreeHandlerDoc d;
    auto list = get_or_create_container(d.root, "l", ListHandler::new_detached());
    ASSERT_TRUE(list);
    auto again = get_or_create_container(d.root, "l", ListHandler::new_detached());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->same_as(*list));
    const auto wrong = get_or_create_container(d.root, "l", MapHandler::new_detached());
    ASSERT_FALSE(wrong);
    EXPECT_EQ(tree_err(wrong.error()), "Invalid argument (Expected value type Map but found List)");
    ASSERT_TRUE(d.root.insert("plain", 3));
    const auto plain = get_or_create_container(d.root, "plain", MapHandler::new_detached());
    ASSERT_FALSE(plain);
    EXPECT_NE(tree_err(plain.error()).find("but found Value("), std::string::npos);
    ASSERT_TRUE(d.root.insert("null", KivoValue()));
    EXPECT_TRUE(get_or_create_container(d.root, "null", MapHandler::new_detached()));

    // Many threads asking for one key: one container, every child's item in it.
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    std::vector<std::optional<ContainerID>> ids(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto m = get_or_create_container(d.root, "shared", MapHandler::new_detached());
            ASSERT_TRUE(m);
            ids[t] = m->id();
            ASSERT_TRUE(m->insert("from" + std::to_string(t), t));
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    for (const auto& id : ids) {
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(*id, *ids[0]);
    }
    d.doc.commit();
    const auto shared = d.root.get_child_handler("shared");
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->as_map()->len(), std::size_t(kThreads));

    // A detached map: the same under its own lock.
    MapHandler detached = MapHandler::new_detached();
    auto first = get_or_create_container(detached, "t", TreeHandler::new_detached());
    ASSERT_TRUE(first);
    auto second = get_or_create_container(detached, "t", TreeHandler::new_detached());
    ASSERT_TRUE(second);
    EXPECT_TRUE(first->same_as(*second));
}

} // namespace
} // namespace kivo
