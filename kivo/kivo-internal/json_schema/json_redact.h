#pragma once
// Redaction of a JSON change document: the payload of every op atom inside
// a version range is blanked, everything else stays, so the counter layout
// of the document is unchanged.
//
// Inside the range: inserted and set values become null (container
// references stay), inserted characters become U+FFFD (the text keeps its
// character count), mark style values become null, counter amounts become
// the i64 0. Deletions, moves, map deletions, mark ends and tree ops stay.
// An "unknown" future op inside the range cannot be redacted: it is counted
// and the redaction ends with RedactError after doing all the rest.
//
// A change is looked up in the range by its real peer (through "peers"
// under peer compression). A change whose peer index lies outside "peers",
// or that has no ops, cannot be measured and is left as it is.

#include "kivo-internal/json_schema/json_schema.h"
#include "kivo-internal/version.h"

#include <expected>
#include <ostream>
#include <string>
#include <string_view>

namespace kivo::json {

struct RedactError {
    [[nodiscard]] static const char* to_string() { return "unknown operation type"; }
    friend bool operator==(const RedactError&, const RedactError&) = default;
};
inline std::ostream& operator<<(std::ostream& os, const RedactError& e) {
    return os << e.to_string();
}

[[nodiscard]] std::expected<void, RedactError> redact(JsonSchema& schema, const VersionRange& range);

// The text road: reads the document (InvalidJsonSchema on any reading
// failure), redacts it (Unknown "unknown operation type" on RedactError) and
// writes it back as compact text.
[[nodiscard]] std::expected<std::string, KivoError> redact_json_updates(std::string_view text,
                                                                        const VersionRange& range);

} // namespace kivo::json
