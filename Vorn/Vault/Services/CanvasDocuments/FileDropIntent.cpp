#include "Vorn/Vault/Services/CanvasDocuments/FileDropIntent.h"

#include "Vorn/Vault/Services/CanvasDocuments/CanvasStateAccess.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/PathUtils.h"

#include <QFileInfo>
#include <cmath>
#include <ostream>

namespace vorn {

namespace {

// A coordinate as the log lines print it: "500.0", "12.5".
QString coordinate(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', 17);
}

QString printedList(const QStringList& values) {
    QStringList quoted;
    for (const QString& v : values)
        quoted << "\"" + v + "\"";
    return "[" + quoted.join(", ") + "]";
}

} // namespace

std::ostream& operator<<(std::ostream& os, const FileDropIntent& intent) {
    if (const auto* c = intent.asCreateNode())
        return os << "createNode(" << c->filePath.toString().toStdString() << ", " << c->fileType << ", '"
                  << c->displayName.toStdString() << "', '" << c->relativePath.toStdString() << "', ("
                  << c->worldPosition.x << ", " << c->worldPosition.y << "), "
                  << (c->warning ? c->warning->toStdString() : "no warning") << ")";
    return os << "rejected(" << intent.asRejected()->reason.toStdString() << ")";
}

FileDropHandler::FileDropHandler(VaultManager& vaultManager) : vaultManager_(vaultManager) {}

std::optional<QString> FileDropHandler::relativePath(const QUrl& url) const {
    const auto& root = vaultManager_.vaultPath();
    if (!root)
        return std::nullopt;
    std::vector<QUrl> roots{*root};
    const auto storage = vaultManager_.canvasStorageDirectory();
    if (storage)
        roots.push_back(*storage);
    const auto resolved = PathUtils::resolvedInside(url, roots);
    if (!resolved)
        return std::nullopt;
    // Relate the resolved file to the resolved roots, so a link or an alias
    // spelling of either side cannot change the reference.
    const auto resolvedRoot = PathUtils::resolvedPath(*root);
    std::optional<QUrl> resolvedStorage;
    if (storage)
        if (const auto p = PathUtils::resolvedPath(*storage))
            resolvedStorage = QUrl::fromLocalFile(*p);
    if (!resolvedRoot)
        return std::nullopt;
    auto reference = FileReferenceManager::makeVaultRelativePath(
        *resolved, QUrl::fromLocalFile(*resolvedRoot), resolvedStorage);
    if (!reference || reference->isEmpty() || *reference == FileReferenceManager::canvasesFolder)
        return std::nullopt;
    return reference;
}

FileDropIntent FileDropHandler::validateDrop(const VaultEntryTransferable& entry,
                                             const CanvasStateAccess& canvas, Point worldPosition) const {
    return validateDrop(entry, canvas.canvasNodes(), worldPosition);
}

FileDropIntent FileDropHandler::validateDrop(const VaultEntryTransferable& entry,
                                             std::span<const NoteNode> nodes, Point worldPosition) const {
    if (entry.isFolder) {
        Log::print("🚫 FileDropHandler: Folder drops rejected");
        return FileDropIntent::rejected(folderRejection);
    }
    const QUrl url = entry.path;
    const QFileInfo info(url.toLocalFile());
    const FileType fileType = fileTypeFromExtension(info.suffix());
    const QString displayName = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    const auto reference = relativePath(url);
    if (!reference) {
        Log::print("🚫 FileDropHandler: Drop of '" + entry.name + "' rejected: not inside the Vault");
        return FileDropIntent::rejected(outsideVaultRejection);
    }

    QStringList refs;
    for (const NoteNode& node : nodes)
        if (node.ref)
            refs << *node.ref;
    Log::print("🔍 FileDropHandler: Duplicate check START");
    Log::print("   - New relativePath: '" + *reference + "'");
    Log::print("   - Existing refs on canvas: " + printedList(refs));
    Log::print("   - Node count: " + QString::number(nodes.size()));
    std::optional<QString> warning;
    for (const NoteNode& node : nodes) {
        if (!node.ref)
            continue;
        // Canonically equivalent spellings count as one path.
        const bool equal = node.ref->normalized(QString::NormalizationForm_C) ==
                           reference->normalized(QString::NormalizationForm_C);
        Log::print("   - Comparing node '" + node.title + "' ref '" + *node.ref + "' == '" + *reference +
                   "' → " + (equal ? "true" : "false"));
        if (equal) {
            warning = QString::fromLatin1(duplicateWarning);
            Log::print("⚠️ FileDropHandler: DUPLICATE DETECTED - '" + *reference + "' matches node '" +
                       node.title + "'");
            break;
        }
    }
    if (!warning)
        Log::print("✅ FileDropHandler: No duplicate found for '" + *reference + "'");
    Log::print("✅ FileDropHandler: Validated drop for '" + entry.name + "' at world position (" +
               coordinate(worldPosition.x) + ", " + coordinate(worldPosition.y) + "), relativePath: '" +
               *reference + "'");
    return FileDropIntent::createNode({url, fileType, displayName, *reference, worldPosition, warning});
}

QString FileDropHandler::embedText(FileType fileType, const QString& displayName, const QString& relativePath,
                                   const QString& fileName) {
    switch (fileType) {
    case FileType::canvas:
        return "![[Canvas: " + fileName + "]]";
    case FileType::note:
        return "[[" + displayName + "]]";
    case FileType::asset: {
        static const QStringList images{"jpg", "jpeg", "png", "gif", "heic"};
        if (images.contains(QFileInfo(relativePath).suffix().toLower()))
            return "![" + displayName + "](" + relativePath + ")";
        return "[" + fileName + "](" + relativePath + ")";
    }
    case FileType::folder:
    case FileType::other:
        break;
    }
    return "[" + fileName + "](" + relativePath + ")";
}

} // namespace vorn
