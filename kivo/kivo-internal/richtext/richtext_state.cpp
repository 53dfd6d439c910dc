#include "kivo-internal/richtext/richtext_state.h"

#include "kivo-common/internal_error.h"

#include <iostream>
#include <sstream>

namespace kivo {

namespace {

std::uint64_t cache_field(const PosCache& c, PosType unit) {
    switch (unit) {
    case PosType::Bytes:
        return std::uint64_t(c.bytes);
    case PosType::Unicode:
    case PosType::Event:
        return std::uint64_t(c.unicode_len);
    case PosType::Utf16:
        return std::uint64_t(c.utf16_len);
    case PosType::Entity:
        return std::uint64_t(c.entity_len);
    }
    panic_unreachable();
}

std::size_t unit_slot(PosType unit) {
    return std::size_t(unit);
}

} // namespace

RichtextState::RichtextState(const RichtextState& other)
    : tree_(other.tree_),
      style_ranges_(other.style_ranges_ ? std::make_unique<StyleRangeMap>(*other.style_ranges_) : nullptr) {}

RichtextState& RichtextState::operator=(const RichtextState& other) {
    if (this != &other) {
        RichtextState copy(other);
        *this = std::move(copy);
    }
    return *this;
}

RichtextState RichtextState::from_chunks(std::vector<RichtextStateChunk> chunks) {
    std::vector<RichtextStateChunk> merged;
    merged.reserve(chunks.size());
    for (auto& chunk : chunks) {
        if (chunk.rle_len() == 0) {
            continue;
        }
        if (!merged.empty() && merged.back().can_merge(chunk)) {
            merged.back().merge_right(chunk);
        } else {
            merged.push_back(std::move(chunk));
        }
    }
    RichtextState rope;
    if (!merged.empty()) {
        rope.tree_ = RichtextTree::build_from_elements(std::move(merged));
    }
    return rope;
}

std::uint64_t RichtextState::len(PosType unit) const {
    return cache_field(tree_.root_cache(), unit);
}

std::uint64_t RichtextState::cursor_to_index(btree::Cursor cursor, PosType unit) const {
    std::uint64_t sum = 0;
    tree_.sum_caches_before_leaf(
        cursor, [&](const PosCache& c) { sum += cache_field(c, unit); },
        [&](const RichtextStateChunk& elem, std::uint64_t offset) {
            if (offset != 0) {
                sum += elem.entity_offset_to_unit(unit, offset);
            }
        });
    return sum;
}

std::optional<btree::QueryResult> RichtextState::query_by(PosType unit, std::uint64_t pos) const {
    switch (unit) {
    case PosType::Bytes:
        return tree_.query<IndexQuery<ByteQueryT>>(pos).first;
    case PosType::Utf16:
        return tree_.query<IndexQuery<Utf16QueryT>>(pos).first;
    case PosType::Unicode:
    case PosType::Event:
        return tree_.query<IndexQuery<UnicodeQueryT>>(pos).first;
    case PosType::Entity:
        return tree_.query<IndexQuery<EntityQueryT>>(pos).first;
    }
    panic_unreachable();
}

std::uint64_t RichtextState::index_to_event_index(std::uint64_t pos, PosType unit) const {
    if (is_empty()) {
        return 0;
    }
    if (unit == PosType::Event) {
        return pos;
    }
    const auto q = query_by(unit, pos);
    return q ? cursor_to_event_index(q->cursor) : 0;
}

std::uint64_t RichtextState::entity_index_to_event_index(std::uint64_t index) const {
    if (index == 0 || is_empty()) {
        return 0;
    }
    const auto q = query_by(PosType::Entity, index);
    return cursor_to_event_index(q->cursor);
}

std::optional<EntityEventPos> RichtextState::query_entity_with_event_index(std::uint64_t index) const {
    auto [result, q] = tree_.query<EntityIndexQueryWithEventIndex>(index);
    if (!result) {
        return std::nullopt;
    }
    return EntityEventPos{result->cursor, result->found, q.event_index};
}

std::optional<char32_t> RichtextState::char_at_unicode(std::uint64_t index) const {
    const auto q = query_by(PosType::Unicode, index);
    if (!q || !tree_.contains_leaf(q->cursor.leaf)) {
        return std::nullopt;
    }
    const TextChunk* text = tree_.get_elem(q->cursor.leaf).as_text();
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::string_view s = text->as_str();
    std::size_t i = 0;
    for (std::uint64_t k = 0; k < q->cursor.offset && i < s.size(); ++k) {
        i += utf8::char_len(static_cast<unsigned char>(s[i]));
    }
    if (i >= s.size()) {
        return std::nullopt;
    }
    const auto lead = static_cast<unsigned char>(s[i]);
    const std::size_t n = utf8::char_len(lead);
    char32_t cp = n == 1 ? lead : n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    return cp;
}

std::expected<std::string, KivoError> RichtextState::slice_text_by_event(std::uint64_t start,
                                                                         std::uint64_t len) const {
    if (is_empty() || len == 0) {
        return std::string();
    }
    const std::uint64_t total = len_unicode();
    if (start + len > total) {
        return std::unexpected(KivoError(
            KivoError::OutOfBound{std::size_t(start + len), std::size_t(total),
                                  std::string("Position: ") + __FILE__ + ":" + std::to_string(__LINE__)}));
    }
    const btree::Cursor from = query_by(PosType::Unicode, start)->cursor;
    const btree::Cursor to = query_by(PosType::Unicode, start + len)->cursor;
    std::string out;
    for (std::optional<btree::LeafIndex> leaf = from.leaf; leaf; leaf = tree_.next_leaf(*leaf)) {
        const bool first = *leaf == from.leaf;
        const bool last = *leaf == to.leaf;
        const RichtextStateChunk& elem = tree_.get_elem(*leaf);
        if (const TextChunk* text = elem.as_text()) {
            const std::uint64_t s = first ? from.offset : 0;
            const std::uint64_t e = last ? to.offset : std::uint64_t(text->unicode_len);
            if (last && e == 0) {
                break;
            }
            if (e > s) {
                const std::string_view str = text->as_str();
                const std::size_t bs = *utf8::char_to_byte(str, s);
                const std::size_t be = *utf8::char_to_byte(str, e);
                out.append(str.substr(bs, be - bs));
            }
        }
        if (last) {
            break;
        }
    }
    return out;
}

std::vector<TextEntityRange> RichtextState::text_entity_ranges(std::uint64_t pos, std::uint64_t len,
                                                               PosType unit) const {
    std::vector<TextEntityRange> out;
    if (len == 0 || is_empty() || pos + len > this->len(unit)) {
        return out;
    }
    const btree::Cursor from = query_by(unit, pos)->cursor;
    const btree::Cursor to = query_by(unit, pos + len)->cursor;
    std::uint64_t e = cursor_to_index(from, PosType::Entity);
    for (std::optional<btree::LeafIndex> leaf = from.leaf; leaf; leaf = tree_.next_leaf(*leaf)) {
        const bool first = *leaf == from.leaf;
        const bool last = *leaf == to.leaf;
        const RichtextStateChunk& elem = tree_.get_elem(*leaf);
        if (const TextChunk* text = elem.as_text()) {
            const std::uint64_t s = first ? from.offset : 0;
            const std::uint64_t end = last ? to.offset : std::uint64_t(text->unicode_len);
            if (end == 0) {
                break;
            }
            const std::uint64_t part = end > s ? end - s : 0;
            const std::int64_t counter =
                std::min<std::int64_t>(std::int64_t(text->id.counter) + std::int64_t(s), INT32_MAX);
            const ID id(text->id.peer, Counter(counter));
            if (part > 0) {
                if (!out.empty() && out.back().entity_end == e && out.back().id.peer == id.peer &&
                    std::int64_t(out.back().id.counter) + std::int64_t(out.back().event_len) == id.counter) {
                    out.back().entity_end += part;
                    out.back().event_len += part;
                } else {
                    out.push_back(TextEntityRange{id, e, e + part, part});
                }
            }
            e += part;
        } else if (!(first && from.offset > 0)) {
            e += 1;
        }
        if (last) {
            break;
        }
    }
    return out;
}

std::optional<ID> RichtextState::char_id_at(std::uint64_t pos, PosType unit) const {
    const auto ranges = text_entity_ranges(pos, 1, unit);
    if (ranges.empty()) {
        return std::nullopt;
    }
    return ranges.front().id;
}

std::optional<btree::Cursor> RichtextState::lookup_cache(std::uint64_t pos, PosType unit) {
    std::optional<LeafPositionCache> cache = std::move(cache_);
    cache_.reset();
    if (!cache) {
        return std::nullopt;
    }
    auto& slot = cache->starts[unit_slot(unit)];
    if (!slot) {
        if (!tree_.contains_leaf(cache->leaf)) {
            return std::nullopt;
        }
        slot = leaf_start(cache->leaf, unit);
    }
    const std::uint64_t start = *slot;
    if (pos < start) {
        return std::nullopt;
    }
    if (pos == start) {
        const btree::Cursor hit{cache->leaf, 0};
        cache_ = std::move(cache);
        return hit;
    }
    if (!tree_.contains_leaf(cache->leaf)) {
        return std::nullopt;
    }
    const RichtextStateChunk& elem = tree_.get_elem(cache->leaf);
    const std::uint64_t len = elem.len_in(unit);
    std::optional<std::uint64_t> offset;
    if (pos == start + len) {
        offset = elem.rle_len();
    } else if (pos < start + len) {
        offset = elem.unit_offset_to_entity(unit, pos - start);
    }
    if (!offset) {
        return std::nullopt;
    }
    const btree::Cursor hit{cache->leaf, *offset};
    cache_ = std::move(cache);
    return hit;
}

void RichtextState::check() const {
    tree_.check();
    if (style_ranges_) {
        style_ranges_->check();
    }
}

std::uint64_t ContinuousIndexConverter::convert_entity_index_to_event_index(std::uint64_t e) {
    const RichtextTree& tree = rope_->tree_;
    const auto event_at = [&](btree::LeafIndex leaf, std::uint64_t offset) {
        const std::uint64_t before = rope_->leaf_start(leaf, PosType::Event);
        const RichtextStateChunk& elem = tree.get_elem(leaf);
        return before + (offset == 0 ? 0 : elem.entity_offset_to_unit(PosType::Event, offset));
    };
    if (last_) {
        if (e == last_->entity_index) {
            return last_->event_index;
        }
        if (e < last_->entity_index) {
            panic("entity indexes given to the converter must not decrease");
        }
        const std::uint64_t off = e - last_->entity_index + last_->offset;
        if (off < last_->elem_len) {
            return event_at(last_->leaf, off);
        }
    }
    const auto q = rope_->query_by(PosType::Entity, e);
    if (!q) {
        panic("converting an entity index on an empty rope");
    }
    const std::uint64_t event = event_at(q->cursor.leaf, q->cursor.offset);
    last_ = Last{q->cursor.leaf, q->cursor.offset, e, event, tree.get_elem(q->cursor.leaf).rle_len()};
    return event;
}

std::ostream& operator<<(std::ostream& os, const RichtextState& s) {
    return os << s.to_string();
}

} // namespace kivo
