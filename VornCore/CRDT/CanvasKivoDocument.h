#pragma once

// The canvas as a Kivo document: the writer that lays a CanvasKivoPayload
// into the document's named root containers, the reader that turns them back
// into a payload, the payload's JSON byte form, and the operations over
// canvas bytes of either form (engine bytes or payload JSON).
//
// Document layout (every container is a root container; every stored value
// is an I64 or a String; nothing is nested):
//
//   "vorn-canvas-doc"                  map  "schemaVersion" I64,
//                                           "excerptSchemaVersion" I64 (when the payload has one);
//                                           the legacy "drawingPKData" is removed whenever met
//   "vorn-canvas-meta"                 map  "workspaceId", "canvasLogicalId",
//                                           "canonicalCanvasPath", "title" String;
//                                           "createdAtMs", "updatedAtMs" I64
//   "vorn-canvas-excerpts"             map  excerpt id  -> JSON text of the Excerpt
//   "vorn-canvas-nodes"                map  node id     -> JSON text of a NodePayload
//   "vorn-canvas-links"                map  link id     -> JSON text of a LinkPayload
//   "vorn-canvas-strokes"              map  stroke id   -> JSON text of a StrokePayload
//   "vorn-canvas-diagram-primitives"   map  id          -> JSON text of a DiagramPrimitivePayload
//   "vorn-canvas-marks"                map  mark id     -> JSON text of a MarkPayload
//   "vorn-canvas-mark-membership"      map  stroke id   -> mark id
//   "vorn-canvas-mark-interpretations" map  mark id     -> JSON text of a MarkInterpretationPayload
//   "vorn-canvas-tombstones"           map  element id  -> kind word ("node", "link", ...)
//   "vorn-canvas-stroke-order"         list stroke ids, in payload order
//
// Keys of the element maps are the payload's map keys, unchanged. Element
// texts are compact JSON with sorted keys and ISO 8601 dates with
// milliseconds, merged or not (a mark or excerpt is merged with what the
// document held, WritingRecordJSON). Readers parse the texts, so whitespace
// carries nothing: texts that earlier versions stored pretty-printed read
// the same. Compact texts keep every update small: a moved node sends its
// whole text, and a first write sends every stroke's. The payload's viewport
// has no place in the document.
//
// Writing is incremental: the caller passes the payload the document held at
// its last write or read (`prev`, null when it has none) and the one it must
// hold now; only what differs is written, deletions follow `prev`, never the
// document. The writer never commits: its changes stay in the document's
// open transaction until the next export, import or commit. A write that
// fails leaves the document's content as it was before the call (see
// CanvasKivoAdapterWriter.cpp).
//
// Reading is tolerant: a missing container or a value of the wrong kind
// reads as empty or as the default, an element whose text does not decode is
// left out; only "workspaceId" and "canvasLogicalId" are required.
//
// Stateless; the caller runs all work on one document one call at a time
// (the document must not change during a call). Operations that take no
// document make their own and may run on any thread.

#include "VornCore/CRDT/CanvasKivoPayload.h"
#include "VornCore/JSON/JSONError.h"

#include "VornCore/CRDT/KivoObjectAPI.h"

#include <QString>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vorn {

namespace kivo_ffi = kivo::ffi;

using KivoBytes = std::vector<std::uint8_t>;
using KivoByteView = std::span<const std::uint8_t>;

// The document or the bytes hold no readable canvas meta.
enum class CanvasKivoDecodeError { missingStructuredMeta };

// A failure of a canvas document operation: the engine's error, the JSON
// coder's error (both as they came), or the adapter's own decode error.
struct CanvasKivoError {
    std::variant<kivo_ffi::Error, JSONError, CanvasKivoDecodeError> cause;

    bool isMissingStructuredMeta() const { return std::holds_alternative<CanvasKivoDecodeError>(cause); }
    const kivo_ffi::Error* engineError() const { return std::get_if<kivo_ffi::Error>(&cause); }
    const JSONError* jsonError() const { return std::get_if<JSONError>(&cause); }
    // The description shown in logs and diagnostics.
    std::string message() const;

    friend bool operator==(const CanvasKivoError&, const CanvasKivoError&) = default;
};
std::ostream& operator<<(std::ostream& os, const CanvasKivoError& e);

template <class T>
using CanvasKivoResult = std::expected<T, CanvasKivoError>;

