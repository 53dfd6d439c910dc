#include "kivo-internal/diff_calc/diff_calc.h"
#include "kivo-internal/diff_calc/diff_calc_support.h"
#include "kivo-internal/diff_calc/tree_diff_calc.h"
#include "kivo-internal/state/tree_state.h"

#include "kivo-common/internal_error.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace kivo {
namespace {

struct TreeVersion {
    VersionVector vv;
    Frontiers frontiers;
};

DiffCalculator tree_calculator(bool persist) {
    return DiffCalculator(persist, [](ContainerIdx idx) -> std::unique_ptr<ContainerDiffCalculator> {
        if (calculator_kind_for(idx) != CalculatorKind::Tree) {
            panic("the tree diff tests have no calculator for " + idx.to_string());
        }
        return make_tree_diff_calculator(idx);
    });
}

// One node of a tree state as the tests compare it.
struct NodeView {
    TreeID id;
    TreeParentId parent;
    std::string position;
    std::size_t index = 0;
    IdFull last;
    bool deleted = false;
    friend bool operator==(const NodeView&, const NodeView&) = default;
};

std::ostream& operator<<(std::ostream& os, const NodeView& n) {
    return os << n.id << (n.deleted ? " deleted" : "") << " under " << n.parent << " at " << n.position << "#"
              << n.index << " by " << ID(n.last.peer, n.last.counter).to_string() << "L" << n.last.lamport;
}

std::vector<NodeView> view_of(const TreeState& s) {
    std::vector<NodeView> out;
    for (const TreeNodeInfo& n : s.bfs_all_alive_nodes_for_fast_snapshot()) {
        out.push_back(NodeView{n.id, n.parent, n.position.to_string(), n.index, n.last_move_op, false});
    }
    for (const TreeNodeInfo& n : s.bfs_all_deleted_nodes_for_fast_snapshot()) {
        out.push_back(NodeView{n.id, n.parent, n.position.to_string(), n.index, n.last_move_op, true});
    }
    std::sort(out.begin(), out.end(), [](const NodeView& a, const NodeView& b) { return a.id < b.id; });
    return out;
}

struct TreeHistory {
    OpLog oplog;
    ContainerIdx container;
    Timestamp clock = 0;

    TreeHistory()
        : container(oplog.arena().register_container(ContainerID::new_root("tree", ContainerType::Tree))) {
        oplog.arena().set_parent(container, std::nullopt);
    }

    Counter next_counter(PeerID peer) const { return oplog.vv().get_or_zero(peer); }
    TreeVersion version_of(const Frontiers& f) const {
        return TreeVersion{*oplog.dag().frontiers_to_vv(f), f};
    }
    TreeVersion version_of_vv(const VersionVector& vv) const {
        return TreeVersion{vv, oplog.dag().vv_to_frontiers(vv)};
    }
    TreeVersion latest() const { return TreeVersion{oplog.vv(), oplog.frontiers()}; }

    Op op(Counter counter, TreeOp::Kind kind, TreeID target, std::optional<TreeID> parent, std::uint8_t pos) {
        auto t = std::make_shared<const TreeOp>(TreeOp{
            kind, target, parent,
            kind == TreeOp::Kind::Delete ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>{pos}});
        return Op{counter, container, InnerContent{std::shared_ptr<const TreeOp>(t)}};
    }
    Op create(Counter counter, PeerID peer, std::optional<TreeID> parent, std::uint8_t pos = 0x80) {
        return op(counter, TreeOp::Kind::Create, TreeID{peer, counter}, parent, pos);
    }
    Op move(Counter counter, TreeID target, std::optional<TreeID> parent, std::uint8_t pos = 0x80) {
        return op(counter, TreeOp::Kind::Move, target, parent, pos);
    }
    Op remove(Counter counter, TreeID target) {
        return op(counter, TreeOp::Kind::Delete, target, kDeletedTreeRoot, 0);
    }

