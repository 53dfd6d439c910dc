#pragma once

// Helpers shared by the text state tests.

#include "kivo-internal/richtext/config.h"

#include <memory>

namespace kivo::text_test {

// The default rich text styles, shared the way a document shares them.
inline SharedStyleConfig default_style_config() {
    return std::make_shared<StyleConfigMap>(StyleConfigMap::default_rich_text_config());
}

} // namespace kivo::text_test
