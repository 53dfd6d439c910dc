#pragma once

// The identifiers of synced documents and the canonical Vault-relative
// paths they record:
//   canvas document   "canvas:" + workspace + ":" + canvas logical id
//   note document     "note:" + workspace + ":" + note logical id
// Stateless; any thread.

#include <QString>
#include <QUrl>
#include <optional>

namespace vorn::KivoIDs {

QString canvasDocId(const QString& workspaceId, const QString& canvasLogicalId);
QString noteDocId(const QString& workspaceId, const QString& noteLogicalId);

// With a canvas storage folder: FileReferenceManager::makeVaultRelativePath
// ("Canvases/..." inside the storage). Without one, or when that names
// nothing: the path below the Vault root, else "Canvases/" + the file name.
QString canonicalCanvasPath(const QUrl& canvasURL, const QUrl& vaultRoot,
                            const std::optional<QUrl>& canvasesRoot);
// The path below the Vault root; a note outside it gives its file name.
QString canonicalNotePath(const QUrl& noteURL, const QUrl& vaultRoot);

} // namespace vorn::KivoIDs