    Frontiers commit(PeerID peer, const Frontiers& deps, std::vector<Op> ops) {
        Change c;
        c.id = ID(peer, next_counter(peer));
        c.lamport = oplog.dag().next_lamport_of_frontiers(deps);
        c.deps = deps;
        clock += 100'000;
        c.timestamp = clock;
        Counter last = c.id.counter;
        for (Op& op : ops) {
            last = op.counter;
            c.ops.push(std::move(op));
        }
        oplog.insert_new_change(std::move(c), false);
        return Frontiers(ID(peer, last));
    }

    static std::shared_ptr<const TreeDelta> diff_of(const std::vector<ContainerDiffResult>& results,
                                                    ContainerIdx idx) {
        for (const auto& r : results) {
            if (r.idx == idx && r.diff) {
                return std::dynamic_pointer_cast<const TreeDelta>(r.diff);
            }
        }
        return nullptr;
    }

    // The state at v: every op up to v replayed in (Lamport, peer) order
    // into a fresh cache and a fresh state.
    TreeState tree_at(const TreeVersion& v) const {
        TreeState s(container, 99);
        auto calc = tree_calculator(true);
        auto [results, mode] =
            calc.calc_diff_internal(oplog, VersionVector{}, Frontiers(), v.vv, v.frontiers);
        if (auto d = diff_of(results, container)) {
            s.apply_diff(*d, DiffApplyContext{DocRef{&oplog.arena(), {}}, DiffMode::Checkout});
        }
        return s;
    }
};

// The diff a -> b by `calc`, applied to the replayed state at a.
std::shared_ptr<const TreeDelta> expect_tree_diff_reaches(TreeHistory& h, DiffCalculator& calc,
                                                          const TreeVersion& a, const TreeVersion& b) {
    TreeState state = h.tree_at(a);
    auto [results, mode] = calc.calc_diff_internal(h.oplog, a.vv, a.frontiers, b.vv, b.frontiers);
    auto d = TreeHistory::diff_of(results, h.container);
    if (d) {
        state.apply_diff(*d, DiffApplyContext{DocRef{&h.oplog.arena(), {}}, mode});
    }
    EXPECT_EQ(view_of(state), view_of(h.tree_at(b))) << "from " << a.vv << " to " << b.vv;
    return d;
}

VersionVector tree_vv_union(const VersionVector& a, const VersionVector& b) {
    VersionVector out = a;
    for (const auto& [peer, c] : b) {
        if (c > out.get_or_zero(peer)) {
            out.insert(peer, c);
        }
    }
    return out;
}

struct RandomTreeHistory {
    TreeHistory h;
    std::mt19937 rng;
    std::map<PeerID, Frontiers> heads;
    std::vector<TreeVersion> versions{TreeVersion{}};

    explicit RandomTreeHistory(unsigned seed) : rng(seed) {}
    std::uint32_t pick(std::uint32_t n) { return std::uint32_t(rng() % n); }

