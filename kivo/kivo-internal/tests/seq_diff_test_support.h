#pragma once

// Helpers of the list and text diff calculator tests: an op log with one
// sequence container that peers edit from chosen versions, the state of
// any version replayed into a fresh state, and a diff from one version to
// another applied to the state of the first.

#include "kivo-internal/diff_calc/diff_calc.h"
#include "kivo-internal/diff_calc/diff_calc_support.h"
#include "kivo-internal/diff_calc/list_diff_calc.h"
#include "kivo-internal/diff_calc/richtext_diff_calc.h"
#include "kivo-internal/state/list_state.h"
#include "kivo-internal/state/richtext_state.h"
#include "text_test_support.h"

#include "kivo-common/internal_error.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kivo::seq_diff_test {

struct Version {
    VersionVector vv;
    Frontiers frontiers;
};

inline std::unique_ptr<ContainerDiffCalculator> make_seq_calculator(ContainerIdx idx) {
    switch (calculator_kind_for(idx)) {
    case CalculatorKind::List:
        return make_list_diff_calculator(idx);
    case CalculatorKind::RichText:
        return make_richtext_diff_calculator(idx);
    default:
        panic("the sequence diff tests have no calculator for " + idx.to_string());
    }
}

inline DiffCalculator seq_calculator(bool persist) {
    return DiffCalculator(persist, make_seq_calculator);
}

// The atoms of a sequence by id; text atoms carry their character, anchors
// and list elements '#'.
struct Atom {
    ID id;
    char ch = '#';
    friend bool operator==(const Atom&, const Atom&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Atom& a) {
    return os << a.id.to_string() << ":" << a.ch;
}

struct History {
    OpLog oplog;
    ContainerIdx container;
    Timestamp clock = 0;

    explicit History(ContainerType kind)
        : container(oplog.arena().register_container(ContainerID::new_root("seq", kind))) {
        oplog.arena().set_parent(container, std::nullopt);
    }

    [[nodiscard]] bool is_text() const { return container.get_type() == ContainerType::Text; }
    [[nodiscard]] Counter next_counter(PeerID peer) const { return oplog.vv().get_or_zero(peer); }

    [[nodiscard]] Version version_of(const Frontiers& f) const {
        auto vv = oplog.dag().frontiers_to_vv(f);
        if (!vv) {
            panic("test frontiers the log does not know");
        }
        return Version{*vv, f};
    }
    [[nodiscard]] Version version_of_vv(const VersionVector& vv) const {
        return Version{vv, oplog.dag().vv_to_frontiers(vv)};
    }
    [[nodiscard]] Version latest() const { return Version{oplog.vv(), oplog.frontiers()}; }

    // Commits one change of `peer` on top of `deps`; returns its head.
    Frontiers commit(PeerID peer, const Frontiers& deps, std::vector<Op> ops) {
        Change c;
        c.id = ID(peer, next_counter(peer));
        c.lamport = oplog.dag().next_lamport_of_frontiers(deps);
        c.deps = deps;
        clock += 100'000; // far apart, so the store keeps changes apart
        c.timestamp = clock;
        Counter last = c.id.counter;
        for (Op& op : ops) {
            last = Counter(op.counter + Counter(op.atom_len()) - 1);
            c.ops.push(std::move(op));
        }
        oplog.insert_new_change(std::move(c), false);
        return Frontiers(ID(peer, last));
    }

