#include "kivo-internal/diff_calc/richtext_diff_calc.h"

#include "kivo-common/internal_error.h"

#include <algorithm>
#include <limits>

namespace kivo {

namespace {

const InnerListOp& text_op_content(const Op& op) {
    const InnerListOp* list = op.content.as_list();
    if (list == nullptr) {
        panic_unreachable("a text calculator got an operation that is not a text operation");
    }
    return *list;
}

StyleOp style_of(const InnerListOp::StyleStart& s, PeerID peer, Counter counter, Lamport lamport) {
    return StyleOp{lamport, peer, counter, s.key, s.value, TextStyleInfo::from_byte(s.info)};
}

// The style start that a style end at (peer, counter) closes, read from the
// change store, with the end position it gives; its Lamport is one below the
// end's.
std::pair<StyleOp, std::uint32_t> stored_style_start(const OpLog& oplog, PeerID peer, Counter end_counter,
                                                     Lamport end_lamport) {
    const Counter counter =
        end_counter == std::numeric_limits<Counter>::min() ? end_counter : Counter(end_counter - 1);
    const std::optional<Op> op = oplog.get_op_at(ID(peer, counter));
    if (!op) {
        panic_missing("change of the style start " + ID(peer, counter).to_string());
    }
    const auto* start = std::get_if<InnerListOp::StyleStart>(&text_op_content(*op).v);
    if (start == nullptr) {
        panic("the operation before the style end " + ID(peer, end_counter).to_string() +
              " is not a style start");
    }
    return {style_of(*start, peer, counter, Lamport(end_lamport - 1)), start->end};
}

} // namespace

void RichtextDiffCalculator::start_tracking(const OpLog& /*oplog*/, const VersionVector& vv,
                                            DiffCalcMode mode) {
    if (mode == DiffCalcMode::Linear) {
        state_ = Linear{};
        return;
    }
    auto* t = std::get_if<Tracking>(&state_);
    if (t == nullptr) {
        panic("a text calculator in the linear state was started in another mode");
    }
    if (!tracker_covers(t->tracker, t->start_vv, vv)) {
        t->tracker = Tracker::new_with_placeholder();
        t->styles.clear();
        t->start_vv = vv;
    }
    t->tracker.checkout(vv, false);
}

void RichtextDiffCalculator::apply_change(const OpLog& oplog, const RichOp& op, const VersionVector* vv) {
    if (auto* t = std::get_if<Tracking>(&state_)) {
        apply_tracking(*t, oplog, op, vv);
    } else {
        apply_linear(std::get<Linear>(state_), oplog, op);
    }
}

void RichtextDiffCalculator::apply_tracking(Tracking& t, const OpLog& oplog, const RichOp& rich,
                                            const VersionVector* vv) {
    if (vv != nullptr) {
        t.tracker.checkout(*vv, false);
    }
    const Op op = rich_op_slice(rich);
    const IdFull id = rich_op_first_id(rich);
    const InnerListOp& content = text_op_content(op);
    if (const auto* ins = std::get_if<InnerListOp::InsertText>(&content.v)) {
        t.tracker.insert(id, ins->pos,
                         RichtextChunk::new_text(ins->unicode_start, ins->unicode_start + ins->unicode_len));
    } else if (const auto* del = std::get_if<InnerListOp::Delete>(&content.v)) {
        const DeleteSpan& span = del->span.span;
        t.tracker.delete_(id.id(), del->span.id_start, std::uint32_t(span.start()),
                          std::uint32_t(span.atom_len()), span.signed_len < 0);
    } else if (const auto* start = std::get_if<InnerListOp::StyleStart>(&content.v)) {
        const auto index = std::uint32_t(t.styles.size());
        t.styles.push_back(StyleEntry{style_of(*start, id.peer, id.counter, id.lamport), start->end});
        t.tracker.insert(id, start->start, RichtextChunk{RichtextChunk::START_STYLE_ANCHOR, index});
    } else if (std::holds_alternative<InnerListOp::StyleEnd>(content.v)) {
        std::optional<std::uint32_t> index;
        for (std::size_t i = t.styles.size(); i-- > 0;) {
            const StyleOp& s = t.styles[i].style;
            if (s.peer == id.peer && std::int64_t(s.cnt) == std::int64_t(id.counter) - 1) {
                index = std::uint32_t(i);
                break;
            }
        }
        if (!index) {
            auto [style, end] = stored_style_start(oplog, id.peer, id.counter, id.lamport);
            index = std::uint32_t(t.styles.size());
            t.styles.push_back(StyleEntry{std::move(style), end});
        }
        t.tracker.insert(id, t.styles[*index].end + 1,
                         RichtextChunk{RichtextChunk::END_STYLE_ANCHOR, *index});
    } else {
        panic_unreachable("a text calculator got a list operation a text cannot hold");
    }
}

void RichtextDiffCalculator::apply_linear(Linear& l, const OpLog& oplog, const RichOp& rich) {
    const Op op = rich_op_slice(rich);
    const IdFull id = rich_op_first_id(rich);
    const InnerListOp& content = text_op_content(op);
    if (const auto* ins = std::get_if<InnerListOp::InsertText>(&content.v)) {
        const BytesSlice bytes = oplog.arena().text_slice_by_unicode_range(
            ins->unicode_start, ins->unicode_start + ins->unicode_len);
        l.delta.insert_value(ins->pos, RichtextStateChunk::new_text(bytes, id));
    } else if (const auto* del = std::get_if<InnerListOp::Delete>(&content.v)) {
        const DeleteSpan& span = del->span.span;
        l.delta.delete_range(std::uint64_t(span.start()), span.atom_len());
    } else if (const auto* start = std::get_if<InnerListOp::StyleStart>(&content.v)) {
        auto style = std::make_shared<const StyleOp>(style_of(*start, id.peer, id.counter, id.lamport));
        l.last_style_start = std::make_pair(style, start->end);
        l.delta.insert_value(start->start,
                             RichtextStateChunk::new_style(std::move(style), AnchorType::Start));
    } else if (std::holds_alternative<InnerListOp::StyleEnd>(content.v)) {
        std::optional<std::pair<SharedStyleOp, std::uint32_t>> last =
            std::exchange(l.last_style_start, std::nullopt);
        if (!last) {
            auto [style, end] = stored_style_start(oplog, id.peer, id.counter, id.lamport);
            last = std::make_pair(std::make_shared<const StyleOp>(std::move(style)), end);
        }
        const StyleOp& style = *last->first;
        if (style.peer != id.peer || std::int64_t(style.cnt) != std::int64_t(id.counter) - 1) {
            panic("the style end " + id.id().to_string() + " does not follow its style start " +
                  ID(style.peer, style.cnt).to_string());
        }
        l.delta.insert_value(std::uint64_t(last->second) + 1,
                             RichtextStateChunk::new_style(last->first, AnchorType::End));
    } else {
        panic_unreachable("a text calculator got a list operation a text cannot hold");
    }
}

void RichtextDiffCalculator::push_unknown_run(RichtextChunkDeltaRope& delta, const OpLog& oplog, PeerID peer,
                                              Counter counter, std::uint32_t len) const {
    if (peer == PEER_ID_MAX) {
        panic("an unknown text run of the placeholder peer " + std::to_string(peer) + " reached a diff");
    }
    const std::int64_t end = std::int64_t(counter) + len;
    const std::int64_t since = oplog.dag().shallow_since_vv().get_or_zero(peer);
    if (counter < since) {
        const Counter below_end = Counter(std::min(end, since));
        std::vector<std::pair<ID, RichtextStateChunk>> chunks;
        if (shallow_) {
            chunks = shallow_(oplog, idx_, IdSpan(peer, counter, below_end));
        }
        std::stable_sort(chunks.begin(), chunks.end(),
                         [](const auto& a, const auto& b) { return a.first.counter < b.first.counter; });
        for (auto& [id, chunk] : chunks) {
            delta.push_insert(std::move(chunk));
        }
    }
    const std::int64_t from = std::max<std::int64_t>(counter, since);
    if (from >= end) {
        return;
    }
    for (const Op& op : oplog.iter_ops(IdSpan(peer, Counter(from), Counter(end)))) {
        const auto lamport = oplog.get_lamport_at(ID(peer, op.counter));
        if (!lamport) {
            panic_missing("change of an unknown text run");
        }
        const IdFull id(peer, op.counter, *lamport);
        const InnerListOp& content = text_op_content(op);
        if (const auto* ins = std::get_if<InnerListOp::InsertText>(&content.v)) {
            const BytesSlice bytes = oplog.arena().text_slice_by_unicode_range(
                ins->unicode_start, ins->unicode_start + ins->unicode_len);
            delta.push_insert(RichtextStateChunk::new_text(bytes, id));
        } else if (const auto* start = std::get_if<InnerListOp::StyleStart>(&content.v)) {
            // Anchors that predate tracking come back with the text around
            // them, so a restored range keeps its style.
            delta.push_insert(RichtextStateChunk::new_style(
                std::make_shared<const StyleOp>(style_of(*start, peer, op.counter, *lamport)),
                AnchorType::Start));
        } else if (std::holds_alternative<InnerListOp::StyleEnd>(content.v)) {
            delta.push_insert(RichtextStateChunk::new_style(
                std::make_shared<const StyleOp>(stored_style_start(oplog, peer, op.counter, *lamport).first),
                AnchorType::End));
        } else {
            panic_unreachable("an unknown text run covers an operation that inserts nothing");
        }
    }
}

RichtextChunkDeltaRope RichtextDiffCalculator::tracking_delta(Tracking& t, const OpLog& oplog,
                                                              const VersionVector& from,
                                                              const VersionVector& to) {
    RichtextChunkDeltaRope delta;
    CrdtRopeDiff diff = t.tracker.diff(from, to);
    while (const std::optional<CrdtRopeDelta> item = diff.diff_step()) {
        switch (item->kind) {
        case CrdtRopeDelta::Kind::Retain:
            delta.push_retain(item->count);
            break;
        case CrdtRopeDelta::Kind::Delete:
            delta.push_delete(item->count);
            break;
        case CrdtRopeDelta::Kind::Insert: {
            const RichtextChunk& chunk = item->chunk;
            if (chunk.is_unknown()) {
                push_unknown_run(delta, oplog, item->id.peer, item->id.counter, chunk.len());
                break;
            }
            if (chunk.start == RichtextChunk::MOVE_ANCHOR) {
                panic_unreachable("a moved element in a text");
            }
            if (chunk.is_text()) {
                if (!item->lamport) {
                    panic("an insert of a text diff has no id: " + item->id.to_string());
                }
                const IdFull id(item->id.peer, item->id.counter, *item->lamport);
                delta.push_insert(RichtextStateChunk::new_text(
                    oplog.arena().text_slice_by_unicode_range(chunk.start, chunk.end), id));
                break;
            }
            const std::uint32_t index = chunk.end;
            if (index >= t.styles.size()) {
                panic("style anchor " + std::to_string(index) + " past the " +
                      std::to_string(t.styles.size()) + " styles of the text calculator");
            }
            const AnchorType type =
                chunk.start == RichtextChunk::START_STYLE_ANCHOR ? AnchorType::Start : AnchorType::End;
            delta.push_insert(
                RichtextStateChunk::new_style(std::make_shared<const StyleOp>(t.styles[index].style), type));
            break;
        }
        }
    }
    return delta;
}

std::pair<std::shared_ptr<const InternalDiff>, DiffCalcMode>
RichtextDiffCalculator::calculate_diff(const OpLog& oplog, const VersionVector& from, const VersionVector& to,
                                       const RegisterNewContainer& /*on_new_container*/) {
    if (auto* l = std::get_if<Linear>(&state_)) {
        auto diff = std::make_shared<RichtextInternalDiff>(std::move(l->delta));
        *l = Linear{};
        return {std::move(diff), DiffCalcMode::Linear};
    }
    auto diff =
        std::make_shared<RichtextInternalDiff>(tracking_delta(std::get<Tracking>(state_), oplog, from, to));
    return {std::move(diff), DiffCalcMode::Checkout};
}

void RichtextDiffCalculator::finish_this_round() {
    if (auto* l = std::get_if<Linear>(&state_)) {
        *l = Linear{};
    }
}

const Tracker& RichtextDiffCalculator::tracker() const {
    const auto* t = std::get_if<Tracking>(&state_);
    if (t == nullptr) {
        panic("the text calculator is in the linear state");
    }
    return t->tracker;
}

std::size_t RichtextDiffCalculator::style_count() const {
    const auto* t = std::get_if<Tracking>(&state_);
    if (t == nullptr) {
        panic("the text calculator is in the linear state");
    }
    return t->styles.size();
}

const VersionVector& RichtextDiffCalculator::start_vv() const {
    const auto* t = std::get_if<Tracking>(&state_);
    if (t == nullptr) {
        panic("the text calculator is in the linear state");
    }
    return t->start_vv;
}

std::unique_ptr<ContainerDiffCalculator> make_richtext_diff_calculator(ContainerIdx idx,
                                                                       ShallowTextResolver shallow) {
    return std::make_unique<RichtextDiffCalculator>(idx, std::move(shallow));
}

} // namespace kivo