    void step() {
        const PeerID peer = 1 + pick(3);
        Frontiers deps = heads[peer];
        const auto r = pick(4);
        if (r == 0) {
            deps = h.version_of_vv(tree_vv_union(h.version_of(deps).vv, h.version_of(heads[1 + pick(3)]).vv))
                       .frontiers;
        } else if (r == 1) {
            deps = h.oplog.frontiers();
        }
        // The live nodes the author sees, with their parents (none: root).
        std::map<TreeID, std::optional<TreeID>> alive;
        for (const TreeNodeInfo& n : h.tree_at(h.version_of(deps)).bfs_all_alive_nodes_for_fast_snapshot()) {
            alive[n.id] = n.parent.is_node() ? std::optional<TreeID>(n.parent.node) : std::nullopt;
        }
        const auto in_subtree = [&](TreeID node, TreeID root) {
            for (std::optional<TreeID> at = node; at; at = alive.at(*at)) {
                if (*at == root) {
                    return true;
                }
            }
            return false;
        };
        const auto random_node = [&]() {
            auto it = alive.begin();
            std::advance(it, pick(std::uint32_t(alive.size())));
            return it->first;
        };
        Counter counter = h.next_counter(peer);
        std::vector<Op> ops;
        for (std::uint32_t i = 0, n = 1 + pick(2); i < n; ++i) {
            const auto kind = alive.size() < 2 ? 0 : pick(6);
            const auto pos = std::uint8_t(1 + pick(200));
            if (kind <= 1) {
                std::optional<TreeID> parent;
                if (!alive.empty() && pick(3) != 0) {
                    parent = random_node();
                }
                ops.push_back(h.create(counter, peer, parent, pos));
                alive[TreeID{peer, counter}] = parent;
            } else if (kind <= 4) {
                const TreeID target = random_node();
                std::optional<TreeID> parent;
                if (pick(4) != 0) {
                    const TreeID p = random_node();
                    if (in_subtree(p, target)) {
                        continue;
                    }
                    parent = p;
                }
                ops.push_back(h.move(counter, target, parent, pos));
                alive[target] = parent;
            } else {
                const TreeID target = random_node();
                ops.push_back(h.remove(counter, target));
                std::vector<TreeID> gone;
                for (const auto& [id, parent] : alive) {
                    if (in_subtree(id, target)) {
                        gone.push_back(id);
                    }
                }
                for (TreeID id : gone) {
                    alive.erase(id);
                }
            }
            ++counter;
        }
        if (ops.empty()) {
            return;
        }
        heads[peer] = h.commit(peer, deps, std::move(ops));
        const TreeVersion head = h.version_of(heads[peer]);
        versions.push_back(head);
        std::map<TreeID, std::optional<TreeID>> seen;
        for (const TreeNodeInfo& n : h.tree_at(head).bfs_all_alive_nodes_for_fast_snapshot()) {
            seen[n.id] = n.parent.is_node() ? std::optional<TreeID>(n.parent.node) : std::nullopt;
        }
        ASSERT_EQ(seen, alive);
    }

    TreeVersion random_version() {
        if (pick(4) == 0) {
            const TreeVersion& a = versions[pick(std::uint32_t(versions.size()))];
            const TreeVersion& b = versions[pick(std::uint32_t(versions.size()))];
            return h.version_of_vv(tree_vv_union(a.vv, b.vv));
        }
        return versions[pick(std::uint32_t(versions.size()))];
    }
};

TEST(TreeDiffCalculator, RandomHistoriesDiffBetweenAnyTwoVersions) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        RandomTreeHistory g(seed);
        for (int i = 0; i < 40; ++i) {
            g.step();
        }
        if (HasFatalFailure()) {
            return;
        }
        DiffCalculator persistent = tree_calculator(true);
        for (int i = 0; i < 40; ++i) {
            const TreeVersion a = g.random_version();
            const TreeVersion b = g.random_version();
            expect_tree_diff_reaches(g.h, persistent, a, b);
            DiffCalculator once = tree_calculator(false);
            expect_tree_diff_reaches(g.h, once, b, a);
        }
        for (const TreeVersion& v : g.versions) {
            expect_tree_diff_reaches(g.h, persistent, v, g.h.latest());
            expect_tree_diff_reaches(g.h, persistent, g.h.latest(), v);
        }
    }
}

TEST(TreeDiffCalculator, ConcurrentMovesThatMakeACycle) {
    TreeHistory h;
    // Peer 1 creates A and B under the root; then peer 1 moves A under B
    // while peer 2 moves B under A.
    const Frontiers base =
        h.commit(1, Frontiers(), {h.create(0, 1, std::nullopt), h.create(1, 1, std::nullopt)});
    const TreeID a{1, 0}, b{1, 1};
    const Frontiers one = h.commit(1, base, {h.move(2, a, b)});
    const Frontiers two = h.commit(2, base, {h.move(0, b, a)});
    const TreeState merged = h.tree_at(h.latest());
    // Both moves have Lamport 2; peer 2's comes later and is ineffective.
    EXPECT_EQ(merged.parent(a), TreeParentId::from_node(b));
    EXPECT_EQ(merged.parent(b), TreeParentId::root());
    for (const Frontiers& side : {one, two}) {
        for (bool persist : {true, false}) {
            DiffCalculator calc = tree_calculator(persist);
            auto d = expect_tree_diff_reaches(h, calc, h.version_of(side), h.latest());
            if (d) {
                for (const TreeDeltaItem& item : d->diff) {
                    EXPECT_FALSE(item.last_effective_move_op_id.peer == 2)
                        << "the ineffective move is reported";
                }
            }
            DiffCalculator back = tree_calculator(persist);
            expect_tree_diff_reaches(h, back, h.latest(), h.version_of(side));
        }
    }
    DiffCalculator calc = tree_calculator(true);
    expect_tree_diff_reaches(h, calc, h.version_of(one), h.version_of(two));
    expect_tree_diff_reaches(h, calc, h.version_of(two), h.version_of(one));
}

