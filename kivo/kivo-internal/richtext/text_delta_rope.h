#pragma once

// The delta ropes of text: text deltas (StringSlice values counted in
// Unicode characters, TextMeta attributes) and the rich-text chunk deltas of
// the diff calculation (one RichtextStateChunk per replacement, no
// attributes). Their composition steps are those of kivo-delta.

#include "kivo-delta/compose_steps.h"
#include "kivo-internal/delta/text_meta.h"
#include "kivo-internal/richtext/richtext_state_chunk.h"
#include "kivo-internal/text_meta_compose.h"
#include "kivo-internal/utils/string_slice.h"

namespace kivo {

// Every entry of `other` replaces the entry of the same key.
inline void compose_attr(TextMeta& self, const TextMeta& other) {
    text_meta_compose(self, other);
}

using TextDeltaRope = delta_rope::DeltaRope<StringSlice, TextMeta>;
using TextDeltaItem = delta_rope::DeltaItem<StringSlice, TextMeta>;
using RichtextChunkDeltaRope = delta_rope::DeltaRope<RichtextStateChunk, delta_rope::NoAttr>;
using RichtextChunkDeltaItem = delta_rope::DeltaItem<RichtextStateChunk, delta_rope::NoAttr>;

} // namespace kivo
