#include "seq_diff_test_support.h"

#include <map>

namespace kivo {
namespace {

using seq_diff_test::Atom;
using seq_diff_test::atoms_of;
using seq_diff_test::History;
using seq_diff_test::seq_calculator;
using seq_diff_test::text_of;
using seq_diff_test::Version;

VersionVector text_vv_union(const VersionVector& a, const VersionVector& b) {
    VersionVector out = a;
    for (const auto& [peer, c] : b) {
        if (c > out.get_or_zero(peer)) {
            out.insert(peer, c);
        }
    }
    return out;
}

// Applies the diff a -> b (computed by `calc`) to the replayed text at a
// and compares it, atoms and styled content, with the replayed text at b.
void expect_text_diff_reaches(History& h, DiffCalculator& calc, const Version& a, const Version& b) {
    state::RichtextState state = h.text_at(a);
    auto [results, mode] = calc.calc_diff_internal(h.oplog, a.vv, a.frontiers, b.vv, b.frontiers);
    if (auto d = History::diff_of(results, h.container)) {
        state.apply_diff(*d, h.ctx());
    }
    state::RichtextState expected = h.text_at(b);
    EXPECT_EQ(atoms_of(state), atoms_of(expected)) << "from " << a.vv << " to " << b.vv;
    EXPECT_EQ(state.get_delta(), expected.get_delta()) << "from " << a.vv << " to " << b.vv;
}

std::string bold_text(state::RichtextState& s) {
    std::string out;
    for (const TextDelta& d : s.get_delta()) {
        const auto& ins = std::get<TextDelta::Insert>(d.v);
        const bool bold = ins.attributes && ins.attributes->contains("bold");
        out += bold ? "[" + ins.insert + "]" : ins.insert;
    }
    return out;
}

struct RandomTextHistory {
    History h{ContainerType::Text};
    std::mt19937 rng;
    std::map<PeerID, Frontiers> heads;
    std::vector<Version> versions{Version{}};

    explicit RandomTextHistory(unsigned seed) : rng(seed) {}

    std::uint32_t pick(std::uint32_t n) { return std::uint32_t(rng() % n); }

    void step() {
        const PeerID peer = 1 + pick(3);
        Frontiers deps = heads[peer];
        const auto r = pick(4);
        if (r == 0) {
            const PeerID other = 1 + pick(3);
            deps = h.version_of_vv(text_vv_union(h.version_of(deps).vv, h.version_of(heads[other]).vv))
                       .frontiers;
        } else if (r == 1) {
            deps = h.oplog.frontiers();
        }
        std::vector<Atom> model = atoms_of(h.text_at(h.version_of(deps)));
        Counter counter = h.next_counter(peer);
        std::vector<Op> ops;
        const auto n_ops = 1 + pick(2);
        for (std::uint32_t i = 0; i < n_ops; ++i) {
            const auto kind = model.empty() ? 0 : pick(5);
            if (kind <= 1) {
                const auto pos = pick(std::uint32_t(model.size() + 1));
                std::string text;
                for (std::uint32_t j = 0, k = 1 + pick(3); j < k; ++j) {
                    text += char('a' + pick(26));
                    model.insert(model.begin() + std::ptrdiff_t(pos + j),
                                 Atom{ID(peer, Counter(counter + Counter(j))), text.back()});
                }
                ops.push_back(h.text_insert(counter, pos, text));
                counter += Counter(text.size());
            } else if (kind <= 3) {
                // Deletions remove characters only; marks stay.
                std::vector<std::size_t> text_at;
                for (std::size_t k = 0; k < model.size(); ++k) {
                    if (model[k].ch != '<' && model[k].ch != '>') {
                        text_at.push_back(k);
                    }
                }
                if (text_at.empty()) {
                    continue;
                }
                const std::size_t pos = text_at[pick(std::uint32_t(text_at.size()))];
                std::size_t len = 1;
                while (len < 3 && pos + len < model.size() && model[pos + len].ch != '<' &&
                       model[pos + len].ch != '>' && model[pos + len].id == model[pos + len - 1].id.inc(1)) {
                    ++len;
                }
                len = 1 + pick(std::uint32_t(len));
                const ID first = model[pos].id;
                if (len > 1 && pick(2) == 0) {
                    ops.push_back(h.del(counter, first, std::int64_t(pos + len - 1), -std::int64_t(len)));
                } else {
                    ops.push_back(h.del(counter, first, std::int64_t(pos), std::int64_t(len)));
                }
                model.erase(model.begin() + std::ptrdiff_t(pos), model.begin() + std::ptrdiff_t(pos + len));
                counter += Counter(len);
            } else {
                const auto start = pick(std::uint32_t(model.size()));
                const auto end = start + 1 + pick(std::uint32_t(model.size() - start));
                const std::string key = pick(2) == 0 ? "bold" : "link";
                KivoValue value = key == "bold" ? KivoValue(true) : KivoValue(std::int64_t(pick(3)));
                for (Op& op : h.mark(counter, start, end, key, std::move(value))) {
                    ops.push_back(std::move(op));
                }
                model.insert(model.begin() + std::ptrdiff_t(end), Atom{ID(peer, Counter(counter + 1)), '>'});
                model.insert(model.begin() + std::ptrdiff_t(start), Atom{ID(peer, counter), '<'});
                counter += 2;
            }
        }
        if (ops.empty()) {
            return;
        }
        heads[peer] = h.commit(peer, deps, std::move(ops));
        const Version head = h.version_of(heads[peer]);
        versions.push_back(head);
        ASSERT_EQ(atoms_of(h.text_at(head)), model);
    }

