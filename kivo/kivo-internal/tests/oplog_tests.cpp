#include "kivo-internal/oplog/import_changes.h"
#include "kivo-internal/oplog/oplog.h"

#include "kivo-common/internal_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

namespace kivo {
namespace {

class TestClock final : public WallClock {
public:
    std::int64_t now_ms() const override { return ms; }
    std::int64_t ms = 0;
};

// Changes of one list root whose inserted values live in the log's arena.
struct Log {
    explicit Log(SharedArena arena = SharedArena()) : oplog(std::move(arena)) {}
    OpLog oplog;
    ContainerIdx list = oplog.arena().register_container(ContainerID::new_root("list", ContainerType::List));

    Change change(PeerID peer, Counter counter, Frontiers deps, std::uint32_t len, Lamport lamport = 0) {
        std::vector<KivoValue> values(len, KivoValue(std::int64_t(counter)));
        auto [start, end] = oplog.arena().alloc_values(values);
        Change c;
        c.id = ID(peer, counter);
        c.lamport = lamport;
        c.deps = std::move(deps);
        c.ops.push(Op{counter, list,
                      InnerContent{InnerListOp{
                          InnerListOp::Insert{SliceRange{std::uint32_t(start), std::uint32_t(end)}, 0}}}});
        return c;
    }
};

TEST(OpLog, InsertAndLookups) {
    Log log;
    OpLog& o = log.oplog;
    EXPECT_EQ(o.next_id(3), ID(3, 0));
    o.insert_new_change(log.change(1, 0, Frontiers(), 3, 0), false);
    o.insert_new_change(log.change(2, 0, Frontiers(ID(1, 2)), 2, 3), false);
    EXPECT_EQ(o.next_id(1), ID(1, 3));
    EXPECT_EQ(o.len_changes(), 2u);
    EXPECT_EQ(o.get_deps_of(ID(1, 2)), Frontiers(ID(1, 1)));
    EXPECT_EQ(o.get_deps_of(ID(2, 0)), Frontiers(ID(1, 2)));
    EXPECT_EQ(o.get_deps_of(ID(9, 0)), std::nullopt);
    EXPECT_EQ(o.get_lamport_at(ID(2, 1)), 4u);
    EXPECT_EQ(o.get_change_lamport(ID(2, 1)), 3u);
    EXPECT_EQ(o.get_change_lamport(ID(9, 1)), 0u);
    EXPECT_EQ(o.get_last_op_lamport(ID(2, 0)), 3u);
    EXPECT_EQ(o.get_last_op_lamport(ID(9, 0)), std::numeric_limits<Lamport>::max());
    EXPECT_EQ(o.idlp_to_id(2, 4), ID(2, 1));
    EXPECT_EQ(o.idlp_to_id(2, 5), std::nullopt);
    ASSERT_TRUE(o.get_op_at(ID(1, 1)));
    EXPECT_EQ(o.get_op_at(ID(1, 1))->counter, 0);
    EXPECT_EQ(o.iter_ops(IdSpan(1, 1, 3)).size(), 1u);
    EXPECT_EQ(o.iter_ops(IdSpan(1, 1, 3))[0].atom_len(), 2u);
    auto pieces = o.split_span_by_deps(IdSpan(1, 0, 3));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].second, Frontiers());
    auto rev = o.split_span_by_deps(IdSpan(2, 1, -1)); // reversed: 0..1
    ASSERT_EQ(rev.size(), 1u);
    EXPECT_EQ(rev[0].first, IdSpan(2, 0, 2));
    EXPECT_EQ(o.cmp_with_frontiers(Frontiers(ID(1, 2))), VvOrdering::Greater);
    o.check_dag_correctness();
    EXPECT_EQ(o.diagnose_size(), (SizeDiagnosis{2, 2, 5, 2}));
}

TEST(OpLog, TrimKnownPrefix) {
    Log log;
    log.oplog.insert_new_change(log.change(1, 0, Frontiers(), 7), false);
    auto cut = log.oplog.trim_known_prefix(log.change(1, 5, Frontiers(ID(1, 4)), 5, 5));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->id, ID(1, 7));
    EXPECT_EQ(cut->atom_len(), 3u);
    EXPECT_EQ(cut->deps, Frontiers(ID(1, 6)));
    EXPECT_FALSE(log.oplog.trim_known_prefix(log.change(1, 3, Frontiers(ID(1, 2)), 4, 3)));
    EXPECT_TRUE(log.oplog.trim_known_prefix(log.change(2, 0, Frontiers(), 1)));
}