namespace CanvasKivoAdapter {

// Root container names.
namespace CanvasContainer {
inline constexpr const char* doc = "vorn-canvas-doc";
inline constexpr const char* meta = "vorn-canvas-meta";
inline constexpr const char* excerpts = "vorn-canvas-excerpts";
inline constexpr const char* nodes = "vorn-canvas-nodes";
inline constexpr const char* links = "vorn-canvas-links";
inline constexpr const char* strokes = "vorn-canvas-strokes";
inline constexpr const char* diagramPrimitives = "vorn-canvas-diagram-primitives";
inline constexpr const char* marks = "vorn-canvas-marks";
inline constexpr const char* markMembership = "vorn-canvas-mark-membership";
inline constexpr const char* markInterpretations = "vorn-canvas-mark-interpretations";
inline constexpr const char* tombstones = "vorn-canvas-tombstones";
inline constexpr const char* strokeOrder = "vorn-canvas-stroke-order";
} // namespace CanvasContainer

// --- writer ---

// Writes what differs between `prev` (null: the caller knows no previous
// content) and `next` into the document; commits nothing. The first failure
// ends the call, and every change the call had made is taken back.
[[nodiscard]] CanvasKivoResult<void> applyPayloadDiffToDoc(const kivo_ffi::KivoDoc& doc,
                                                           const CanvasKivoPayload* prev,
                                                           const CanvasKivoPayload& next);

struct ExportedCanvasUpdate {
    KivoBytes snapshotBytes;
    KivoBytes updateBytes; // every change since `since` (the whole history without one)
    std::shared_ptr<kivo_ffi::VersionVector> newVv;
};
// applyPayloadDiffToDoc, then the update since `since` (null: from the
// start; the export commits the writes), the snapshot and the new version.
[[nodiscard]] CanvasKivoResult<ExportedCanvasUpdate>
writeAndExportUpdate(const kivo_ffi::KivoDoc& into, const CanvasKivoPayload* prev,
                     const CanvasKivoPayload& next, const kivo_ffi::VersionVector* since);

// The snapshot of a new document that holds the payload.
[[nodiscard]] CanvasKivoResult<KivoBytes> encodeKivoSnapshot(const CanvasKivoPayload& payload);

// --- reader ---

// The payload the document holds; none when its meta lacks "workspaceId" or
// "canvasLogicalId" as texts. The viewport reads (1, 0, 0).
std::optional<CanvasKivoPayload> decodePayloadFromStructuredContainers(const kivo_ffi::KivoDoc& doc);
// The same; no payload is missingStructuredMeta.
[[nodiscard]] CanvasKivoResult<CanvasKivoPayload> decodePayloadFromDoc(const kivo_ffi::KivoDoc& doc);

// The payload's JSON byte form: pretty-printed, keys sorted.
[[nodiscard]] std::expected<KivoBytes, JSONError> encodePayload(const CanvasKivoPayload& payload);
[[nodiscard]] std::expected<CanvasKivoPayload, JSONError> decodePayload(KivoByteView bytes);

// --- byte forms and merging ---

// False for bytes that decode as payload JSON; true for everything else
// (empty bytes and JSON that is no payload count as engine bytes).
bool isNativeKivo(KivoByteView bytes);
// Payload JSON as it is; engine bytes through a new document and the reader
// (pending changes do not fail it; no meta is missingStructuredMeta).
[[nodiscard]] CanvasKivoResult<CanvasKivoPayload> decodePayloadFromAnyBytes(KivoByteView bytes);
// Imports into the caller's document (payload JSON as the snapshot of a new
// document holding it). Empty bytes import nothing. True when the document
// now waits for changes it has not received.
[[nodiscard]] CanvasKivoResult<bool> importRemoteUpdate(const kivo_ffi::KivoDoc& doc,
                                                        KivoByteView incomingBytes);
// The snapshot of a new document that imported the existing snapshot (when
// given) and the incoming bytes, either of either form.
[[nodiscard]] CanvasKivoResult<KivoBytes> mergeKivoBytes(std::optional<KivoByteView> existingSnapshot,
                                                         KivoByteView incomingBytes);
// The same through importRemoteUpdate's steps (empty bytes import nothing);
// a merge without canvas meta is missingStructuredMeta.
[[nodiscard]] CanvasKivoResult<KivoBytes> mergeForRemoteApply(std::optional<KivoByteView> existingSnapshot,
                                                              KivoByteView incomingBytes);
// Every change of the given snapshot as one update, checked to decode as a canvas.
[[nodiscard]] CanvasKivoResult<KivoBytes> exportIncrementalUpdate(KivoByteView nextSnapshot);

// Folds a partial payload into a base field by field (times compared in
// milliseconds, ties to incoming, tombstones win; see the .cpp for the steps).
CanvasKivoPayload mergeIncrementalPayload(const CanvasKivoPayload& base, const CanvasKivoPayload& incoming);

// "stub:<updatedAtMs>:<nodes>:<links>:<diagram primitives>", a cheap
// fingerprint, not an engine frontier.
QString frontierString(const CanvasKivoPayload& payload);

// One log line of how the bytes decode: "bytes=N | hex16=.. | utf8prefix=..
// | raw_json_decode=ok" or, past a failed JSON read, the engine import and
// the structured read. For logs only.
QString debugDecodePathSummary(KivoByteView bytes);

} // namespace CanvasKivoAdapter
} // namespace vorn
