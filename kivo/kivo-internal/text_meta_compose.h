#pragma once
// Composition of text-delta attributes: every entry of the later map is
// copied over the earlier one; keys only in the earlier map stay. (A null
// value is kept as an entry: it is how a later delta removes a style.)
#include "kivo-internal/delta/text_meta.h"

namespace kivo {

inline void text_meta_compose(TextMeta& earlier, const TextMeta& other) {
    for (const auto& [key, value] : other.styles) {
        earlier.styles.insert_or_assign(key, value);
    }
}

} // namespace kivo