    Version random_version() {
        if (pick(4) == 0) {
            const Version& a = versions[pick(std::uint32_t(versions.size()))];
            const Version& b = versions[pick(std::uint32_t(versions.size()))];
            return h.version_of_vv(text_vv_union(a.vv, b.vv));
        }
        return versions[pick(std::uint32_t(versions.size()))];
    }
};

TEST(RichtextDiffCalculator, RandomHistoriesDiffBetweenAnyTwoVersions) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        RandomTextHistory g(seed);
        for (int i = 0; i < 30; ++i) {
            g.step();
        }
        if (HasFatalFailure()) {
            return;
        }
        DiffCalculator persistent = seq_calculator(true);
        for (int i = 0; i < 40; ++i) {
            const Version a = g.random_version();
            const Version b = g.random_version();
            expect_text_diff_reaches(g.h, persistent, a, b);
            DiffCalculator once = seq_calculator(false);
            expect_text_diff_reaches(g.h, once, b, a);
        }
        for (const Version& v : g.versions) {
            expect_text_diff_reaches(g.h, persistent, v, g.h.latest());
            expect_text_diff_reaches(g.h, persistent, g.h.latest(), v);
        }
    }
}

TEST(RichtextDiffCalculator, ConcurrentInsertsAtOnePositionAndDeletesOfThem) {
    History h(ContainerType::Text);
    const Frontiers base = h.commit(1, Frontiers(), {h.text_insert(0, 0, "abc")});
    const Frontiers one = h.commit(1, base, {h.text_insert(3, 1, "XY")});
    const Frontiers two = h.commit(2, base, {h.text_insert(0, 1, "Z")});
    EXPECT_EQ(text_of(atoms_of(h.text_at(h.latest()))), "aXYZbc");
    // Peer 3 sees both and deletes "YZb"; peer 2 meanwhile deletes "a".
    const Frontiers seen = h.latest().frontiers;
    const Frontiers del =
        h.commit(3, seen, {h.del(0, ID(1, 4), 2, 1), h.del(1, ID(2, 0), 2, 1), h.del(2, ID(1, 1), 2, 1)});
    const Frontiers other = h.commit(2, two, {h.del(1, ID(1, 0), 0, 1)});
    EXPECT_EQ(text_of(atoms_of(h.text_at(h.latest()))), "Xc");
    const std::vector<std::pair<Frontiers, Frontiers>> pairs{{one, two},   {two, one},   {del, other},
                                                             {other, del}, {base, del},  {del, base},
                                                             {one, other}, {seen, other}};
    for (const auto& [a, b] : pairs) {
        DiffCalculator calc = seq_calculator(false);
        expect_text_diff_reaches(h, calc, h.version_of(a), h.version_of(b));
    }
}

TEST(RichtextDiffCalculator, StyleRangeCoversConcurrentInsertInside) {
    History h(ContainerType::Text);
    const Frontiers base = h.commit(1, Frontiers(), {h.text_insert(0, 0, "abcd")});
    // Peer 1 bolds "bc"; peer 2 inserts "Z" between b and c and "Q" after d.
    const Frontiers bold = h.commit(1, base, h.mark(4, 1, 3, "bold", KivoValue(true)));
    const Frontiers ins = h.commit(2, base, {h.text_insert(0, 2, "Z"), h.text_insert(1, 5, "Q")});
    state::RichtextState merged = h.text_at(h.latest());
    EXPECT_EQ(bold_text(merged), "a[bZc]dQ");
    for (const auto& [a, b] : std::vector<std::pair<Frontiers, Frontiers>>{{bold, ins},
                                                                           {ins, bold},
                                                                           {bold, h.latest().frontiers},
                                                                           {h.latest().frontiers, ins},
                                                                           {h.latest().frontiers, base}}) {
        DiffCalculator calc = seq_calculator(true);
        expect_text_diff_reaches(h, calc, h.version_of(a), h.version_of(b));
    }
}

