// Randomized tests of the text tracker: simulated peers edit a text
// concurrently and exchange operations in random causal orders. Each local
// edit is checked against a plain string model, every peer must end with
// the same text, and diffs between random versions must turn one version's
// text into the other's.

#include "kivo-internal/richtext/tracker.h"
#include "tracker_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace kivo::tracker_convergence {
namespace {

using tracker_test::apply_diff;
using tracker_test::Atom;
using tracker_test::ContentStore;
using tracker_test::text_of;
using tracker_test::visible_atoms;

struct TrackerEdit {
    IdFull id;
    VersionVector deps; // the author's version before the operation
    bool is_insert = true;
    std::uint32_t pos = 0;
    RichtextChunk chunk; // insert
    std::uint32_t len = 0;
    ID target; // delete: id of the atom at pos
    bool reversed = false;

    [[nodiscard]] std::uint32_t atoms() const { return is_insert ? chunk.len() : len; }
    [[nodiscard]] VersionVector after() const {
        VersionVector v = deps;
        v.extend_to_include_end_id(id.peer, Counter(id.counter + Counter(atoms())));
        return v;
    }
};

void apply(Tracker& t, const TrackerEdit& op) {
    t.checkout(op.deps, false);
    if (op.is_insert) {
        t.insert(op.id, op.pos, op.chunk);
    } else {
        t.delete_(op.id.id(), op.target, op.pos, op.len, op.reversed);
    }
}

struct Peer {
    PeerID id = 0;
    Tracker tracker;
    VersionVector vv;
    std::vector<std::size_t> known; // indexes into the op list
    Lamport next_lamport = 0;
};

bool ready(const TrackerEdit& op, const VersionVector& vv) {
    return vv.includes_vv(op.deps) && vv.get_or_zero(op.id.peer) == op.id.counter;
}

// Delivers `todo` to the peer in a random order that respects causality.
void deliver(Peer& peer, std::vector<std::size_t> todo, const std::vector<TrackerEdit>& ops,
             std::mt19937& rng) {
    while (!todo.empty()) {
        std::vector<std::size_t> candidates;
        for (std::size_t i = 0; i < todo.size(); ++i) {
            if (ready(ops[todo[i]], peer.vv)) {
                candidates.push_back(i);
            }
        }
        ASSERT_FALSE(candidates.empty());
        const std::size_t pick = candidates[rng() % candidates.size()];
        const TrackerEdit& op = ops[todo[pick]];
        apply(peer.tracker, op);
        peer.vv.extend_to_include_end_id(op.id.peer, Counter(op.id.counter + Counter(op.atoms())));
        peer.next_lamport = std::max(peer.next_lamport, Lamport(op.id.lamport + op.atoms()));
        peer.known.push_back(todo[pick]);
        todo.erase(todo.begin() + std::ptrdiff_t(pick));
    }
}

void sync(Peer& from, Peer& to, const std::vector<TrackerEdit>& ops, std::mt19937& rng) {
    std::vector<std::size_t> todo;
    for (const std::size_t i : from.known) {
        if (std::find(to.known.begin(), to.known.end(), i) == to.known.end()) {
            todo.push_back(i);
        }
    }
    deliver(to, todo, ops, rng);
}

// One local edit of `peer`, checked against its string model.
void local_edit(Peer& peer, std::vector<TrackerEdit>& ops, ContentStore& store, const std::string& base,
                std::mt19937& rng) {
    peer.tracker.checkout(peer.vv, false);
    const std::vector<Atom> atoms = visible_atoms(peer.tracker, store, base);
    std::string model = text_of(atoms);
    TrackerEdit op;
    op.id = IdFull(peer.id, peer.vv.get_or_zero(peer.id), peer.next_lamport);
    op.deps = peer.vv;
    if (atoms.empty() || rng() % 3 != 0) {
        std::string text;
        const int n = 1 + int(rng() % 4);
        for (int i = 0; i < n; ++i) {
            text += char('a' + rng() % 26);
        }
        op.pos = std::uint32_t(rng() % (atoms.size() + 1));
        op.chunk = store.add(text);
        model.insert(op.pos, text);
    } else {
        op.is_insert = false;
        op.pos = std::uint32_t(rng() % atoms.size());
        // Atom pos + i has target id target + i: a deleted range has
        // consecutive ids.
        const std::uint32_t want = 1 + std::uint32_t(rng() % 4);
        op.len = 1;
        while (op.len < want && op.pos + op.len < atoms.size() &&
               atoms[op.pos + op.len].id == atoms[op.pos].id.inc(Counter(op.len))) {
            ++op.len;
        }
        op.target = atoms[op.pos].id;
        op.reversed = rng() % 2 == 0;
        model.erase(op.pos, op.len);
    }
    ops.push_back(op);
    apply(peer.tracker, op);
    peer.vv = op.after();
    peer.next_lamport = op.id.lamport + op.atoms();
    peer.known.push_back(ops.size() - 1);
    peer.tracker.checkout(peer.vv, false);
    ASSERT_EQ(text_of(visible_atoms(peer.tracker, store, base)), model);
}

TEST(TrackerConvergence, RandomPeersConvergeAndDiffsReplay) {
    bool saw_placeholder_insert = false; // a diff that brings back base text
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed=" + std::to_string(seed));
        std::mt19937 rng(seed);
        ContentStore store;
        std::vector<TrackerEdit> ops;
        // Even seeds start from a text that predates tracking.
        std::string base;
        if (seed % 2 == 0) {
            for (int i = 0; i < 20; ++i) {
                base += char('A' + rng() % 26);
            }
        }
        const int peer_count = 2 + int(seed % 3);
        std::vector<Peer> peers(static_cast<std::size_t>(peer_count));
        for (int i = 0; i < peer_count; ++i) {
            // Peer ids far apart, some above 2^63, to exercise unsigned order.
            peers[std::size_t(i)].id = PeerID(i + 1) * 0x3000000000000001ull;
            peers[std::size_t(i)].tracker.checkout({}, false);
        }
        for (int step = 0; step < 60; ++step) {
            Peer& p = peers[rng() % peers.size()];
            if (rng() % 4 == 0) {
                Peer& q = peers[rng() % peers.size()];
                if (&p != &q) {
                    sync(p, q, ops, rng);
                }
            } else {
                local_edit(p, ops, store, base, rng);
            }
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
        // Everyone learns everything, in its own order.
        for (auto& p : peers) {
            for (auto& q : peers) {
                if (&p != &q) {
                    sync(q, p, ops, rng);
                }
            }
        }
        for (auto& p : peers) {
            for (auto& q : peers) {
                sync(q, p, ops, rng);
            }
        }
        std::string expected;
        for (std::size_t i = 0; i < peers.size(); ++i) {
            peers[i].tracker.checkout(peers[i].vv, false);
            peers[i].tracker.check();
            const std::string got = text_of(visible_atoms(peers[i].tracker, store, base));
            if (i == 0) {
                expected = got;
            } else {
                ASSERT_EQ(got, expected) << "peer " << i;
            }
        }

        // A fresh tracker fed every op in another causal order agrees, and
        // its diffs between random causally closed versions replay.
        Peer fresh;
        fresh.tracker.checkout({}, false);
        std::vector<std::size_t> all(ops.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i] = i;
        }
        deliver(fresh, all, ops, rng);
        fresh.tracker.checkout(fresh.vv, false);
        ASSERT_EQ(text_of(visible_atoms(fresh.tracker, store, base)), expected);
        const auto random_version = [&] {
            VersionVector v;
            const int k = int(rng() % 3);
            for (int i = 0; i < k; ++i) {
                v.merge(ops[rng() % ops.size()].after());
            }
            return v;
        };
        for (int round = 0; round < 12; ++round) {
            const VersionVector a = random_version();
            const VersionVector b = rng() % 5 == 0 ? a : random_version();
            fresh.tracker.checkout(a, false);
            const std::vector<Atom> from = visible_atoms(fresh.tracker, store, base);
            fresh.tracker.checkout(b, false);
            const std::vector<Atom> to = visible_atoms(fresh.tracker, store, base);
            const auto d = fresh.tracker.diff(a, b).collect();
            ASSERT_EQ(apply_diff(from, d, store, base), to) << "round " << round;
            for (const auto& item : d) {
                saw_placeholder_insert =
                    saw_placeholder_insert ||
                    (item.kind == CrdtRopeDelta::Kind::Insert && item.chunk.is_unknown());
            }
            if (!d.empty()) {
                ASSERT_NE(d.back().kind, CrdtRopeDelta::Kind::Retain);
            }
            if (a == b) {
                ASSERT_TRUE(d.empty());
            }
        }
        fresh.tracker.check();
    }
    EXPECT_TRUE(saw_placeholder_insert);
}

