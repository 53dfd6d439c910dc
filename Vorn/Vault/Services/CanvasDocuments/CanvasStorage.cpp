#include "Vorn/Vault/Services/CanvasDocuments/CanvasStorage.h"

#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "VornCore/Vault/FileReferenceManager.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace vorn {

namespace {

bool hasCanvasExtension(const QFileInfo& info) {
    const QString suffix = info.suffix().toLower();
    return suffix == QLatin1String("json") || suffix == QLatin1String("vorncanvas");
}

// Depth-first; a folder that cannot be read ends the walk with its error.
std::expected<void, VaultError> walk(const QString& folder, std::vector<QUrl>& found) {
    const QFileInfo self(folder);
    if (!self.isReadable() || !self.isExecutable())
        return std::unexpected(VaultError::operationFailed(QStringLiteral("Cannot read the folder \u201C") +
                                                           folder + QStringLiteral("\u201D")));
    const QFileInfoList items =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        if (item.isSymLink())
            continue; // neither a regular file nor a folder to enter
        if (item.isDir()) {
            if (auto r = walk(item.filePath(), found); !r)
                return r;
        } else if (item.isFile() && hasCanvasExtension(item)) {
            found.push_back(QUrl::fromLocalFile(item.filePath()));
        }
    }
    return {};
}

QString joined(const QUrl& folder, const QString& relative) {
    return QDir(folder.toLocalFile()).filePath(relative);
}

bool isCanvasDocument(const QByteArray& bytes) {
    const auto root = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return false;
    const auto nodes = root.find("nodes");
    return nodes != root.end() && nodes->is_array();
}

struct PlannedCopy {
    QString source;
    QString target;
    QByteArray bytes;
};

} // namespace

std::expected<std::vector<QUrl>, VaultError> listCanvasStorageFiles(const QUrl& in) {
    const QString folder = QDir::cleanPath(in.toLocalFile());
    const QFileInfo info(folder);
    if (!info.exists() || info.isSymLink())
        return std::vector<QUrl>{};
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        return std::unexpected(VaultError::operationFailed(QStringLiteral("Cannot read Canvas storage")));
    std::vector<QUrl> found;
    if (auto walked = walk(folder, found); !walked)
        return std::unexpected(walked.error());
    std::sort(found.begin(), found.end(),
              [](const QUrl& a, const QUrl& b) { return pathPrecedes(a.toLocalFile(), b.toLocalFile()); });
    return found;
}

std::expected<void, VaultError> migrateCanvasStorage(const QUrl& vaultRoot, const VaultSidecar& sidecar,
                                                     const SidecarFileSystem& fs) {
    const QString marker = sidecar.canvasStorageMarkerURL().toLocalFile();
    if (fs.exists(marker))
        return {};
    const QUrl source = QUrl::fromLocalFile(joined(vaultRoot, QStringLiteral("Canvases")));
    const QUrl targetRoot = sidecar.canvasStorageDirectory();
    // A key folder that is a link holds someone else's files: nothing is
    // moved out of it, and the move is tried again once it is a folder.
    if (QFileInfo(source.toLocalFile()).isSymLink()) {
        VaultLog::warning(QStringLiteral("The key folder “Canvases” is a link; its canvases are not moved "
                                         "into the canvas storage"));
        return {};
    }

    auto files = listCanvasStorageFiles(source);
    if (!files)
        return std::unexpected(files.error());

    std::vector<PlannedCopy> plan;
    for (const QUrl& file : *files) {
        const QString path = file.toLocalFile();
        auto bytes = fs.readAll(path);
        if (!bytes)
            return std::unexpected(toVaultError(bytes.error()));
        if (!isCanvasDocument(*bytes))
            continue;
        const auto relative = FileReferenceManager::makeVaultRelativePath(file, source);
        if (!relative)
            continue; // cannot happen for a file listed below the source
        const QString target = joined(targetRoot, *relative);
        if (fs.exists(target)) {
            auto existing = fs.readAll(target);
            if (!existing)
                return std::unexpected(toVaultError(existing.error()));
            if (*existing != *bytes)
                return std::unexpected(
                    VaultError::operationFailed(QStringLiteral("Canvas storage conflict for ") + *relative));
        }
        plan.push_back({path, target, std::move(*bytes)});
    }

    for (const PlannedCopy& copy : plan) {
        if (auto made = fs.createDirectories(QFileInfo(copy.target).path()); !made)
            return std::unexpected(toVaultError(made.error()));
        if (auto written = fs.writeAtomically(copy.target, copy.bytes); !written)
            return std::unexpected(toVaultError(written.error()));
        auto readBack = fs.readAll(copy.target);
        if (!readBack)
            return std::unexpected(toVaultError(readBack.error()));
        if (*readBack != copy.bytes)
            return std::unexpected(
                VaultError::operationFailed(QStringLiteral("Canvas storage verification failed")));
    }
    for (const PlannedCopy& copy : plan) {
        if (auto removed = fs.removeItem(copy.source); !removed)
            return std::unexpected(toVaultError(removed.error()));
    }
    if (auto written = fs.writeAtomically(marker, QByteArray(canvasStorageMarkerBytes)); !written)
        return std::unexpected(toVaultError(written.error()));
    return {};
}

} // namespace vorn
