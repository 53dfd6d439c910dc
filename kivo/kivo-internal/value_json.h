#pragma once
// JSON form of KivoValue.
//
//   Null null | Bool true/false | I64 decimal | Double shortest round-trip
//   text (1.0, 1e16, 0.00001, 1e-6; NaN and infinities null) | Binary an
//   array of byte numbers | String a string | List an array | Map an object
//   in map order | Container the string "\xF0\x9F\xAA\x81:" + its text form.
//
// Reading JSON text is the inverse where JSON can tell: a string with the
// container prefix is a Container, a Binary comes back as a List of I64.
// The reader nests at most 127 levels deep and rejects the 128th.
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "kivo-common/value.h"

namespace kivo {

// Compact text, no whitespace.
[[nodiscard]] std::string to_json(const KivoValue& value);
// Two-space indented text, no trailing line break.
[[nodiscard]] std::string to_json_pretty(const KivoValue& value);
// A JSON tree; map members sorted by key bytes.
[[nodiscard]] nlohmann::json to_json_value(const KivoValue& value);

// Reads JSON text. Fails with the reader's message on malformed JSON,
// trailing characters or 128 nested levels, and with "Invalid container id"
// for a prefixed string that is not a container text.
[[nodiscard]] std::expected<KivoValue, std::string> kivo_value_from_json(std::string_view text);
// Converts an already parsed tree; strings stay strings, never containers.
[[nodiscard]] KivoValue kivo_value_from_json_value(const nlohmann::json& json);

// The JSON text of one double as the writer lays it out ("1.0", "1e21",
// "null" for NaN and infinities).
[[nodiscard]] std::string json_double_text(double d);

namespace json_limits {
inline constexpr size_t kMaxNesting = 127;
} // namespace json_limits

} // namespace kivo
