// Edits of the rich-text rope: where typed text lands among anchors,
// inserting text and anchors, marking and deleting.
#include "kivo-common/internal_error.h"
#include "kivo-internal/richtext/richtext_state.h"

namespace kivo {

void RichtextState::ensure_style_ranges() {
    if (!style_ranges_) {
        style_ranges_ = std::make_unique<StyleRangeMap>();
    }
}

TextInsertPos RichtextState::text_insert_position(std::uint64_t pos, PosType unit) {
    if (is_empty()) {
        return TextInsertPos{0, std::nullopt};
    }
    if (auto hit = lookup_cache(pos, unit)) {
        // A hit keeps the cache; its entity start is memoised like any unit.
        auto& slot = cache_->starts[std::size_t(PosType::Entity)];
        if (!slot) {
            slot = leaf_start(hit->leaf, PosType::Entity);
        }
        return TextInsertPos{*slot + hit->offset, *hit};
    }

    // L: the left end of the candidate positions, at offset 0 of an anchor.
    btree::LeafIndex l_leaf;
    std::uint64_t entity = 0;
    if (pos == 0) {
        l_leaf = *tree_.first_leaf();
        if (tree_.get_elem(l_leaf).as_text() != nullptr) {
            return TextInsertPos{0, btree::Cursor{l_leaf, 0}};
        }
    } else {
        std::optional<btree::QueryResult> q;
        std::uint64_t e = 0;
        switch (unit) {
        case PosType::Bytes: {
            auto [r, f] = tree_.query<IndexQueryWithEntityIndex<ByteQueryT>>(pos - 1);
            q = r;
            e = f.entity_index;
            break;
        }
        case PosType::Utf16: {
            auto [r, f] = tree_.query<IndexQueryWithEntityIndex<Utf16QueryT>>(pos - 1);
            q = r;
            e = f.entity_index;
            break;
        }
        case PosType::Unicode:
        case PosType::Event: {
            auto [r, f] = tree_.query<IndexQueryWithEntityIndex<UnicodeQueryT>>(pos - 1);
            q = r;
            e = f.entity_index;
            break;
        }
        case PosType::Entity: {
            auto [r, f] = tree_.query<IndexQueryWithEntityIndex<EntityQueryT>>(pos - 1);
            q = r;
            e = f.entity_index;
            break;
        }
        }
        const btree::LeafIndex leaf = q->cursor.leaf;
        const std::uint64_t k = q->cursor.offset;
        const RichtextStateChunk& elem = tree_.get_elem(leaf);
        if (k + 1 < elem.rle_len()) {
            return TextInsertPos{e + 1, btree::Cursor{leaf, k + 1}};
        }
        const auto next = tree_.next_leaf(leaf);
        if (!next) {
            return TextInsertPos{e + 1, btree::Cursor{leaf, elem.rle_len()}};
        }
        if (tree_.get_elem(*next).as_text() != nullptr) {
            return TextInsertPos{e + 1, btree::Cursor{*next, 0}};
        }
        l_leaf = *next;
        entity = e + 1;
    }

    // Scan the anchors from L up to the next text (R): stop before a start
    // anchor and before the end anchor of a style that expands after; pass
    // the end anchors of styles that do not.
    btree::LeafIndex leaf = l_leaf;
    while (true) {
        const RichtextStateChunk& elem = tree_.get_elem(leaf);
        if (const StyleAnchor* anchor = elem.as_style()) {
            if (anchor->anchor_type == AnchorType::Start) {
                return TextInsertPos{entity, btree::Cursor{leaf, 0}};
            }
            if (anchor->style && anchor->style->info.expand_after()) {
                return TextInsertPos{entity, btree::Cursor{leaf, 0}};
            }
            entity += 1;
        } else if (elem.unicode_len() > 0) {
            return TextInsertPos{entity, btree::Cursor{leaf, 0}};
        }
        const auto next = tree_.next_leaf(leaf);
        if (!next) {
            return TextInsertPos{entity, btree::Cursor{leaf, elem.rle_len()}};
        }
        leaf = *next;
    }
}

btree::Cursor RichtextState::insert_text_at_entity(std::uint64_t index, BytesSlice text, IdFull id) {
    auto made = RichtextStateChunk::try_new(std::move(text), id);
    if (!made) {
        panic("inserted text is not valid UTF-8 at byte " + std::to_string(made.error()));
    }
    RichtextStateChunk chunk = std::move(*made);
    if (index > len_entity()) {
        panic("text inserted at entity " + std::to_string(index) + " past the length " +
              std::to_string(len_entity()));
    }
    if (style_ranges_) {
        (void)style_ranges_->insert_len(index, chunk.rle_len());
    }
    btree::Cursor cursor;
    if (is_empty()) {
        cursor = tree_.push(std::move(chunk));
        cursor.offset = 0;
    } else {
        std::optional<btree::Cursor> at = lookup_cache(index, PosType::Entity);
        if (!at) {
            at = query_by(PosType::Entity, index)->cursor;
        }
        if (at->offset == 0) {
            if (auto prev = tree_.prev_leaf(at->leaf)) {
                at = btree::Cursor{*prev, tree_.get_elem(*prev).rle_len()};
            }
        }
        cursor = tree_.insert_by_cursor(*at, std::move(chunk)).first;
    }
    if (!cache_ || cache_->leaf != cursor.leaf) {
        cache_ = LeafPositionCache{cursor.leaf, {}};
    }
    cache_->starts[std::size_t(PosType::Entity)] = index - cursor.offset;
    return cursor;
}

std::pair<std::uint64_t, Styles> RichtextState::insert_chunk_at_entity(std::uint64_t index,
                                                                       RichtextStateChunk chunk) {
    cache_.reset();
    if (index > len_entity()) {
        panic("chunk inserted at entity " + std::to_string(index) + " past the length " +
              std::to_string(len_entity()));
    }
    const std::optional<EntityEventPos> at = query_entity_with_event_index(index);
    Styles styles;
    if (style_ranges_) {
        styles = style_ranges_->insert_len(index, chunk.rle_len());
    }
    if (!at) {
        (void)tree_.push(std::move(chunk));
        return {0, std::move(styles)};
    }
    (void)tree_.insert_by_cursor(at->cursor, std::move(chunk));
    return {at->event_index, std::move(styles)};
}

void RichtextState::mark_with_entity_index(std::uint64_t start, std::uint64_t end,
                                           const SharedStyleOp& style) {
    if (is_empty()) {
        panic("marking an empty text");
    }
    if (start > end || end > len_entity()) {
        panic("mark range " + std::to_string(start) + ".." + std::to_string(end) + " outside the text");
    }
    (void)insert_chunk_at_entity(end, RichtextStateChunk::new_style(style, AnchorType::End));
    (void)insert_chunk_at_entity(start, RichtextStateChunk::new_style(style, AnchorType::Start));
    ensure_style_ranges();
    style_ranges_->add_style(start, end + 2, style);
}

void RichtextState::add_style_to_range(std::uint64_t start, std::uint64_t end, const SharedStyleOp& style) {
    cache_.reset();
    ensure_style_ranges();
    style_ranges_->add_style(start, end, style);
}

std::vector<StylePiece> RichtextState::add_style_to_range_with_pieces(std::uint64_t start, std::uint64_t end,
                                                                      const SharedStyleOp& style) {
    cache_.reset();
    ensure_style_ranges();
    std::vector<StylePiece> pieces;
    std::uint64_t pos = start;
    style_ranges_->add_style(start, end, style, [&](const StyleRange& run, std::uint64_t len) {
        pieces.push_back(StylePiece{run.styles.to_style_meta(), pos, pos + len});
        pos += len;
    });
    if (start < end && pos != end) {
        panic("style pieces end at " + std::to_string(pos) + ", not at " + std::to_string(end));
    }
    return pieces;
}

EntityDrainSummary
RichtextState::drain_by_entity_index(std::uint64_t pos, std::uint64_t len,
                                     const std::function<void(const RichtextStateChunk&)>& visitor) {
    if (pos + len > len_entity()) {
        panic("deleting entities " + std::to_string(pos) + ".." + std::to_string(pos + len) +
              " past the length " + std::to_string(len_entity()));
    }
    cache_.reset();
    EntityDrainSummary summary;
    if (len == 0 || is_empty()) {
        summary.event_start = summary.event_end = entity_index_to_event_index(pos);
        return summary;
    }
    const EntityEventPos start = *query_entity_with_event_index(pos);
    summary.event_start = start.event_index;
    std::vector<RichtextStateChunk> removed;
    const RichtextStateChunk& here = tree_.get_elem(start.cursor.leaf);
    const std::uint64_t off = start.cursor.offset;
    const bool in_place = here.as_text() ? off + len <= std::uint64_t(here.unicode_len()) : off + len <= 1;
    if (in_place) {
        // Cut [off, off + len) out of the one leaf.
        RichtextStateChunk piece = here._slice(off, off + len);
        summary.event_end = summary.event_start + std::uint64_t(piece.event_len());
        (void)tree_.update_leaf(start.cursor.leaf, [&](RichtextStateChunk& e) {
            btree::NewElems<RichtextStateChunk> out;
            RichtextStateChunk right = e._slice(off + len, e.rle_len());
            e = e._slice(0, off);
            if (right.rle_len() > 0) {
                out.first = std::move(right);
            }
            return out;
        });
        removed.push_back(std::move(piece));
    } else {
        const EntityEventPos end = *query_entity_with_event_index(pos + len);
        summary.event_end = end.event_index;
        auto drain = tree_.drain(btree::QueryResult{start.cursor, start.found},
                                 btree::QueryResult{end.cursor, end.found});
        while (auto elem = drain.next()) {
            removed.push_back(std::move(*elem));
        }
    }

    std::optional<std::uint64_t> lowest;
    bool end_anchor_removed = false;
    std::uint64_t i = pos;
    for (const RichtextStateChunk& piece : removed) {
        if (const StyleAnchor* anchor = piece.as_style()) {
            if (anchor->anchor_type == AnchorType::End && style_ranges_ && anchor->style) {
                const std::uint64_t s = style_ranges_->remove_style_before(anchor->style, i);
                lowest = lowest ? std::min(*lowest, s) : s;
                end_anchor_removed = true;
            }
            i += 1;
        } else {
            i += piece.rle_len();
        }
        if (visitor) {
            visitor(piece);
        }
    }
    if (style_ranges_) {
        style_ranges_->delete_range(pos, pos + len);
    }
    if (end_anchor_removed && lowest && *lowest < pos) {
        summary.style_changed = true;
        summary.changed_start = *lowest;
        summary.changed_end = pos;
        summary.changed_event_start = entity_index_to_event_index(*lowest);
        summary.changed_event_end = entity_index_to_event_index(pos);
    }
    return summary;
}

bool RichtextState::range_has_style_key(std::uint64_t start, std::uint64_t end,
                                        const InternalString& key) const {
    return style_ranges_ && style_ranges_->has_key_in_range(start, end, key);
}

StyleMeta RichtextState::styles_for_insert(std::uint64_t index) const {
    if (!style_ranges_) {
        return StyleMeta{};
    }
    return style_ranges_->styles_at_insert_position(index);
}

std::pair<std::pair<std::uint64_t, std::uint64_t>, std::optional<Styles>>
RichtextState::get_entity_range_and_text_styles_at_range(std::uint64_t start, std::uint64_t end,
                                                         PosType unit) {
    if (is_empty()) {
        return {{0, 0}, std::nullopt};
    }
    const std::uint64_t s = text_insert_position(start, unit).entity_index;
    const std::uint64_t e = text_insert_position(end, unit).entity_index;
    std::optional<Styles> styles;
    if (style_ranges_ && style_ranges_->styled()) {
        if (const Styles* run = style_ranges_->uniform_styles_in_range(s, e)) {
            styles = *run;
        }
    }
    return {{s, e}, std::move(styles)};
}

} // namespace kivo