TEST(TreeDiffCalculator, LowerMoveArrivingLaterIsDecidedBeforeTheHigherOne) {
    TreeHistory h;
    const Frontiers base =
        h.commit(1, Frontiers(), {h.create(0, 1, std::nullopt), h.create(1, 1, std::nullopt)});
    const TreeID a{1, 0}, b{1, 1};
    // Peer 3 moves B under A early (Lamport 2); peer 1 moves A under B
    // later (Lamport 4, after an unrelated create).
    const Frontiers early = h.commit(3, base, {h.move(0, b, a)});
    const Frontiers filler = h.commit(1, base, {h.create(2, 1, std::nullopt)});
    const Frontiers late = h.commit(1, filler, {h.move(3, a, b)});
    const TreeState merged = h.tree_at(h.latest());
    EXPECT_EQ(merged.parent(b), TreeParentId::from_node(a));
    EXPECT_EQ(merged.parent(a), TreeParentId::root());
    // A cache standing at `late` (which applied A under B) takes the
    // earlier move from peer 3: A's move must turn ineffective.
    DiffCalculator calc = tree_calculator(true);
    expect_tree_diff_reaches(h, calc, TreeVersion{}, h.version_of(late));
    expect_tree_diff_reaches(h, calc, h.version_of(late), h.latest());
    expect_tree_diff_reaches(h, calc, h.latest(), h.version_of(early));
    expect_tree_diff_reaches(h, calc, h.version_of(early), h.version_of(late));
}

TEST(TreeDiffCalculator, UnCreateDeleteMoveInDeleteAndRestoredSubtree) {
    TreeHistory h;
    const TreeID p{1, 0}, c1{1, 1}, c2{1, 2}, g{1, 3};
    const Frontiers made = h.commit(
        1, Frontiers(),
        {h.create(0, 1, std::nullopt), h.create(1, 1, p, 0x90), h.create(2, 1, p, 0x10), h.create(3, 1, c1)});
    const Frontiers deleted = h.commit(1, made, {h.remove(4, p)});
    const Frontiers moved_inside = h.commit(1, deleted, {h.move(5, g, c2)});
    DiffCalculator calc = tree_calculator(true);
    expect_tree_diff_reaches(h, calc, TreeVersion{}, h.version_of(made));

    // Deleting a node with descendants: one Delete item for it.
    auto del = expect_tree_diff_reaches(h, calc, h.version_of(made), h.version_of(deleted));
    ASSERT_TRUE(del);
    ASSERT_EQ(del->diff.size(), 1u);
    EXPECT_EQ(del->diff[0].target, p);
    EXPECT_TRUE(std::holds_alternative<TreeDeltaAction::Delete>(del->diff[0].action.v));

    // Moving inside the deleted subtree.
    auto inside = expect_tree_diff_reaches(h, calc, h.version_of(deleted), h.version_of(moved_inside));
    ASSERT_TRUE(inside);
    ASSERT_EQ(inside->diff.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<TreeDeltaAction::MoveInDelete>(inside->diff[0].action.v));

    // Undoing the delete: the node, then its children in sibling order
    // (c2 has the smaller key), then the grandchild.
    auto restored = expect_tree_diff_reaches(h, calc, h.version_of(moved_inside), h.version_of(made));
    ASSERT_TRUE(restored);
    std::vector<TreeID> created;
    for (const TreeDeltaItem& item : restored->diff) {
        if (std::holds_alternative<TreeDeltaAction::Create>(item.action.v)) {
            created.push_back(item.target);
        }
    }
    EXPECT_EQ(created, (std::vector<TreeID>{p, c2, c1, g}));

    // Back before the creations: UnCreate items.
    auto gone = expect_tree_diff_reaches(h, calc, h.version_of(made), TreeVersion{});
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->diff.size(), 4u);
    for (const TreeDeltaItem& item : gone->diff) {
        EXPECT_TRUE(std::holds_alternative<TreeDeltaAction::UnCreate>(item.action.v));
    }
    // Equal versions at the cache's version: nothing.
    TreeDiffCalculator direct(h.container);
    EXPECT_TRUE(direct.diff(h.oplog, h.oplog.vv(), h.oplog.vv()).is_empty());
}

