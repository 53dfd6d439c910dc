#include "Vorn/sync/KivoIDs.h"

#include "VornCore/Vault/FileReferenceManager.h"

#include <QFileInfo>

namespace vorn::KivoIDs {

namespace {

// The path below the root when the file lies strictly below it ("/" boundary).
std::optional<QString> belowRoot(const QUrl& file, const QUrl& root) {
    const QString rootPath =
        root.adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash).toLocalFile();
    const QString filePath = file.adjusted(QUrl::NormalizePathSegments).toLocalFile();
    const QString prefix = rootPath + QLatin1Char('/');
    if (rootPath.isEmpty() || !filePath.startsWith(prefix) || filePath.size() == prefix.size())
        return std::nullopt;
    return filePath.mid(prefix.size());
}

} // namespace

QString canvasDocId(const QString& workspaceId, const QString& canvasLogicalId) {
    return QStringLiteral("canvas:") + workspaceId + QLatin1Char(':') + canvasLogicalId;
}

QString noteDocId(const QString& workspaceId, const QString& noteLogicalId) {
    return QStringLiteral("note:") + workspaceId + QLatin1Char(':') + noteLogicalId;
}

QString canonicalCanvasPath(const QUrl& canvasURL, const QUrl& vaultRoot,
                            const std::optional<QUrl>& canvasesRoot) {
    if (canvasesRoot) {
        if (auto relative = FileReferenceManager::makeVaultRelativePath(canvasURL, vaultRoot, canvasesRoot))
            return *relative;
    }
    if (auto relative = belowRoot(canvasURL, vaultRoot))
        return *relative;
    return QString::fromLatin1(FileReferenceManager::canvasesPrefix) +
           QFileInfo(canvasURL.toLocalFile()).fileName();
}

QString canonicalNotePath(const QUrl& noteURL, const QUrl& vaultRoot) {
    if (auto relative = belowRoot(noteURL, vaultRoot))
        return *relative;
    return QFileInfo(noteURL.toLocalFile()).fileName();
}

} // namespace vorn::KivoIDs
