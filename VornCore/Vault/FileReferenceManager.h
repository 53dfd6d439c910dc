#pragma once

// Writing and reading the path texts by which canvas nodes name Vault files.
//
// Vault-relative references are the stored form: the "/"-separated path
// below the Vault root. The canvas storage, which need not lie inside the
// Vault folder, is always written "Canvases/<path inside it>", so a canvas
// reference does not depend on where the storage lives. Resolve a reference
// with the same pair of roots it was made with.
//
// Canvas-relative references are paths relative to the folder of a canvas
// file ("../notes/a.md").
//
// Stateless; any thread. Only isReferenceValid touches the disk.

#include "VornCore/Vault/FileReference.h"

#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace vorn {

struct ReferenceSearchResult {
    QUrl canvasPath; // the canvas file holding the node
    QUuid nodeId;
    QString nodeName;
    QString currentReference;

    // The canvas-relative reference of `newURL` from this result's canvas.
    QString updatedReference(const QUrl& newURL) const;

    friend bool operator==(const ReferenceSearchResult&, const ReferenceSearchResult&) = default;
};

namespace FileReferenceManager {

inline constexpr const char* canvasesPrefix = "Canvases/";
inline constexpr const char* canvasesFolder = "Canvases";

// "Canvases/<path>" (or "Canvases" for the storage root) inside the canvas
// storage, the path below the Vault root compared by components, and nothing
// for a file outside both or for the Vault root itself: a bare file name
// would name a different file inside the Vault.
std::optional<QString> makeVaultRelativePath(const QUrl& from, const QUrl& vaultRoot,
                                             const std::optional<QUrl>& canvasesRoot = std::nullopt);
QUrl resolveVaultRelativePath(const QString& reference, const QUrl& vaultRoot,
                              const std::optional<QUrl>& canvasesRoot = std::nullopt);

QUrl resolvePath(const QString& reference, const QUrl& relativeTo);
QString makeRelativePath(const QUrl& from, const QUrl& to);
bool isReferenceValid(const FileReference& reference, const QUrl& canvasURL);
// The text when present and not empty (no trimming).
std::optional<QString> parseReference(const std::optional<QString>& text);
// The new canvas-relative reference when `reference` named `oldPath`.
std::optional<QString> updateReference(const QUrl& oldPath, const QUrl& newPath, const QString& reference,
                                       const QUrl& canvasURL);

} // namespace FileReferenceManager

} // namespace vorn
