#pragma once

// The delta ropes of text and lists:
//   TextDeltaRope          StringSlice values counted in Unicode scalar
//                          values, TextMeta attributes (text events)
//   RichtextChunkDeltaRope one RichtextStateChunk per replacement, no
//                          attributes (internal rich-text diffs; a text chunk
//                          counts its characters, a style anchor 1)
//   ListDeltaRope          ArrayVec chunks of at most 8 ValueOrHandler,
//                          ListDeltaMeta attributes (list events)
// Always include this header for these instances: it holds the StringSlice
// value rules the rope relies on.

#include "kivo-delta/delta_rope.h"
#include "kivo-delta/list_delta_meta.h"
#include "kivo-internal/delta/text_meta.h"
#include "kivo-internal/richtext/richtext_state_chunk.h"
#include "kivo-internal/text_meta_compose.h"
#include "kivo-internal/utils/string_slice.h"
#include "kivo-internal/value_or_handler.h"

namespace kivo {

// Every entry of `other` replaces the entry of the same key.
inline void compose_attr(TextMeta& self, const TextMeta& other) {
    text_meta_compose(self, other);
}

} // namespace kivo

namespace kivo::delta_rope {

// Text values. Two slices merge when they lie back to back in one buffer;
// two owned strings when the first can hold both without growing (so a
// merge never reallocates); a slice and an owned string never. The default
// is an owned empty string with room for 32 bytes, so a deletion followed by
// short typing stays one item.
template <>
struct DeltaValueOps<StringSlice> {
    static constexpr std::size_t DEFAULT_CAPACITY = 32;

    static std::uint64_t len(const StringSlice& v) { return v.len_unicode(); }
    static StringSlice make_default() {
        StringSlice s;
        s.reserve(DEFAULT_CAPACITY);
        return s;
    }
    static bool can_merge(const StringSlice& a, const StringSlice& b) {
        const BytesSlice* sa = a.as_bytes_slice();
        const BytesSlice* sb = b.as_bytes_slice();
        if (sa != nullptr && sb != nullptr) {
            return sa->same_buffer(*sb) && sa->end() == sb->start();
        }
        if (sa == nullptr && sb == nullptr) {
            return a.capacity() >= a.len_bytes() + b.len_bytes();
        }
        return false;
    }
    static void merge_right(StringSlice& a, const StringSlice& b) {
        if (!a.value_extend(StringSlice(b))) {
            panic("text values merged that do not follow each other");
        }
    }
    static void merge_left(StringSlice& a, const StringSlice& b) {
        StringSlice joined = b;
        if (!joined.value_extend(std::move(a))) {
            panic("text values merged that do not follow each other");
        }
        a = std::move(joined);
    }
    static StringSlice split(StringSlice& v, std::uint64_t at) { return v.split(at); }
    static StringSlice slice(const StringSlice& v, std::uint64_t start, std::uint64_t end) {
        return v._slice(start, end);
    }
    static std::expected<void, StringSlice> try_insert(StringSlice& v, std::uint64_t at,
                                                       StringSlice&& other) {
        return v.try_insert(at, std::move(other));
    }
};

template <>
struct DeltaAttrOps<TextMeta> {
    static bool is_empty(const TextMeta& a) { return a.styles.empty(); }
    static void compose(TextMeta& earlier, const TextMeta& later) { text_meta_compose(earlier, later); }
};

} // namespace kivo::delta_rope

namespace kivo {

using TextDeltaRope = delta_rope::DeltaRope<StringSlice, TextMeta>;
using TextDeltaItem = delta_rope::DeltaItem<StringSlice, TextMeta>;
using RichtextChunkDeltaRope = delta_rope::DeltaRope<RichtextStateChunk, delta_rope::NoAttr>;
using RichtextChunkDeltaItem = delta_rope::DeltaItem<RichtextStateChunk, delta_rope::NoAttr>;
using ListDeltaChunk = delta_rope::ArrayVec<ValueOrHandler, 8>;
using ListDeltaRope = delta_rope::DeltaRope<ListDeltaChunk, delta_rope::ListDeltaMeta>;
using ListDeltaItem = delta_rope::DeltaItem<ListDeltaChunk, delta_rope::ListDeltaMeta>;

} // namespace kivo
