#pragma once

// Moves a Vault's workspace index between its plain payload
// (WorkspaceIndexPayload), its CRDT index document and the engine's byte
// forms, and edits and merges payloads. Stateless functions; any thread. A
// live document passed in is used only during the call, and the caller
// serialises the work on one document.
//
// Index document layout (root maps, every device of an account shares it):
//   "vorn-index-meta"      "schemaVersion": I64, written with the first write
//   "vorn-index-notes"     note logical id -> String: the entry's JSON text
//   "vorn-index-canvases"  canvas logical id -> String: the entry's JSON text
//   "vorn-index-aliases"   old path -> String: new path
// Nothing is ever deleted from these maps: entries keep their `deleted`
// flag, aliases stay. Writes are diffs against the previous payload, so an
// update carries only the entries and aliases that changed; they never
// commit.
//
// Reading fails with domain "WorkspaceIndexKivoAdapter", code 3 when the
// meta map holds another integer schema version, and with the JSON
// decoder's error when a stored entry text does not decode; an empty
// document reads as the empty index.

#include "VornCore/CRDT/KivoAdapterSupport.h"
#include "VornCore/CRDT/WorkspaceIndexPayload.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace vorn::WorkspaceIndexKivoAdapter {

inline constexpr const char* errorDomain = "WorkspaceIndexKivoAdapter";
inline constexpr int unsupportedSchemaCode = 3;

inline constexpr const char* metaMapId = "vorn-index-meta";
inline constexpr const char* notesMapId = "vorn-index-notes";
inline constexpr const char* canvasesMapId = "vorn-index-canvases";
inline constexpr const char* aliasesMapId = "vorn-index-aliases";

WorkspaceIndexPayload bootstrapIndexRoot();

// --- documents ---
// `previous` is what the document held at the last write or read (null for
// a new document). The first failing step stops the write.
[[nodiscard]] KivoAdapterResult<void> writePayload(const kivo::ffi::KivoDoc& doc,
                                                   const WorkspaceIndexPayload* previous,
                                                   const WorkspaceIndexPayload& next);
[[nodiscard]] KivoAdapterResult<WorkspaceIndexPayload> decode(const kivo::ffi::KivoDoc& doc);

// --- byte forms ---
[[nodiscard]] KivoAdapterResult<QByteArray> encodeSnapshot(const WorkspaceIndexPayload& payload);
[[nodiscard]] KivoAdapterResult<WorkspaceIndexPayload> decodePayload(const QByteArray& bytes);
// Both blobs in a fresh document, as one snapshot. The incoming blob is
// always imported, so an empty one fails with the engine's error.
[[nodiscard]] KivoAdapterResult<QByteArray>
mergeForRemoteApply(const std::optional<QByteArray>& existingSnapshot, const QByteArray& incomingBytes);
// Reads the document's payload (an unreadable document counts as new),
// writes `next` against it, then exports the update since `since` (null:
// every change), the snapshot and the new version vector.
[[nodiscard]] KivoAdapterResult<KivoExportedUpdate>
writeAndExportUpdate(const kivo::ffi::KivoDoc& into, const WorkspaceIndexPayload& next,
                     const kivo::ffi::VersionVector* since);

// --- payload edits ---
// The entry is replaced whole and stamped now; deleting is an upsert with
// `deleted` true.
void upsertCanvasEntry(const QString& logicalId, const QString& canonicalPath, const QString& title,
                       bool deleted, WorkspaceIndexPayload& payload);
void upsertNoteEntry(const QString& logicalId, const QString& canonicalPath, const QString& title,
                     bool deleted, WorkspaceIndexPayload& payload);
void upsertPathAlias(const QString& oldPath, const QString& newPath, WorkspaceIndexPayload& payload);

// `base` with the live entries of `incoming` merged in: an entry of the same
// id replaces a deleted base entry or one at another path; a new id is added
// unless a live base entry already covers its path. Base's version and
// aliases stay; a merge never flags an entry deleted.
WorkspaceIndexPayload merging(const WorkspaceIndexPayload& incoming, const WorkspaceIndexPayload& base);

// "stub:<canvases>:<notes>:<aliases>".
QString frontierString(const WorkspaceIndexPayload& payload);

} // namespace vorn::WorkspaceIndexKivoAdapter