TEST(OpLog, TimestampAndIdChecks) {
    auto clock = std::make_shared<TestClock>();
    clock->ms = 10'499;
    OpLogSettings settings;
    settings.clock = clock;
    OpLog o(SharedArena(), settings);
    EXPECT_EQ(o.get_timestamp_for_next_txn(), 0);
    settings.record_timestamp->store(true);
    EXPECT_EQ(o.get_timestamp_for_next_txn(), 10);
    clock->ms = 10'500;
    EXPECT_EQ(o.get_timestamp_for_next_txn(), 11);

    EXPECT_TRUE(o.check_id_is_next(1, 5, Frontiers()));
    settings.editable_detached_mode->store(true);
    EXPECT_TRUE(o.check_id_is_next(1, 0, Frontiers()));
    auto r = o.check_id_is_next(1, 5, Frontiers());
    ASSERT_FALSE(r);
    EXPECT_EQ(
        r.error().to_string(),
        "Concurrent ops with the same peer id is not allowed. PeerID: 1, LastCounter: -1, CurrentCounter: 5");
}

TEST(OpLog, UncommittedChangeInSpan) {
    Log log;
    EXPECT_FALSE(log.oplog.get_uncommitted_change_in_span(IdSpan(1, 0, 3)));
    log.oplog.set_uncommitted_change(log.change(1, 0, Frontiers(), 4));
    EXPECT_EQ(log.oplog.get_uncommitted_change_in_span(IdSpan(1, 0, 4))->atom_len(), 4u);
    auto part = log.oplog.get_uncommitted_change_in_span(IdSpan(1, 2, 9));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->id, ID(1, 2));
    EXPECT_EQ(part->atom_len(), 2u);
    EXPECT_FALSE(log.oplog.get_uncommitted_change_in_span(IdSpan(1, 4, 9)));
    EXPECT_FALSE(log.oplog.get_uncommitted_change_in_span(IdSpan(2, 0, 9)));
}

TEST(OpLog, IterFromLcaCausallyOfOneChain) {
    Log log;
    log.oplog.insert_new_change(log.change(1, 0, Frontiers(), 3), false);
    log.oplog.insert_new_change(log.change(1, 3, Frontiers(ID(1, 2)), 2, 3), false);
    CausalWalk walk =
        log.oplog.iter_from_lca_causally(VersionVector{}, Frontiers(), log.oplog.vv(), log.oplog.frontiers());
    EXPECT_EQ(walk.mode, DiffCalcMode::Linear);
    EXPECT_TRUE(walk.lca_vv.empty());
    ASSERT_TRUE(walk.current);
    EXPECT_EQ(walk.current->to - walk.current->from, 5u);
    EXPECT_FALSE(walk.iter.next());
}

TEST(PendingChanges, ReleasedWhenDependenciesArrive) {
    Log log;
    OpLog& o = log.oplog;
    // A's 5..8 before A's 0..5: filed under (A, 4).
    o.add_pending_changes({log.change(1, 5, Frontiers(ID(1, 4)), 3)});
    EXPECT_EQ(o.pending_changes().debug_string(), "PendingChanges { changes: {1: {4: 1}} }");
    o.insert_new_change(log.change(1, 0, Frontiers(), 5), false);
    VersionRange imported;
    o.apply_ready_pending({ID(1, 4)}, &imported);
    EXPECT_TRUE(o.pending_changes().empty());
    EXPECT_EQ(o.vv().get(1), 8);
    EXPECT_EQ(imported.get(1), std::pair(Counter(5), Counter(8)));
    EXPECT_EQ(o.get_lamport_at(ID(1, 5)), 5u);
    o.check_dag_correctness();
}

TEST(PendingChanges, ReofferedAndRefiled) {
    Log log;
    OpLog& o = log.oplog;
    // Needs A@4 (filed there) and B@0.
    o.add_pending_changes({log.change(1, 5, Frontiers(std::vector<ID>{ID(1, 4), ID(2, 0)}), 1)});
    o.insert_new_change(log.change(1, 0, Frontiers(), 5), false);
    // A later id of the peer releases everything filed at or below it; the
    // change then waits again, for B@0.
    o.apply_ready_pending({ID(1, 9)}, nullptr);
    EXPECT_EQ(o.pending_changes().debug_string(), "PendingChanges { changes: {2: {0: 1}} }");
    o.insert_new_change(log.change(2, 0, Frontiers(), 1), false);
    o.apply_ready_pending({ID(2, 0)}, nullptr);
    EXPECT_TRUE(o.pending_changes().empty());
    EXPECT_EQ(o.vv(), (VersionVector{{1, 6}, {2, 1}}));
    // Known by the time it is released: dropped, not inserted twice.
    o.add_pending_changes({log.change(1, 7, Frontiers(ID(1, 6)), 1)});
    o.insert_new_change(log.change(1, 6, Frontiers(ID(1, 5)), 3, 6), false);
    o.apply_ready_pending({ID(1, 8)}, nullptr);
    EXPECT_TRUE(o.pending_changes().empty());
    EXPECT_EQ(o.vv().get(1), 9);
    o.check_dag_correctness();
}