TEST(TreeDiffCalculator, MoveToRootAndCreatedNodesReportTheirMetadataMaps) {
    TreeHistory h;
    const TreeID p{1, 0}, c{1, 1};
    const Frontiers made = h.commit(1, Frontiers(), {h.create(0, 1, std::nullopt), h.create(1, 1, p)});
    const Frontiers moved = h.commit(1, made, {h.move(2, c, std::nullopt)});
    DiffCalculator calc = tree_calculator(true);
    auto [results, mode] =
        calc.calc_diff_internal(h.oplog, VersionVector{}, Frontiers(), h.version_of(made).vv, made);
    const auto meta = h.oplog.arena().id_to_idx(ContainerID::new_normal(c.id(), ContainerType::Map));
    ASSERT_TRUE(meta.has_value());
    bool found = false;
    for (const auto& r : results) {
        found = found || (r.idx == *meta && r.bring_back);
    }
    EXPECT_TRUE(found);
    auto d = expect_tree_diff_reaches(h, calc, h.version_of(made), h.version_of(moved));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->diff.size(), 1u);
    const auto* mv = std::get_if<TreeDeltaAction::Move>(&d->diff[0].action.v);
    ASSERT_NE(mv, nullptr);
    EXPECT_EQ(mv->parent, TreeParentId::root());
}

TEST(TreeDiffCalculator, RecordingModesReportTheAppliedOps) {
    TreeHistory h;
    const TreeID a{1, 0};
    std::vector<RichOp> ops{RichOp{h.create(0, 1, std::nullopt), 1, 5, 0, 0, 1},
                            RichOp{h.move(0, a, std::nullopt), 2, 3, 0, 0, 1},
                            RichOp{h.remove(1, a), 1, 3, 0, 0, 1}};
    for (DiffCalcMode mode : {DiffCalcMode::Linear, DiffCalcMode::ImportGreaterUpdates}) {
        TreeDiffCalculator calc(h.container);
        calc.start_tracking(h.oplog, VersionVector{}, mode);
        for (const RichOp& op : ops) {
            calc.apply_change(h.oplog, op, nullptr);
        }
        auto [diff, flag] = calc.calculate_diff(h.oplog, VersionVector{}, VersionVector{}, {});
        const auto& d = dynamic_cast<const TreeDelta&>(*diff);
        std::vector<std::pair<Lamport, PeerID>> order;
        for (const TreeDeltaItem& item : d.diff) {
            order.emplace_back(item.last_effective_move_op_id.lamport, item.last_effective_move_op_id.peer);
        }
        if (mode == DiffCalcMode::Linear) {
            EXPECT_EQ(order, (std::vector<std::pair<Lamport, PeerID>>{{5, 1}, {3, 2}, {3, 1}}));
        } else {
            EXPECT_EQ(order, (std::vector<std::pair<Lamport, PeerID>>{{3, 1}, {3, 2}, {5, 1}}));
        }
        calc.finish_this_round();
    }
}

} // namespace
} // namespace kivo