    // ---- op builders; `counter` is the op's first counter ----
    Op list_insert(Counter counter, std::size_t pos, std::vector<KivoValue> values) {
        const auto [s, e] = oplog.arena().alloc_values(values);
        return Op{counter, container,
                  InnerContent{
                      InnerListOp{InnerListOp::Insert{SliceRange{std::uint32_t(s), std::uint32_t(e)}, pos}}}};
    }
    Op text_insert(Counter counter, std::uint32_t pos, const std::string& text) {
        auto [bytes, range] = oplog.arena().alloc_str_with_slice(text);
        return Op{counter, container,
                  InnerContent{InnerListOp{
                      InnerListOp::InsertText{bytes, range.first, range.second - range.first, pos}}}};
    }
    Op del(Counter counter, ID id_start, std::int64_t pos, std::int64_t signed_len) {
        return Op{counter, container,
                  InnerContent{InnerListOp{
                      InnerListOp::Delete{DeleteSpanWithId{id_start, DeleteSpan{pos, signed_len}}}}}};
    }
    // The two ops of a mark over [start, end), at counter and counter + 1.
    std::vector<Op> mark(Counter counter, std::uint32_t start, std::uint32_t end, const std::string& key,
                         KivoValue value) {
        const auto flag = TextStyleInfo::from_expand(ExpandType::After);
        return {Op{counter, container,
                   InnerContent{InnerListOp{InnerListOp::StyleStart{start, end, InternalString(key),
                                                                    std::move(value), flag.to_byte()}}}},
                Op{Counter(counter + 1), container, InnerContent{InnerListOp{InnerListOp::StyleEnd{}}}}};
    }

    [[nodiscard]] DiffApplyContext ctx() const {
        return DiffApplyContext{DocRef{&oplog.arena(), {}}, DiffMode::Checkout};
    }

    // The container's diff among a calculation's results (none when absent).
    static std::shared_ptr<const InternalDiff> diff_of(const std::vector<ContainerDiffResult>& results,
                                                       ContainerIdx idx) {
        for (const auto& r : results) {
            if (r.idx == idx) {
                return r.diff;
            }
        }
        return nullptr;
    }

    // ---- list states ----
    [[nodiscard]] ListState list_at(const Version& v) const {
        ListState s(container);
        auto calc = seq_calculator(false);
        auto [results, mode] =
            calc.calc_diff_internal(oplog, VersionVector{}, Frontiers(), v.vv, v.frontiers);
        if (auto d = diff_of(results, container)) {
            s.apply_diff(*d, ctx());
        }
        return s;
    }
    // ---- text states ----
    [[nodiscard]] state::RichtextState text_at(const Version& v) const {
        state::RichtextState s(container, text_test::default_style_config());
        auto calc = seq_calculator(false);
        auto [results, mode] =
            calc.calc_diff_internal(oplog, VersionVector{}, Frontiers(), v.vv, v.frontiers);
        if (auto d = diff_of(results, container)) {
            s.apply_diff(*d, ctx());
        }
        return s;
    }
};

inline std::vector<Atom> atoms_of(const ListState& s) {
    std::vector<Atom> out;
    for (const ListStateElem& e : s.iter_with_id()) {
        out.push_back(Atom{e.id.id(), '#'});
    }
    return out;
}

inline std::vector<Atom> atoms_of(const state::RichtextState& s) {
    std::vector<Atom> out;
    s.iter_chunks([&](const RichtextStateChunk& chunk) {
        if (const TextChunk* t = chunk.as_text()) {
            const std::string_view text = t->as_str();
            // The tests insert ASCII only: one byte per character.
            for (std::int32_t k = 0; k < t->unicode_len; ++k) {
                out.push_back(Atom{ID(t->id.peer, Counter(t->id.counter + k)), text[std::size_t(k)]});
            }
        } else {
            const StyleAnchor& a = *chunk.as_style();
            const Counter c = a.anchor_type == AnchorType::Start ? a.style->cnt : Counter(a.style->cnt + 1);
            out.push_back(Atom{ID(a.style->peer, c), a.anchor_type == AnchorType::Start ? '<' : '>'});
        }
    });
    return out;
}

inline std::string text_of(const std::vector<Atom>& atoms) {
    std::string out;
    for (const Atom& a : atoms) {
        out += a.ch;
    }
    return out;
}

} // namespace kivo::seq_diff_test
