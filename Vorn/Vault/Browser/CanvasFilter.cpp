#include "Vorn/Vault/Browser/CanvasFilter.h"

#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/PathUtils.h"

namespace vorn {

CanvasFilter::CanvasFilter(VaultManager& vaultManager, QObject* parent)
    : QObject(parent), vaultManager_(vaultManager) {}

void CanvasFilter::setIsEnabled(bool enabled) {
    if (enabled == isEnabled_)
        return;
    isEnabled_ = enabled;
    emit isEnabledChanged(enabled);
}

QSet<QString> CanvasFilter::referencedPaths(std::span<const NoteNode> nodes) const {
    QSet<QString> paths;
    const std::optional<QUrl>& root = vaultManager_.vaultPath();
    if (!root)
        return paths;
    const std::optional<QUrl> storage = vaultManager_.canvasStorageDirectory();
    for (const NoteNode& node : nodes)
        for (const std::optional<QString>* reference : {&node.ref, &node.subcanvasRef})
            if (*reference && !(*reference)->isEmpty())
                paths.insert(PathUtils::standardizedPath(
                    FileReferenceManager::resolveVaultRelativePath(**reference, *root, storage)));
    return paths;
}

QSet<QUrl> CanvasFilter::referencedFileURLs(std::span<const NoteNode> nodes) const {
    QSet<QUrl> urls;
    for (const QString& path : referencedPaths(nodes))
        urls.insert(QUrl::fromLocalFile(path));
    return urls;
}

std::vector<FileItem> CanvasFilter::filter(const std::vector<FileItem>& files,
                                           const QSet<QUrl>& referenced) const {
    if (!isEnabled_)
        return files;
    std::vector<FileItem> kept;
    for (const FileItem& file : files)
        if (referenced.contains(QUrl::fromLocalFile(PathUtils::standardizedPath(file.path))))
            kept.push_back(file);
    return kept;
}

} // namespace vorn
