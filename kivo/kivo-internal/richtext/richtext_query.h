#pragma once

// Position queries over the rich-text tree.
//
// A measure (QueryByLen) names the cache field a position is counted in and
// turns the part of the target that reaches a leaf into an offset in
// characters inside the chunk. Every query descends by the common rule of
// btree::find_child_by_len: a boundary belongs to the right-hand child, and
// a target at or past the end is never found.
//
//   IndexQuery<M>                       position in M -> cursor
//   IndexQueryWithEntityIndex<M>        ... and the entity index of the target
//   EntityIndexQueryWithEventIndex      entity index -> cursor and the
//                                       position in characters that events
//                                       report

#include "kivo-btree/len_finder.h"
#include "kivo-internal/richtext/richtext_tree_trait.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>

namespace kivo {

namespace richtext_query_detail {

// Characters that end at or before `units` units of `text`, where a
// character weighs `weight(lead byte)` units.
template <class Weight>
std::uint64_t chars_before(std::string_view text, std::uint64_t units, Weight&& weight) {
    std::uint64_t chars = 0;
    std::uint64_t used = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        used += weight(bytes);
        if (used > units) {
            break;
        }
        ++chars;
        i += bytes;
    }
    return chars;
}

inline std::uint64_t widen(std::int32_t len) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(len));
}

} // namespace richtext_query_detail

// Byte offsets into the UTF-8 text.
struct ByteQueryT {
    static std::uint64_t get_cache_len(const PosCache& c) { return richtext_query_detail::widen(c.bytes); }
    static btree::FindResult get_offset_and_found(std::uint64_t left, const RichtextStateChunk& e) {
        const auto* text = e.as_text();
        if (text == nullptr) {
            return {1, false};
        }
        return {
            richtext_query_detail::chars_before(text->text.as_str(), left, [](std::size_t b) { return b; }),
            true};
    }
};

// UTF-16 code units; a character above U+FFFF is two.
struct Utf16QueryT {
    static std::uint64_t get_cache_len(const PosCache& c) {
        return richtext_query_detail::widen(c.utf16_len);
    }
    static btree::FindResult get_offset_and_found(std::uint64_t left, const RichtextStateChunk& e) {
        const auto* text = e.as_text();
        if (text == nullptr) {
            return {1, false};
        }
        return {richtext_query_detail::chars_before(text->text.as_str(), left,
                                                    [](std::size_t b) { return b == 4 ? 2 : 1; }),
                true};
    }
};

// Unicode characters; anchors take no room.
struct UnicodeQueryT {
    static std::uint64_t get_cache_len(const PosCache& c) {
        return richtext_query_detail::widen(c.unicode_len);
    }
    static btree::FindResult get_offset_and_found(std::uint64_t left, const RichtextStateChunk& e) {
        if (e.as_text() == nullptr) {
            return {1, false};
        }
        return {left, left <= richtext_query_detail::widen(e.unicode_len())};
    }
};

// Entities: characters plus one per anchor.
struct EntityQueryT {
    static std::uint64_t get_cache_len(const PosCache& c) {
        return richtext_query_detail::widen(c.entity_len);
    }
    static btree::FindResult get_offset_and_found(std::uint64_t left, const RichtextStateChunk& e) {
        if (e.as_text() == nullptr) {
            return {left, left == 0};
        }
        return {left, left <= richtext_query_detail::widen(e.unicode_len())};
    }
};

template <class M>
concept QueryByLen = requires(const PosCache& c, std::uint64_t left, const RichtextStateChunk& e) {
    { M::get_cache_len(c) } -> std::same_as<std::uint64_t>;
    { M::get_offset_and_found(left, e) } -> std::same_as<btree::FindResult>;
};

template <QueryByLen M>
struct IndexQuery {
    using Arg = std::uint64_t;
    using Children = std::span<const btree::Child<RichtextTreeTrait>>;

    std::uint64_t left = 0;

    static IndexQuery init(const std::uint64_t& target) { return IndexQuery{target}; }
    btree::FindResult find_node(const std::uint64_t&, Children children) {
        return btree::find_child_by_len<RichtextTreeTrait>(
            left, children, [](const PosCache& c) { return M::get_cache_len(c); });
    }
    btree::FindResult find_in_element(const std::uint64_t&, const RichtextStateChunk& e) {
        return M::get_offset_and_found(left, e);
    }
};

// Also sums the entities of everything passed on the way. When the target
// lies past the end, the index is that of the last element's start plus
// the offset reached in it, measured the same way as `left`.
template <QueryByLen M>
struct IndexQueryWithEntityIndex {
    using Arg = std::uint64_t;
    using Children = std::span<const btree::Child<RichtextTreeTrait>>;

    std::uint64_t left = 0;
    std::uint64_t entity_index = 0;

    static IndexQueryWithEntityIndex init(const std::uint64_t& target) {
        return IndexQueryWithEntityIndex{target, 0};
    }
    btree::FindResult find_node(const std::uint64_t&, Children children) {
        const btree::FindResult r = btree::find_child_by_len<RichtextTreeTrait>(
            left, children, [](const PosCache& c) { return M::get_cache_len(c); });
        for (std::size_t i = 0; i < r.index; ++i) {
            entity_index += richtext_query_detail::widen(children[i].cache.entity_len);
        }
        return r;
    }
    btree::FindResult find_in_element(const std::uint64_t&, const RichtextStateChunk& e) {
        const btree::FindResult r = M::get_offset_and_found(left, e);
        entity_index += r.index;
        return r;
    }
};

struct EntityIndexQueryWithEventIndex {
    using Arg = std::uint64_t;
    using Children = std::span<const btree::Child<RichtextTreeTrait>>;

    std::uint64_t left = 0;
    std::uint64_t event_index = 0;

    static EntityIndexQueryWithEventIndex init(const std::uint64_t& target) {
        return EntityIndexQueryWithEventIndex{target, 0};
    }
    btree::FindResult find_node(const std::uint64_t&, Children children) {
        // Passed children are those before the chosen one; when all are
        // passed the rule chooses the last with both fields measured from
        // its start.
        const btree::FindResult r = btree::find_child_by_len<RichtextTreeTrait>(
            left, children, [](const PosCache& c) { return EntityQueryT::get_cache_len(c); });
        for (std::size_t i = 0; i < r.index; ++i) {
            event_index += richtext_query_detail::widen(children[i].cache.unicode_len);
        }
        return r;
    }
    btree::FindResult find_in_element(const std::uint64_t&, const RichtextStateChunk& e) {
        if (e.as_text() == nullptr) {
            return {left, left == 0};
        }
        const std::uint64_t len = richtext_query_detail::widen(e.unicode_len());
        event_index += std::min(left, len);
        return {left, left <= len};
    }
};

} // namespace kivo
