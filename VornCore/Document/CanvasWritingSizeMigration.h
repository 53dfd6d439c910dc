#pragma once

// Brings marks and excerpts stored before they had size settings forward:
// a record without "fontSize" gets the integer 17, one without
// "textAlignment" gets "left" (present values, null included, stay), and the
// marks nested under "pendingDrop" -> "sourceMarks" -> "marks" likewise.
// Only adds keys. Rewritten bytes are compact with keys sorted.

#include "VornCore/JSON/JSONError.h"

#include <QByteArray>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vorn {
class JSONNode;
}

namespace vorn::CanvasWritingSizeMigration {

// The document with its "marks" and "annotationAnchors" records filled in,
// or nothing when no record needed a change (or the root is not an object).
// Fails on bytes that are not JSON (a bare scalar included) and on a writer
// error.
[[nodiscard]] std::expected<std::optional<QByteArray>, JSONError> backfill(const QByteArray& json);
// The same on a parsed document, in place: whether a record changed.
[[nodiscard]] bool backfillDocument(nlohmann::json& root);
// Whether backfillDocument would change the same document, read from a tree
// of the fast parser (which it leaves as it is).
[[nodiscard]] bool needsBackfill(const JSONNode& root);
// The same for the bytes of one record.
[[nodiscard]] std::expected<std::optional<QByteArray>, JSONError> backfillRecordJSON(const QByteArray& json);

} // namespace vorn::CanvasWritingSizeMigration
