#include "kivo-internal/state/richtext_state.h"

#include "kivo-common/internal_error.h"
#include "kivo-common/overloaded.h"

#include <iostream>
#include <set>

namespace kivo {

TextMeta text_meta_of(const StyleMeta& meta) {
    TextMeta out;
    for (const auto& [key, item] : meta.styles) {
        out.styles.emplace(key, item.value);
    }
    return out;
}

RichtextState richtext_from_loader(RichtextStateLoader&& loader) {
    RichtextState rope = RichtextState::from_chunks(std::move(loader.elements));
    for (const RichtextStyleRange& range : loader.style_ranges) {
        rope.add_style_to_range(range.start, range.end, range.style);
    }
    loader = RichtextStateLoader{};
    return rope;
}

namespace state {

namespace {

bool same_style(const SharedStyleOp& a, const SharedStyleOp& b) {
    return a == b || (a && b && a->same_style(*b));
}

// Start anchors seen while a diff is applied, by the style's id.
class StartAnchors {
public:
    struct Entry {
        SharedStyleOp style;
        std::uint64_t entity = 0;
        std::uint64_t event = 0;
    };
    void record(const SharedStyleOp& style, std::uint64_t entity, std::uint64_t event) {
        entries_[ID(style->peer, style->cnt)].push_back(Entry{style, entity, event});
    }
    std::optional<Entry> take(const SharedStyleOp& style) {
        auto it = entries_.find(ID(style->peer, style->cnt));
        if (it == entries_.end()) {
            return std::nullopt;
        }
        auto& list = it->second;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (same_style(list[i].style, style)) {
                Entry e = list[i];
                list.erase(list.begin() + std::ptrdiff_t(i));
                if (list.empty()) {
                    entries_.erase(it);
                }
                return e;
            }
        }
        return std::nullopt;
    }

private:
    std::unordered_map<ID, std::vector<Entry>> entries_;
};

// Scans the rope from its start for the start anchor of `style`: its
// entity and event index.
std::pair<std::uint64_t, std::uint64_t> scan_for_start(const kivo::RichtextState& rope,
                                                       const SharedStyleOp& style) {
    std::uint64_t entity = 0;
    std::uint64_t event = 0;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> found;
    rope.for_each_chunk([&](const RichtextStateChunk& chunk) {
        if (found) {
            return;
        }
        if (const StyleAnchor* a = chunk.as_style()) {
            if (a->anchor_type == AnchorType::Start && same_style(a->style, style)) {
                found = std::pair{entity, event};
                return;
            }
            entity += 1;
        } else {
            entity += std::uint64_t(chunk.unicode_len());
            event += std::uint64_t(chunk.unicode_len());
        }
    });
    if (!found) {
        panic("the start anchor of an applied style is missing");
    }
    return *found;
}

const RichtextInternalDiff& richtext_diff(const InternalDiff& diff) {
    const auto* d = dynamic_cast<const RichtextInternalDiff*>(&diff);
    if (d == nullptr) {
        panic_unreachable("a text state received a diff of another kind");
    }
    return *d;
}

} // namespace

RichtextState::RichtextState(ContainerIdx idx, SharedStyleConfig config, bool load,
                             std::vector<RichtextStateChunk> elements)
    : idx(idx), config(std::move(config)) {
    for (const RichtextStateChunk& c : elements) {
        entity_index_ += std::uint64_t(c.entity_len());
    }
    chunks = std::move(elements);
    if (load) {
        (void)rope();
    }
}

RichtextState RichtextState::from(RichtextStateLoader&& loader) {
    RichtextState out;
    out.chunks = std::move(loader.elements);
    out.style_ranges_ = std::move(loader.style_ranges);
    out.start_positions_ = std::move(loader.start_positions);
    out.entity_index_ = loader.entity_index;
    loader = RichtextStateLoader{};
    return out;
}

kivo::RichtextState& RichtextState::rope() {
    if (!loaded) {
        RichtextStateLoader taken{std::move(chunks), std::move(style_ranges_), std::move(start_positions_),
                                  entity_index_};
        chunks.clear();
        style_ranges_.clear();
        start_positions_.clear();
        entity_index_ = 0;
        rope_ = richtext_from_loader(std::move(taken));
        loaded = true;
    }
    return rope_;
}

std::expected<ApplyLocalOpReturn, KivoError> RichtextState::apply_local_op(const RawOp& raw, const Op& op) {
    ++version_id_;
    const InnerListOp* list = op.content.as_list();
    if (list == nullptr) {
        panic_unreachable("a text state received a non-list op");
    }
    kivo::RichtextState& r = rope();
    std::visit(Overloaded{
                   [&](const InnerListOp::InsertText& ins) {
                       (void)r.insert_text_at_entity(ins.pos, ins.slice,
                                                     IdFull(raw.id.peer, raw.id.counter, raw.lamport));
                   },
                   [&](const InnerListOp::Delete& del) {
                       const DeleteSpan& span = del.span.span;
                       const std::int64_t start =
                           span.signed_len > 0 ? span.pos : span.pos + span.signed_len + 1;
                       (void)r.drain_by_entity_index(std::uint64_t(start), span.atom_len());
                   },
                   [&](const InnerListOp::StyleStart& s) {
                       auto style = std::make_shared<const StyleOp>(
                           StyleOp{raw.lamport, raw.id.peer, raw.id.counter, s.key, s.value,
                                   TextStyleInfo::from_byte(s.info)});
                       r.mark_with_entity_index(s.start, s.end, style);
                   },
                   [&](const InnerListOp::StyleEnd&) {},
                   [&](const auto&) { panic_unreachable("a text state received a list op of another kind"); },
               },
               list->v);
    return ApplyLocalOpReturn{};
}

void RichtextState::apply_diff(const InternalDiff& diff, const DiffApplyContext&) {
    const RichtextInternalDiff& d = richtext_diff(diff);
    ++version_id_;
    kivo::RichtextState& r = rope();
    std::uint64_t entity = 0;
    StartAnchors starts;
    d.delta.for_each([&](const RichtextChunkDeltaItem& item) {
        if (const auto* ret = item.as_retain()) {
            entity += ret->len;
            return;
        }
        const auto& rep = *item.as_replace();
        if (rep.delete_ > 0) {
            (void)r.drain_by_entity_index(entity, rep.delete_);
        }
        const RichtextStateChunk& chunk = rep.value;
        if (chunk.as_text() != nullptr) {
            if (chunk.unicode_len() == 0) {
                return;
            }
            (void)r.insert_chunk_at_entity(entity, chunk);
        } else {
            const StyleAnchor& anchor = *chunk.as_style();
            auto [event, styles] = r.insert_chunk_at_entity(entity, chunk);
            if (anchor.anchor_type == AnchorType::Start) {
                starts.record(anchor.style, entity, event);
            } else {
                std::uint64_t start = 0;
                if (auto e = starts.take(anchor.style)) {
                    start = e->entity;
                } else {
                    start = scan_for_start(r, anchor.style).first;
                }
                r.add_style_to_range(start, entity + 1, anchor.style);
            }
        }
        entity += std::uint64_t(chunk.entity_len());
    });
}

Diff RichtextState::apply_diff_and_convert(const InternalDiff& diff, const DiffApplyContext&) {
    const RichtextInternalDiff& d = richtext_diff(diff);
    ++version_id_;
    kivo::RichtextState& r = rope();
    std::uint64_t entity = 0;
    TextDeltaRope out;         // A: the text changes, written up to event `written`
    std::uint64_t written = 0; // C
    TextDeltaRope style_delta; // S: the attribute changes, in walk order
    StartAnchors starts;
    d.delta.for_each([&](const RichtextChunkDeltaItem& item) {
        if (const auto* ret = item.as_retain()) {
            entity += ret->len;
            return;
        }
        const auto& rep = *item.as_replace();
        if (rep.delete_ > 0) {
            std::set<std::string> removed_keys;
            const EntityDrainSummary summary =
                r.drain_by_entity_index(entity, rep.delete_, [&](const RichtextStateChunk& chunk) {
                    if (const StyleAnchor* a = chunk.as_style(); a != nullptr && a->style) {
                        removed_keys.insert(a->style->key.to_string());
                    }
                });
            if (summary.event_start > written) {
                out.push_retain(summary.event_start - written);
                written = summary.event_start;
            }
            if (summary.style_changed && summary.changed_start < summary.changed_end) {
                // The text that lost a style (and the run before it) now
                // reports the removed keys as null.
                TextDeltaRope lost;
                lost.push_retain(summary.changed_event_start);
                for (const EntityRangePiece& piece :
                     r.iter_entity_range(summary.changed_start, summary.changed_end)) {
                    StyleMeta meta = piece.styles ? piece.styles->to_style_meta() : StyleMeta{};
                    for (const std::string& key : removed_keys) {
                        meta.styles.emplace(key, StyleMetaItem{0, 0, KivoValue()});
                    }
                    const auto [ev_start, ev_end] =
                        piece.chunk->entity_range_to_event_range(piece.start, piece.end);
                    lost.push_retain(ev_end - ev_start, text_meta_of(meta));
                }
                lost.chop();
                style_delta.compose(lost);
            }
            out.push_delete(summary.event_end - summary.event_start);
        }
        const RichtextStateChunk& chunk = rep.value;
        if (const TextChunk* text = chunk.as_text()) {
            if (text->unicode_len == 0) {
                return;
            }
            auto [event, styles] = r.insert_chunk_at_entity(entity, chunk);
            if (event > written) {
                out.push_retain(event - written);
            }
            out.push_insert(StringSlice(text->text), text_meta_of(styles.to_style_meta()));
            written = event + std::uint64_t(text->unicode_len);
        } else {
            const StyleAnchor& anchor = *chunk.as_style();
            auto [event, styles] = r.insert_chunk_at_entity(entity, chunk);
            if (event > written) {
                out.push_retain(event - written);
                written = event;
            }
            if (anchor.anchor_type == AnchorType::Start) {
                starts.record(anchor.style, entity, event);
            } else {
                ++version_id_;
                std::uint64_t start_entity = 0;
                std::uint64_t start_event = 0;
                if (auto e = starts.take(anchor.style)) {
                    start_entity = e->entity;
                    start_event = e->event;
                } else {
                    std::tie(start_entity, start_event) = scan_for_start(r, anchor.style);
                }
                TextDeltaRope styled;
                styled.push_retain(start_event);
                const std::vector<StylePiece> pieces =
                    r.add_style_to_range_with_pieces(start_entity, entity + 1, anchor.style);
                ContinuousIndexConverter conv(r);
                std::uint64_t at = start_event;
                for (const StylePiece& piece : pieces) {
                    const std::uint64_t ev_start = conv.convert_entity_index_to_event_index(piece.start);
                    const std::uint64_t ev_end = conv.convert_entity_index_to_event_index(piece.end);
                    if (ev_start > at) {
                        styled.push_retain(ev_start - at);
                    }
                    if (ev_end > ev_start) {
                        styled.push_retain(ev_end - ev_start, text_meta_of(piece.meta));
                    }
                    at = std::max(at, ev_end);
                }
                styled.chop();
                // Composed at once, in walk order: a style removed later in
                // the same diff must end as null, not as the value these
                // pieces saw while it was still there.
                style_delta.compose(styled);
            }
        }
        entity += std::uint64_t(chunk.entity_len());
    });
    out.compose(style_delta);
    return Diff{std::move(out)};
}

Diff RichtextState::to_diff(const DocRef&) {
    TextDeltaRope out;
    for (const StyledText& piece : rope().iter()) {
        out.push_insert(piece.text, text_meta_of(piece.meta));
    }
    return Diff{std::move(out)};
}

KivoValue RichtextState::get_value() {
    return KivoValue(KivoStringValue(rope().to_string()));
}

bool RichtextState::is_state_empty() const {
    if (!loaded) {
        return chunks.empty();
    }
    return rope_.len_entity() == 0;
}

RichtextState RichtextState::fork(const Configure& cfg) const {
    RichtextState out = *this;
    out.config = cfg.text_style_config;
    out.version_id_ = 0;
    return out;
}

// The index of the character or style anchor `id` names; an anchor counts
// one position when `count_anchors`, none otherwise.
std::optional<std::uint64_t> RichtextState::index_of_id(const ID& id, bool count_anchors) const {
    std::uint64_t index = 0;
    std::optional<std::uint64_t> found;
    iter_chunks([&](const RichtextStateChunk& chunk) {
        if (found) {
            return;
        }
        if (const TextChunk* t = chunk.as_text()) {
            if (t->id.peer == id.peer && id.counter >= t->id.counter &&
                id.counter < t->id.counter + t->unicode_len) {
                found = index + std::uint64_t(id.counter - t->id.counter);
                return;
            }
            index += std::uint64_t(t->unicode_len);
        } else {
            const StyleAnchor& a = *chunk.as_style();
            if (a.style && a.style->peer == id.peer && a.style->cnt == id.counter) {
                found = index;
                return;
            }
            index += count_anchors ? 1 : 0;
        }
    });
    return found;
}

std::optional<std::uint64_t> RichtextState::get_index_of_id(const ID& id) const {
    return index_of_id(id, true);
}

std::optional<std::uint64_t> RichtextState::get_text_index_of_id(const ID& id, bool) const {
    return index_of_id(id, false);
}

std::uint64_t RichtextState::index_to_event_index(std::uint64_t pos, PosType unit) {
    return rope().index_to_event_index(pos, unit);
}

std::uint64_t RichtextState::entity_index_to_event_index(std::uint64_t index) {
    if (index == 0) {
        return 0;
    }
    return rope().entity_index_to_event_index(index);
}

std::optional<char32_t> RichtextState::char_at_unicode(std::uint64_t index) {
    return rope().char_at_unicode(index);
}

std::expected<std::string, KivoError> RichtextState::slice_text_by_event(std::uint64_t start,
                                                                         std::uint64_t len) {
    return rope().slice_text_by_event(start, len);
}

std::expected<std::vector<RichtextDeltaItem>, KivoError>
RichtextState::delta_of_range(std::uint64_t start, std::uint64_t end, PosType unit) {
    return rope().delta_of_range(start, end, unit);
}

bool RichtextState::has_style_key_in_entity_range(std::uint64_t start, std::uint64_t end,
                                                  const InternalString& key) {
    kivo::RichtextState& r = rope();
    if (r.style_ranges() == nullptr) {
        return false;
    }
    return r.range_has_style_key(start, end, key);
}

std::pair<std::pair<std::uint64_t, std::uint64_t>, std::optional<Styles>>
RichtextState::get_entity_range_and_styles_at_range(std::uint64_t start, std::uint64_t end, PosType unit) {
    return rope().get_entity_range_and_text_styles_at_range(start, end, unit);
}

std::uint64_t RichtextState::len_event() {
    return rope().len_unicode();
}

std::vector<TextDelta> RichtextState::get_delta() {
    std::vector<TextDelta> out;
    for (const StyledText& piece : rope().iter()) {
        const TextMeta meta = text_meta_of(piece.meta);
        std::optional<KivoMapValue::Map> attrs;
        if (!meta.styles.empty()) {
            KivoMapValue::Map m;
            for (const auto& [k, v] : meta.styles) {
                m.emplace(k, v);
            }
            attrs = std::move(m);
        }
        if (!out.empty()) {
            if (auto* last = std::get_if<TextDelta::Insert>(&out.back().v);
                last != nullptr && last->attributes == attrs) {
                last->insert += piece.text.as_str();
                continue;
            }
        }
        out.push_back(TextDelta{TextDelta::Insert{std::string(piece.text.as_str()), std::move(attrs)}});
    }
    return out;
}

void RichtextState::iter_chunks(const std::function<void(const RichtextStateChunk&)>& f) const {
    if (!loaded) {
        for (const RichtextStateChunk& c : chunks) {
            f(c);
        }
        return;
    }
    rope_.for_each_chunk(f);
}

void RichtextState::print_debug_stats() const {
    if (loaded) {
        rope_.print_debug_stats();
    }
}

} // namespace state
} // namespace kivo
