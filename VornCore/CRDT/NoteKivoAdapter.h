#pragma once

// Moves a note between its plain payload (NoteKivoPayload), its CRDT note
// document, the engine's byte forms and the Markdown text of the note file.
// Stateless functions; any thread. A live document passed in is used only
// during the call, and the caller serialises the work on one document.
//
// Note document layout (root containers, every device of an account shares it):
//   "vorn-note-meta"          map   "schemaVersion": I64 2; "workspaceId",
//                                   "noteLogicalId", "canonicalRefPath",
//                                   "title": String; "createdAtMs",
//                                   "updatedAtMs": I64
//   "vorn-note-markdown-text" text  the body
//   "vorn-note-attrs"         map   attribute name -> String
//   "vorn-note-tags"          map   tag -> Bool true (a set: read back sorted)
//   "vorn-note-backlinks"     map   backlink -> Bool true (likewise)
//
// Writing is a diff against the previous payload: unchanged meta fields,
// attributes, tags and backlinks make no operation, and the body goes through
// the engine's character diff, or its line diff once either side reaches
// 64 KiB of UTF-8. Writes never commit; the next export or import does.
//
// Reading fails with domain "NoteKivoAdapter", code 1 when the meta map is
// empty or missing, code 3 when it holds another integer schema version;
// otherwise it is tolerant (missing or mistyped fields read as defaults).
//
// The Markdown of the note file is a front matter block holding the tags
// ("---", `tags: ["a", "b"]`, "---", an empty line), then the body.

#include "VornCore/CRDT/KivoAdapterSupport.h"
#include "VornCore/CRDT/NoteKivoPayload.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace vorn::NoteKivoAdapter {

inline constexpr const char* errorDomain = "NoteKivoAdapter";
inline constexpr int missingMetaCode = 1;
inline constexpr int unsupportedSchemaCode = 3;

inline constexpr const char* metaMapId = "vorn-note-meta";
inline constexpr const char* markdownTextId = "vorn-note-markdown-text";
inline constexpr const char* attrsMapId = "vorn-note-attrs";
inline constexpr const char* tagsMapId = "vorn-note-tags";
inline constexpr const char* backlinksMapId = "vorn-note-backlinks";

// Bodies whose larger side reaches this many UTF-8 bytes are diffed by line.
inline constexpr qsizetype lineDiffThresholdBytes = 65536;

// --- JSON form ---
[[nodiscard]] KivoAdapterResult<QByteArray> encodePayload(const NoteKivoPayload& payload);
[[nodiscard]] KivoAdapterResult<NoteKivoPayload> decodePayload(const QByteArray& json);

// --- documents ---
// Writes `next` into the document; `previous` is what the document held at
// the last write or read (null for a new document). The first failing step
// stops the write and leaves the steps before it applied.
[[nodiscard]] KivoAdapterResult<void>
writePayload(const kivo::ffi::KivoDoc& doc, const NoteKivoPayload* previous, const NoteKivoPayload& next);
[[nodiscard]] KivoAdapterResult<NoteKivoPayload> readPayload(const kivo::ffi::KivoDoc& doc);

// --- byte forms ---
[[nodiscard]] KivoAdapterResult<QByteArray> encodeKivoSnapshot(const NoteKivoPayload& payload);
[[nodiscard]] KivoAdapterResult<NoteKivoPayload> decodePayloadFromAnyBytes(const QByteArray& bytes);
// Both blobs in a fresh document, as one snapshot; empty blobs are skipped.
[[nodiscard]] KivoAdapterResult<QByteArray>
mergeForRemoteApply(const std::optional<QByteArray>& existingSnapshot, const QByteArray& incomingBytes);
// Reads the document's payload (an unreadable document counts as new),
// writes `next` against it, then exports the update since `since` (null:
// every change), the snapshot and the new version vector.
[[nodiscard]] KivoAdapterResult<KivoExportedUpdate>
writeAndExportUpdate(const kivo::ffi::KivoDoc& into, const NoteKivoPayload& next,
                     const kivo::ffi::VersionVector* since);

// --- payload edits ---
NoteKivoPayload mergeIncrementalPayload(const NoteKivoPayload& base, const NoteKivoPayload& incoming);
NoteKivoPayload bootstrapNoteRoot(const QString& workspaceId, const QString& noteLogicalId,
                                  const QString& canonicalRefPath, const QString& title);
// Tags and body from the Markdown, the title from the fallback (file-name
// rule; empty gives "Untitled"), attributes cleared, updatedAtMs now.
void applyMarkdownToDoc(const QString& markdown, const QString& titleFallback, NoteKivoPayload& payload);
void applyFrontmatter(const QStringList& tags, const std::map<QString, QString>& attrs,
                      NoteKivoPayload& payload);
// The note file's text. A note that is only a front matter block keeps that
// block as its body, and it is written once.
QString buildMarkdownFromDoc(const NoteKivoPayload& payload);
// "stub:<updatedAtMs>:<user-perceived characters of the body>".
QString frontierString(const NoteKivoPayload& payload);

} // namespace vorn::NoteKivoAdapter