TEST(PendingChanges, WaitsOnAnotherPeerThenChain) {
    Log log;
    OpLog& o = log.oplog;
    // C depends on B which depends on A; they arrive C, B, then A.
    o.add_pending_changes({log.change(3, 0, Frontiers(ID(2, 0)), 1)});
    o.add_pending_changes({log.change(2, 0, Frontiers(ID(1, 1)), 1)});
    EXPECT_EQ(o.pending_changes().size(), 2u);
    o.insert_new_change(log.change(1, 0, Frontiers(), 2), false);
    VersionRange imported;
    o.apply_ready_pending({ID(1, 1)}, &imported);
    EXPECT_TRUE(o.pending_changes().empty());
    EXPECT_EQ(o.vv(), (VersionVector{{1, 2}, {2, 1}, {3, 1}}));
    EXPECT_EQ(o.get_lamport_at(ID(3, 0)), 3u);
    EXPECT_EQ(imported.size(), 2u);
    // Half known when released: only the new part is inserted.
    o.add_pending_changes({log.change(1, 4, Frontiers(ID(1, 3)), 4)});
    o.insert_new_change(log.change(1, 2, Frontiers(ID(1, 1)), 4, 2), false);
    VersionRange half;
    o.apply_ready_pending({ID(1, 5)}, &half);
    EXPECT_EQ(half.get(1), std::pair(Counter(6), Counter(8)));
    EXPECT_EQ(o.vv().get(1), 8);
    o.check_dag_correctness();
    // Nothing queued: offering ids does nothing.
    o.apply_ready_pending({ID(7, 3), ID(1, 0)}, nullptr);
}

TEST(PendingChanges, FilingAReadyOrKnownChangeDoesNotStop) {
    Log log;
    OpLog& o = log.oplog;
    o.insert_new_change(log.change(1, 0, Frontiers(), 2), false);
    o.add_pending_changes({log.change(1, 0, Frontiers(), 2), log.change(2, 0, Frontiers(ID(1, 1)), 1)});
    EXPECT_TRUE(o.pending_changes().empty());
    EXPECT_EQ(o.vv().get(2), 1);
    o.check_dag_correctness();
}

TEST(ImportChanges, KnownPendingAndImported) {
    Log log;
    OpLog& o = log.oplog;
    auto r = import_changes_to_oplog(
        {log.change(1, 0, Frontiers(), 3), log.change(2, 0, Frontiers(ID(9, 0)), 1)}, o);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->latest_ids, (std::vector<ID>{ID(1, 2), ID(2, 0)}));
    ASSERT_EQ(r->pending_changes.size(), 1u);
    EXPECT_EQ(r->imported.get(1), std::pair(Counter(0), Counter(3)));
    // The same change again is dropped and reports nothing.
    auto again = import_changes_to_oplog({log.change(1, 0, Frontiers(), 3)}, o);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->latest_ids.empty());
    EXPECT_TRUE(again->imported.empty());
    // A gap in the peer's counters waits for an unknown dependency that
    // may bring the ops before it.
    auto gap = import_changes_to_oplog({log.change(1, 5, Frontiers(ID(1, 2)), 1)}, o);
    ASSERT_FALSE(gap); // own-peer dep that is not the previous op
    auto gap2 = import_changes_to_oplog({log.change(1, 5, Frontiers(), 1)}, o);
    ASSERT_FALSE(gap2); // every dep known, 4@1 not: it can never follow 4@1
    EXPECT_TRUE(gap2.error().is<KivoError::DecodeDataCorruptionError>());
    auto gap3 = import_changes_to_oplog({log.change(1, 5, Frontiers(ID(4, 0)), 1)}, o);
    ASSERT_TRUE(gap3);
    EXPECT_EQ(gap3->pending_changes.size(), 1u);
    EXPECT_EQ(o.vv().get(1), 3);
}

