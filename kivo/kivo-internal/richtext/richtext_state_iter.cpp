// Reading the rich-text rope out with its styles: chunk iteration, the
// rich-text value, styled deltas, entity-range pieces and the plain text.
#include "kivo-common/internal_error.h"
#include "kivo-internal/richtext/richtext_state.h"

#include <iostream>
#include <limits>

namespace kivo {

namespace {

// Attributes of a rich-text value: every key whose value is not null.
KivoMapValue::Map attributes_of(const StyleMeta& meta) {
    KivoMapValue::Map out;
    for (const auto& [key, item] : meta.styles) {
        if (!item.value.is_null()) {
            out.emplace(key, item.value);
        }
    }
    return out;
}

std::string_view chars_of(std::string_view text, std::uint64_t start, std::uint64_t end) {
    const std::size_t bs = *utf8::char_to_byte(text, start);
    const std::size_t be = *utf8::char_to_byte(text, end);
    return text.substr(bs, be - bs);
}

} // namespace

std::vector<StyledText> RichtextState::iter() const {
    std::vector<StyledText> out;
    std::vector<StyleRun> runs;
    if (style_ranges_) {
        runs = style_ranges_->iter();
    } else {
        runs.push_back(
            StyleRun{0, std::uint64_t(std::numeric_limits<std::int64_t>::max()), &Styles::empty_styles()});
    }
    std::size_t next_run = 0;
    std::optional<StyleRun> current;
    StyleMeta current_meta;
    const auto advance = [&] {
        if (next_run < runs.size()) {
            current = runs[next_run++];
            current_meta = current->styles->to_style_meta();
        } else {
            current.reset();
        }
    };
    advance();
    std::uint64_t pos = 0;
    tree_.for_each([&](const RichtextStateChunk& elem) {
        const TextChunk* text = elem.as_text();
        if (text == nullptr) {
            pos += 1;
            return;
        }
        while (current && pos >= current->end) {
            advance();
        }
        StyleMeta meta;
        if (current && pos >= current->start && pos < current->end) {
            meta = current_meta;
        }
        out.push_back(StyledText{StringSlice(text->text), std::move(meta)});
        pos += std::uint64_t(text->unicode_len);
    });
    return out;
}

KivoValue RichtextState::get_richtext_value() const {
    std::vector<KivoValue> list;
    std::optional<KivoMapValue::Map> previous;
    std::string pending;
    const auto flush = [&] {
        if (!previous) {
            return;
        }
        KivoMapValue::Map entry;
        entry.emplace("insert", KivoValue(std::move(pending)));
        if (!previous->empty()) {
            entry.emplace("attributes", KivoValue(*previous));
        }
        list.emplace_back(KivoValue(std::move(entry)));
        pending.clear();
    };
    for (const StyledText& item : iter()) {
        KivoMapValue::Map attrs = attributes_of(item.meta);
        if (previous && *previous == attrs) {
            pending.append(item.text.as_str());
            continue;
        }
        flush();
        previous = std::move(attrs);
        pending = std::string(item.text.as_str());
    }
    flush();
    return KivoValue(std::move(list));
}

std::expected<std::vector<RichtextDeltaItem>, KivoError>
RichtextState::delta_of_range(std::uint64_t start, std::uint64_t end, PosType unit) const {
    if (end < start) {
        return std::unexpected(
            KivoError(KivoError::EndIndexLessThanStartIndex{std::size_t(start), std::size_t(end)}));
    }
    std::vector<RichtextDeltaItem> out;
    if (start == end) {
        return out;
    }
    const std::uint64_t total = len(unit);
    if (start > total) {
        return std::unexpected(KivoError(KivoError::OutOfBound{std::size_t(start), std::size_t(total), ""}));
    }
    if (end > total) {
        return std::unexpected(KivoError(KivoError::OutOfBound{std::size_t(end), std::size_t(total), ""}));
    }
    const btree::Cursor from = query_by(unit, start)->cursor;
    const btree::Cursor to = query_by(unit, end)->cursor;
    const std::uint64_t s = cursor_to_index(from, PosType::Entity);
    const std::uint64_t e = cursor_to_index(to, PosType::Entity);
    std::vector<StyleRun> runs;
    if (style_ranges_) {
        runs = style_ranges_->iter_styles_in_range(s, e);
    }
    if (runs.empty()) {
        runs.push_back(StyleRun{s, std::max(e, s + 1), &Styles::empty_styles()});
    }
    std::vector<StyleMeta> metas;
    metas.reserve(runs.size());
    for (const StyleRun& run : runs) {
        metas.push_back(run.styles->to_style_meta());
    }
    std::size_t r = 0;
    std::uint64_t pos = s;
    for (std::optional<btree::LeafIndex> leaf = from.leaf; leaf; leaf = tree_.next_leaf(*leaf)) {
        const bool first = *leaf == from.leaf;
        const bool last = *leaf == to.leaf;
        const RichtextStateChunk& elem = tree_.get_elem(*leaf);
        if (const TextChunk* text = elem.as_text()) {
            std::uint64_t a = first ? from.offset : 0;
            const std::uint64_t b = last ? to.offset : std::uint64_t(text->unicode_len);
            while (a < b) {
                while (r + 1 < runs.size() && pos >= runs[r].end) {
                    ++r;
                }
                const std::uint64_t run_left = runs[r].end > pos ? runs[r].end - pos : b - a;
                const std::uint64_t n = std::min(b - a, run_left);
                const std::string_view piece = chars_of(text->as_str(), a, a + n);
                if (!out.empty() && out.back().meta == metas[r]) {
                    out.back().text.append(piece);
                } else {
                    out.push_back(RichtextDeltaItem{std::string(piece), metas[r]});
                }
                a += n;
                pos += n;
            }
        } else if (!(first && from.offset > 0)) {
            pos += 1;
        }
        if (last) {
            break;
        }
    }
    return out;
}

std::vector<EntityRangePiece> RichtextState::iter_entity_range(std::uint64_t start, std::uint64_t end) const {
    if (start >= end || end > len_entity()) {
        panic("entity range " + std::to_string(start) + ".." + std::to_string(end) +
              " is empty or past the text");
    }
    std::vector<EntityRangePiece> out;
    const btree::Cursor from = query_by(PosType::Entity, start)->cursor;
    const btree::Cursor to = query_by(PosType::Entity, end)->cursor;
    std::vector<StyleRun> runs;
    if (style_ranges_) {
        runs = style_ranges_->iter_styles_in_range(start, end);
    }
    if (runs.empty()) {
        runs.push_back(StyleRun{start, end, &Styles::empty_styles()});
    }
    std::size_t r = 0;
    std::uint64_t pos = start;
    for (std::optional<btree::LeafIndex> leaf = from.leaf; leaf; leaf = tree_.next_leaf(*leaf)) {
        const bool first = *leaf == from.leaf;
        const bool last = *leaf == to.leaf;
        const RichtextStateChunk& elem = tree_.get_elem(*leaf);
        std::uint64_t a = first ? from.offset : 0;
        const std::uint64_t b = last ? to.offset : elem.rle_len();
        while (a < b) {
            while (r + 1 < runs.size() && pos >= runs[r].end) {
                ++r;
            }
            const std::uint64_t run_left = runs[r].end > pos ? runs[r].end - pos : b - a;
            const std::uint64_t n = std::min(b - a, run_left);
            out.push_back(EntityRangePiece{&elem, a, a + n, runs[r].styles});
            a += n;
            pos += n;
        }
        if (last) {
            break;
        }
    }
    return out;
}

void RichtextState::for_each_chunk(const std::function<void(const RichtextStateChunk&)>& f) const {
    tree_.for_each([&](const RichtextStateChunk& elem) { f(elem); });
}

std::string RichtextState::to_string() const {
    std::string out;
    out.reserve(std::size_t(len_utf8()));
    tree_.for_each([&](const RichtextStateChunk& elem) {
        if (const TextChunk* text = elem.as_text()) {
            out.append(text->as_str());
        }
    });
    return out;
}

std::string RichtextState::debug_stats() const {
    const std::size_t rope_nodes = tree_.node_len() + tree_.leaf_len();
    const std::size_t style_nodes = style_ranges_ ? style_ranges_->node_count() : 0;
    return "rope_nodes: " + std::to_string(rope_nodes) + ", style_nodes: " + std::to_string(style_nodes) +
           ", text_len: " + std::to_string(len_utf8()) + "\n";
}

void RichtextState::print_debug_stats() const {
    std::cout << debug_stats();
}

} // namespace kivo
