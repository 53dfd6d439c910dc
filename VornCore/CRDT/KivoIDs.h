#pragma once

// The names of synced CRDT documents and the small vocabularies that records
// and sync envelopes carry. Stateless; any thread.
//
// Document identifier forms (no segment is escaped):
//   canvas document   "canvas:" + workspace + ":" + canvas logical id
//   note document     "note:" + workspace + ":" + note logical id
//   workspace index   "workspace-index:" + workspace
// The workspace segment is the Vault's UUID as lower-case text, or "local"
// when no Vault identifier is known. Parsing splits at most twice, so every
// colon after the second stays in the logical id; a workspace segment holding
// a colon does not come back whole.
//
// Identifiers come from peers and the server and may hold any character,
// "/" among them; they are never used as file names as they are (see
// KivoDocFileNames).

#include <QString>
#include <QUrl>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "VornCore/JSON/RawEnum.h"

namespace vorn {

enum class KivoDocKind { canvas, note, workspaceIndex };

template <>
struct RawEnum<KivoDocKind> {
    static constexpr std::string_view typeName = "KivoDocKind";
    static constexpr std::array<std::string_view, 3> rawValues{"canvas", "note", "workspaceIndex"};
};

// The schema version each document kind is created with.
namespace KivoSchemaVersion {
inline constexpr int canvas = 1;
inline constexpr int note = 1;
inline constexpr int workspaceIndex = 1;
} // namespace KivoSchemaVersion

// What a byte payload of an envelope or a pending update holds.
namespace KivoUpdateEncoding {
// Bytes exported by the engine (an update or a snapshot) to import into a history.
inline constexpr const char* kivoUpdateV1 = "kivo-update-v1";
// A whole-document snapshot the coordinator keeps as a baseline.
inline constexpr const char* vornStubSnapshotV1 = "vorn-stub-snapshot-v1";
} // namespace KivoUpdateEncoding

namespace KivoIDs {

inline constexpr const char* defaultWorkspaceId = "local";

// A document identifier taken apart.
struct ParsedDocId {
    enum class Kind { canvas, note, workspaceIndex, unknown };
    Kind kind = Kind::unknown;
    QString workspaceId;
    QString logicalId; // canvas or note logical id; empty for the workspace index
    QString raw;       // the whole identifier, for unknown only

    static ParsedDocId canvas(QString workspaceId, QString canvasLogicalId);
    static ParsedDocId note(QString workspaceId, QString noteLogicalId);
    static ParsedDocId workspaceIndex(QString workspaceId);
    static ParsedDocId unknown(QString raw);

    friend bool operator==(const ParsedDocId&, const ParsedDocId&) = default;
};

QString canvasDocId(const QString& workspaceId, const QString& canvasLogicalId);
QString noteDocId(const QString& workspaceId, const QString& noteLogicalId);
QString workspaceIndexDocId(const QString& workspaceId);

// Exact, case-sensitive. "workspace-index:" + anything is the index; else
// "canvas" or "note", a workspace and a logical id (at most two splits).
ParsedDocId parse(const QString& docId);

// The one workspace all known identifiers share; the fallback when there is
// none, or (with a warning line) when they name several.
QString wireEnvelopeWorkspaceId(const std::vector<QString>& docIds, const QString& fallbackPrimary);

// The identifier with workspace `from` replaced by `to`; nothing for an
// unknown identifier or one of another workspace.
std::optional<QString> remapDocWorkspaceSegment(const QString& docId, const QString& from, const QString& to);

// The canvas file's name without its last extension ("Plan.v2.json" gives "Plan.v2").
QString canvasLogicalId(const QUrl& canvasPath);
// The vault-relative path without leading and trailing "/" ("/Projects/Idea.md"
// gives "Projects/Idea.md").
QString noteLogicalId(const QString& vaultRelativePath);

// With a canvas storage folder: FileReferenceManager::makeVaultRelativePath
// ("Canvases/..." inside the storage). Without one, or when that names
// nothing: the path below the Vault root, else "Canvases/" + the file name.
QString canonicalCanvasPath(const QUrl& canvasURL, const QUrl& vaultRoot,
                            const std::optional<QUrl>& canvasesRoot);
// The path below the Vault root; a note outside it gives its file name.
QString canonicalNotePath(const QUrl& noteURL, const QUrl& vaultRoot);

} // namespace KivoIDs

} // namespace vorn