// A pending change is judged by the import rule once what it waits for
// has arrived: one that would break the graph is dropped with a decode
// error, the rest of the import stays in, and the graph stays sound.
TEST(PendingChanges, ReleasedChangesThatBreakTheGraphAreDropped) {
    struct Case {
        const char* name;
        Frontiers deps_of_0_at_2; // 0@2, which 5@1 names as its only dependency
        bool ok;
    };
    const std::vector<Case> cases = {
        {"5@1 after 0@2 after 4@1", Frontiers(ID(1, 4)), true},
        {"5@1 after 0@2, which does not follow 4@1", Frontiers(), false},
        {"5@1 after 0@2, which follows only 2@1", Frontiers(ID(1, 2)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        OpLog& o = log.oplog;
        auto first = import_changes_to_oplog({log.change(1, 5, Frontiers(ID(2, 0)), 1)}, o);
        ASSERT_TRUE(first);
        ASSERT_TRUE(o.apply_ready_pending(first->latest_ids, nullptr));
        ASSERT_TRUE(o.add_pending_changes(std::move(first->pending_changes)));
        EXPECT_EQ(o.pending_changes().size(), 1u);

        auto second = import_changes_to_oplog(
            {log.change(1, 0, Frontiers(), 5), log.change(2, 0, c.deps_of_0_at_2, 1)}, o);
        ASSERT_TRUE(second);
        VersionRange imported;
        auto released = o.apply_ready_pending(second->latest_ids, &imported);
        ASSERT_EQ(bool(released), c.ok);
        if (!released) {
            EXPECT_TRUE(released.error().is<KivoError::DecodeDataCorruptionError>()) << released.error();
        }
        EXPECT_TRUE(o.pending_changes().empty());
        EXPECT_EQ(o.vv(), (VersionVector{{1, c.ok ? 6 : 5}, {2, 1}}));
        EXPECT_EQ(bool(imported.get(1)), c.ok);
        o.check_dag_correctness();
    }
}

// Filing checks too: what can never fit is not filed, and a change that
// is ready on filing is checked before it goes in.
TEST(PendingChanges, FilingRefusesChangesThatCanNeverFit) {
    Log log;
    OpLog& o = log.oplog;
    const std::vector<std::pair<const char*, Frontiers>> never = {
        {"5@1 without dependencies", Frontiers()},
        {"5@1 on a later op of its own peer", Frontiers(ID(1, 7))},
        {"5@1 on 3@1, not the op before", Frontiers(std::vector<ID>{ID(1, 3), ID(2, 0)})},
        {"negative dependency counter", Frontiers(ID(2, -1))},
    };
    for (const auto& [name, deps] : never) {
        SCOPED_TRACE(name);
        auto r = o.add_pending_changes({log.change(1, 5, deps, 1)});
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().is<KivoError::DecodeDataCorruptionError>()) << r.error();
        EXPECT_TRUE(o.pending_changes().empty());
    }
    o.insert_new_change(log.change(1, 0, Frontiers(), 5), false);
    o.insert_new_change(log.change(2, 0, Frontiers(), 1), false);
    const Frontiers frontiers_before = o.frontiers();
    // Ready on filing, beside a sound change that still goes in.
    auto r = o.add_pending_changes(
        {log.change(1, 5, Frontiers(ID(2, 0)), 1), log.change(3, 0, Frontiers(ID(1, 4)), 1)});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is<KivoError::DecodeDataCorruptionError>()) << r.error();
    EXPECT_EQ(o.vv(), (VersionVector{{1, 5}, {2, 1}, {3, 1}}));
    EXPECT_EQ(o.frontiers(), Frontiers(std::vector<ID>{ID(2, 0), ID(3, 0)}));
    EXPECT_NE(o.frontiers(), frontiers_before);
    o.check_dag_correctness();
}

