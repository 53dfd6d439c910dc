#pragma once
// Helpers shared by the key-value store tests.
#include <string_view>

#include "kivo-kv-store/shared_bytes.h"

namespace kivo::kv_test {

// The bytes of a string literal, for keys and values in the tests.
inline SharedBytes b(std::string_view s) {
    return SharedBytes::from_string(s);
}

} // namespace kivo::kv_test