// Three peers make two concurrent edits each on a shared text; every
// causal delivery order gives one result.
TEST(TrackerConvergence, EveryDeliveryOrderGivesOneText) {
    ContentStore store;
    std::vector<TrackerEdit> ops;
    TrackerEdit base;
    base.id = IdFull(9, 0, 0);
    base.pos = 0;
    base.chunk = store.add("hello");
    ops.push_back(base);
    const VersionVector after_base = base.after();
    const struct {
        PeerID peer;
        bool second_is_delete;
    } authors[] = {{1, false}, {2, true}, {3, false}};
    for (const auto& a : authors) {
        TrackerEdit first;
        first.id = IdFull(a.peer, 0, 5);
        first.deps = after_base;
        first.pos = 2;
        first.chunk = store.add(std::string(1, char('A' + a.peer)) + "x");
        ops.push_back(first);
        TrackerEdit second;
        second.id = IdFull(a.peer, 2, 7);
        second.deps = first.after();
        if (a.second_is_delete) {
            second.is_insert = false;
            second.pos = 1;
            second.len = 3; // e, the new two atoms
            second.target = ID(9, 1);
            second.reversed = true;
        } else {
            second.pos = 3;
            second.chunk = store.add("y");
        }
        ops.push_back(second);
    }
    // Orders of the six concurrent ops that keep each author's two in order.
    std::vector<std::size_t> order = {1, 2, 3, 4, 5, 6};
    std::string expected;
    int orders = 0;
    do {
        bool causal = true;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto f = std::find(order.begin(), order.end(), 1 + 2 * k);
            const auto s = std::find(order.begin(), order.end(), 2 + 2 * k);
            causal = causal && f < s;
        }
        if (!causal) {
            continue;
        }
        ++orders;
        Tracker t;
        t.checkout({}, false);
        apply(t, ops[0]);
        VersionVector all = after_base;
        for (const std::size_t i : order) {
            apply(t, ops[i]);
            all.merge(ops[i].after());
        }
        t.checkout(all, false);
        t.check();
        const std::string got = text_of(visible_atoms(t, store));
        if (expected.empty()) {
            expected = got;
        }
        ASSERT_EQ(got, expected);
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 90);
    EXPECT_EQ(expected, "hByxDyxllo");
}

} // namespace
} // namespace kivo::tracker_convergence