// Out-of-order delivery against in-order application, on random histories.
TEST(ImportChanges, ShuffledDeliveryConverges) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 20; ++round) {
        Log source;
        // Build a random history in the source log.
        std::vector<Change> history;
        const int peers = 1 + int(rng() % 3);
        for (int s = 0; s < 15; ++s) {
            const PeerID p = 1 + rng() % std::uint32_t(peers);
            const Frontiers deps = source.oplog.frontiers();
            Change c = source.change(p, source.oplog.next_id(p).counter, deps, 1 + rng() % 3);
            c.lamport = source.oplog.dag().next_lamport_of_frontiers(deps);
            history.push_back(c);
            source.oplog.insert_new_change(c, false);
        }
        std::shuffle(history.begin(), history.end(), rng);
        // Inserted values stay in the arena the changes name.
        Log target(source.oplog.arena());
        std::size_t i = 0;
        while (i < history.size()) {
            const std::size_t n = 1 + rng() % 4;
            std::vector<Change> batch(history.begin() + std::ptrdiff_t(i),
                                      history.begin() + std::ptrdiff_t(std::min(history.size(), i + n)));
            i += n;
            auto r = import_changes_to_oplog(std::move(batch), target.oplog);
            ASSERT_TRUE(r);
            target.oplog.apply_ready_pending(r->latest_ids, nullptr);
            target.oplog.add_pending_changes(std::move(r->pending_changes));
        }
        ASSERT_TRUE(target.oplog.pending_changes().empty());
        ASSERT_EQ(target.oplog.vv(), source.oplog.vv());
        ASSERT_EQ(target.oplog.frontiers(), source.oplog.frontiers());
        target.oplog.check_dag_correctness();
    }
}

// The version holding id and its causal past.
VersionVector past_of(const OpLog& o, ID id) {
    return *o.dag().frontiers_to_vv(Frontiers(id));
}

// Random delivery of a random history mixed with changes that would break
// it: each bad change comes alone, continues its peer past the history's
// end and names dependencies whose past misses its peer's previous op.
// Whether it is refused at import, on filing or on release, it never gets
// in, and the rest converges to the source.
TEST(ImportChanges, ShuffledDeliveryWithBadChangesKeepsTheGraph) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 30; ++round) {
        Log source;
        std::vector<Change> history;
        const int peers = 2 + int(rng() % 3);
        for (int s = 0; s < 15; ++s) {
            const PeerID p = 1 + rng() % std::uint32_t(peers);
            // Now and then a change sees only part of the history: an
            // earlier change and its own peer's previous op.
            Frontiers deps = source.oplog.frontiers();
            if (rng() % 3 == 0 && !history.empty()) {
                const Change& seen = history[rng() % history.size()];
                const ID x(seen.id.peer, Counter(seen.id.counter + Counter(seen.atom_len()) - 1));
                deps = Frontiers(x);
                const Counter own = source.oplog.vv().get_or_zero(p);
                if (own > 0) {
                    const ID prev(p, own - 1);
                    if (x.peer == p || past_of(source.oplog, prev).get_or_zero(x.peer) > x.counter) {
                        deps = Frontiers(prev);
                    } else if (past_of(source.oplog, x).get_or_zero(p) < own) {
                        deps.push(prev);
                    }
                }
            }
            Change c = source.change(p, source.oplog.next_id(p).counter, deps, 1 + rng() % 3);
            c.lamport = source.oplog.dag().next_lamport_of_frontiers(deps);
            history.push_back(c);
            source.oplog.insert_new_change(c, false);
        }
        source.oplog.check_dag_correctness();

        // Ids of the history whose past misses `missing`.
        const auto ids_without = [&](ID missing) {
            std::vector<ID> out;
            for (const Change& h : history) {
                const ID last(h.id.peer, Counter(h.id.counter + Counter(h.atom_len()) - 1));
                if (last.peer != missing.peer &&
                    past_of(source.oplog, last).get_or_zero(missing.peer) <= missing.counter) {
                    out.push_back(last);
                }
            }
            return out;
        };
        std::vector<Change> bad;
        for (int b = 0; b < 3; ++b) {
            const PeerID p = 1 + rng() % std::uint32_t(peers);
            const Counter next = source.oplog.vv().get_or_zero(p);
            if (next == 0) {
                continue;
            }
            Frontiers deps;
            switch (rng() % 4) {
            case 0:
                break; // none at all
            case 1:
                if (next >= 2) {
                    deps = Frontiers(ID(p, next - 2));
                }
                break;
            case 2:
                deps = Frontiers(ID(p % std::uint32_t(peers) + 1, -1));
                break;
            default:
                if (auto others = ids_without(ID(p, next - 1)); !others.empty()) {
                    deps = Frontiers(others[rng() % others.size()]);
                }
            }
            bad.push_back(source.change(p, next, deps, 1 + rng() % 2));
        }

        std::shuffle(history.begin(), history.end(), rng);
        std::vector<std::vector<Change>> deliveries;
        for (std::size_t i = 0; i < history.size();) {
            const std::size_t n = 1 + rng() % 4;
            deliveries.emplace_back(history.begin() + std::ptrdiff_t(i),
                                    history.begin() + std::ptrdiff_t(std::min(history.size(), i + n)));
            i += n;
        }
        for (Change& c : bad) {
            deliveries.push_back({std::move(c)});
        }
        std::shuffle(deliveries.begin(), deliveries.end(), rng);

        Log target(source.oplog.arena());
        std::size_t refusals = 0;
        for (std::vector<Change>& batch : deliveries) {
            const bool alone = batch.size() == 1;
            auto r = import_changes_to_oplog(std::move(batch), target.oplog);
            if (!r) {
                // Only a bad change, which comes alone, is refused here.
                ASSERT_TRUE(alone);
                ASSERT_TRUE(r.error().is<KivoError::DecodeDataCorruptionError>()) << r.error();
                ++refusals;
                continue;
            }
            auto released = target.oplog.apply_ready_pending(r->latest_ids, nullptr);
            auto filed = target.oplog.add_pending_changes(std::move(r->pending_changes));
            for (const auto* step : {&released, &filed}) {
                if (!*step) {
                    ASSERT_TRUE(step->error().is<KivoError::DecodeDataCorruptionError>()) << step->error();
                    ++refusals;
                }
            }
            target.oplog.check_dag_correctness();
        }
        ASSERT_TRUE(target.oplog.pending_changes().empty()) << target.oplog.pending_changes().debug_string();
        ASSERT_EQ(target.oplog.vv(), source.oplog.vv());
        ASSERT_EQ(target.oplog.frontiers(), source.oplog.frontiers());
        ASSERT_LE(refusals, bad.size());
        ASSERT_EQ(refusals == 0, bad.empty());
    }
}

