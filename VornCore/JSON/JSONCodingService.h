#pragma once

// The one place where the JSON coders of the Vault's files are configured, so
// that canvas documents, their storage copies, the workspace index and the
// CRDT codec share one date format and one layout.
//
// Each coder accessor builds a new coder with its own date formatter; fetch
// one per file operation, not per value. The service holds no state, so a
// value made where it is needed is as good as any other, on any thread.
//
//   auto bytes = JSONCodingService().encoder().encode(link);      // pretty, sorted keys
//   auto link  = JSONCodingService().decodeWithFallback<Link>(bytes);

#include "VornCore/JSON/Date.h"
#include "VornCore/JSON/ISO8601DateFormatter.h"
#include "VornCore/JSON/JSONCoder.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct NoteNode;

class JSONCodingService {
public:
    // Pretty-printed, keys sorted, ISO 8601 dates.
    JSONEncoder encoder() const;
    // No pretty printing, ISO 8601 dates.
    JSONEncoder compactEncoder() const;
    // ISO 8601 dates; a date without fractional seconds fails with
    // "Invalid date format: " and the text.
    JSONDecoder decoder() const;
    // Default settings: a date is a JSON number of seconds since 2001-01-01T00:00:00Z.
    JSONDecoder legacyDecoder() const;

    // A new formatter (no lock: the caller owns it).
    static ISO8601DateFormatter iso8601Formatter() { return {}; }
    static std::string iso8601String(Date date);

    // Decodes with `decoder()`; when that fails for any reason, decodes again
    // with `legacyDecoder()` and reports that second error.
    template <class T>
    [[nodiscard]] std::expected<T, JSONError> decodeWithFallback(std::string_view bytes) const {
        if (auto value = decoder().decode<T>(bytes))
            return value;
        return legacyDecoder().decode<T>(bytes);
    }
    // The same chain over a value parsed once.
    template <class T>
    [[nodiscard]] std::expected<T, JSONError> decodeValueWithFallback(const nlohmann::json& root) const {
        if (auto value = decoder().decodeValue<T>(root))
            return value;
        return legacyDecoder().decodeValue<T>(root);
    }

    // The node list of a canvas document: the legacy container {"nodes": [...]}
    // (ISO dates, then legacy dates) or a bare array of nodes (likewise).
    // Absent when none of the four reads succeeds.
    std::optional<std::vector<NoteNode>> decodeCanvasNodes(std::string_view bytes) const;

    // Replaces the "nodes" entry of an existing document and keeps every other
    // key as stored; the result is compact with keys sorted. Fails, rather than
    // writing a nodes-only document over it, when the existing bytes are not a
    // JSON object (see CanvasNodeListCoding.cpp for the exact cases).
    [[nodiscard]] std::expected<std::string, JSONError> encodeCanvasNodes(const std::vector<NoteNode>& nodes,
                                                                          std::string_view preserving) const;
};

} // namespace vorn
