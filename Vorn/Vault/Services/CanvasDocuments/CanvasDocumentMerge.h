#pragma once

// The preserving rewrite of a stored canvas file: the new encoding of a
// canvas is merged into the JSON already on disk, so that root keys and
// record fields this version does not know, and values it did not change,
// stay exactly as stored.
//
// Three objects take part: `stored` (the file as parsed), `previous` (what
// this version understands of it: the stored bytes decoded as CanvasData
// and encoded again) and `current` (the new encoding).
//  1. In "marks" (known fields Mark::storedJSONFields) and then
//     "annotationAnchors" (Excerpt::storedJSONFields), every current record
//     whose "id" matches a stored record is merged field by field with it
//     (WritingRecordJSON::merging). Stored records are found by upper-case
//     UUID text; records kept inside a mark's
//     "pendingDrop"."sourceMarks"."marks" are found too, the top-level copy
//     winning field by field.
//  2. The result starts as `stored`. Each known root key (CanvasData order)
//     keeps its stored value when previous and current agree on it (JSON
//     equality, numbers by value), takes current's value otherwise, and is
//     removed when current lacks it. Other root keys are never touched.
//     Stored "nodes" that hold a portal in a stale form (StalePortalCheck.h)
//     are never kept: they read as the clean portal, so previous and current
//     agree on them, yet the stored form has to be rewritten.
//  3. The result is written compact with sorted keys.
//
// Fails when either input is not JSON (the parser's error), when a root is
// not an object ("Cannot decode stored canvas writing"), when the stored
// bytes do not decode as a full CanvasData (so a nodes-only file is never
// rewritten by it), or when the writer fails. Pure; any thread.

#include "Vorn/Vault/Services/Manager/VaultLog.h"

#include <QByteArray>
#include <expected>
#include <nlohmann/json_fwd.hpp>

namespace vorn {

[[nodiscard]] std::expected<QByteArray, VaultLog::ErrorInfo> mergedCanvasJSON(const QByteArray& current,
                                                                              const QByteArray& stored);
// The same with the new encoding already built as a JSON value (saves
// writing and parsing it again); `current` is consumed.
[[nodiscard]] std::expected<QByteArray, VaultLog::ErrorInfo> mergedCanvasValueJSON(nlohmann::json current,
                                                                                   const QByteArray& stored);

} // namespace vorn