// A batch that would break the causal graph is refused whole: the log keeps
// its versions, and nothing of the batch before the bad change is in.
TEST(ImportChanges, BatchesThatBreakTheGraphAreRefusedWhole) {
    struct Case {
        const char* name;
        std::vector<std::tuple<PeerID, Counter, std::vector<ID>, std::uint32_t>> batch;
        bool ok;
    };
    // The log holds 0..4@1 and 0..1@2 (1@2 after 4@1) before each case.
    const std::vector<Case> cases = {
        {"5@1 without dependencies", {{3, 0, {}, 1}, {1, 5, {}, 1}}, false},
        {"5@1 on a later op of its own peer", {{3, 0, {}, 1}, {1, 5, {ID(1, 7)}, 1}}, false},
        {"negative dependency counter", {{3, 0, {}, 1}, {3, 1, {ID(3, 0), ID(2, -1)}, 1}}, false},
        {"5@1 after 0@3, which does not follow 4@1", {{3, 0, {ID(1, 2)}, 1}, {1, 5, {ID(3, 0)}, 1}}, false},
        {"5@1 after 0@3 after 4@1", {{3, 0, {ID(1, 4)}, 1}, {1, 5, {ID(3, 0)}, 1}}, true},
        {"5@1 after 1@2, which follows 4@1", {{1, 5, {ID(2, 1)}, 2}}, true},
        {"2@2 on 1@2 directly", {{2, 2, {ID(2, 1)}, 1}}, true},
        {"a pending change is not judged yet", {{3, 0, {}, 1}, {1, 5, {ID(9, 0)}, 1}}, true},
        {"1@2 again, known", {{2, 1, {}, 1}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        OpLog& o = log.oplog;
        o.insert_new_change(log.change(1, 0, Frontiers(), 5, 0), false);
        o.insert_new_change(log.change(2, 0, Frontiers(), 1, 0), false);
        o.insert_new_change(log.change(2, 1, Frontiers(std::vector<ID>{ID(1, 4), ID(2, 0)}), 1, 5), false);
        const VersionVector vv_before = o.vv();
        const Frontiers frontiers_before = o.frontiers();
        std::vector<Change> batch;
        for (const auto& [peer, counter, deps, len] : c.batch) {
            batch.push_back(log.change(peer, counter, Frontiers(deps), len));
        }
        auto r = import_changes_to_oplog(std::move(batch), o);
        ASSERT_EQ(bool(r), c.ok);
        if (!r) {
            EXPECT_TRUE(r.error().is<KivoError::DecodeDataCorruptionError>()) << r.error();
            EXPECT_EQ(o.vv(), vv_before);
            EXPECT_EQ(o.frontiers(), frontiers_before);
        }
        o.check_dag_correctness();
    }
}

} // namespace
} // namespace kivo