TEST(RichtextDiffCalculator, LinearMarkPlacesItsAnchorsAroundTheRange) {
    History h(ContainerType::Text);
    const Frontiers base = h.commit(1, Frontiers(), {h.text_insert(0, 0, "abcdef")});
    h.commit(1, base, h.mark(6, 2, 5, "bold", KivoValue(true)));
    RichtextDiffCalculator calc(h.container);
    calc.start_tracking(h.oplog, h.version_of(base).vv, DiffCalcMode::Linear);
    for (Op& op : h.mark(6, 2, 5, "bold", KivoValue(true))) {
        calc.apply_change(h.oplog, RichOp{op, 1, Lamport(op.counter), 0, 0, 1}, nullptr);
    }
    auto [diff, mode] = calc.calculate_diff(h.oplog, h.version_of(base).vv, h.oplog.vv(), {});
    EXPECT_EQ(mode, DiffCalcMode::Linear);
    const auto& d = dynamic_cast<const RichtextInternalDiff&>(*diff);
    // Retain 2, start anchor, retain 3, end anchor at 6.
    std::vector<std::pair<std::string, std::uint64_t>> items;
    d.delta.for_each([&](const RichtextChunkDeltaItem& item) {
        if (const auto* r = item.as_retain()) {
            items.emplace_back("retain", r->len);
        } else {
            const StyleAnchor* a = item.as_replace()->value.as_style();
            ASSERT_NE(a, nullptr);
            items.emplace_back(a->anchor_type == AnchorType::Start ? "start" : "end",
                               item.as_replace()->delete_);
        }
    });
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::uint64_t>>{
                         {"retain", 2}, {"start", 0}, {"retain", 3}, {"end", 0}}));
    // The state is reset for the next round.
    calc.finish_this_round();
    auto [empty, still_linear] = calc.calculate_diff(h.oplog, h.oplog.vv(), h.oplog.vv(), {});
    EXPECT_TRUE(empty->is_empty());
    EXPECT_EQ(still_linear, DiffCalcMode::Linear);
}

TEST(RichtextDiffCalculator, StyleEndWithoutItsStartIsMatchedFromTheStore) {
    History h(ContainerType::Text);
    const Frontiers base = h.commit(1, Frontiers(), {h.text_insert(0, 0, "abcdef")});
    h.commit(1, base, h.mark(6, 1, 4, "bold", KivoValue(true)));
    // The version that holds the style start but not its end.
    VersionVector half = h.oplog.vv();
    half.insert(1, 7);
    const Version mid = h.version_of_vv(half);
    state::RichtextState full = h.text_at(h.latest());
    EXPECT_EQ(bold_text(full), "a[bcd]ef");
    // Tracking (persistent calculators are always in checkout mode) and
    // linear (a once calculator on one chain).
    for (bool persist : {true, false}) {
        DiffCalculator calc = seq_calculator(persist);
        expect_text_diff_reaches(h, calc, mid, h.latest());
    }
    DiffCalculator back = seq_calculator(true);
    expect_text_diff_reaches(h, back, h.latest(), mid);
}

TEST(RichtextDiffCalculator, ReversedDeleteAtTheSameStartInBothStates) {
    History h(ContainerType::Text);
    const Frontiers base = h.commit(1, Frontiers(), {h.text_insert(0, 0, "abcdefg")});
    const Frontiers after = h.commit(1, base, {h.del(7, ID(1, 3), 5, -3)});
    EXPECT_EQ(text_of(atoms_of(h.text_at(h.version_of(after)))), "abcg");
    for (bool persist : {true, false}) {
        DiffCalculator calc = seq_calculator(persist);
        expect_text_diff_reaches(h, calc, h.version_of(base), h.version_of(after));
    }
}

TEST(RichtextDiffCalculator, OlderStartVersionReplacesTrackerAndStyles) {
    History h(ContainerType::Text);
    const Frontiers a = h.commit(1, Frontiers(), {h.text_insert(0, 0, "ab")});
    const Frontiers b = h.commit(1, a, h.mark(2, 0, 2, "bold", KivoValue(true)));
    RichtextDiffCalculator calc(h.container);
    const VersionVector va = h.version_of(a).vv;
    calc.start_tracking(h.oplog, va, DiffCalcMode::Checkout);
    for (Op& op : h.mark(2, 0, 2, "bold", KivoValue(true))) {
        const bool first = op.counter == 2;
        calc.apply_change(h.oplog, RichOp{op, 1, Lamport(op.counter), 0, 0, 1}, first ? &va : nullptr);
    }
    EXPECT_EQ(calc.style_count(), 1u);
    calc.start_tracking(h.oplog, h.version_of(b).vv, DiffCalcMode::Checkout);
    EXPECT_EQ(calc.style_count(), 1u);
    EXPECT_EQ(calc.start_vv(), va);
    calc.start_tracking(h.oplog, VersionVector{}, DiffCalcMode::Checkout);
    EXPECT_EQ(calc.style_count(), 0u);
    EXPECT_EQ(calc.start_vv(), VersionVector{});
    // A linear calculator cannot go back to tracking.
    calc.start_tracking(h.oplog, VersionVector{}, DiffCalcMode::Linear);
    EXPECT_TRUE(calc.is_linear());
    EXPECT_THROW(calc.start_tracking(h.oplog, VersionVector{}, DiffCalcMode::Checkout), InternalError);
}

} // namespace
} // namespace kivo
