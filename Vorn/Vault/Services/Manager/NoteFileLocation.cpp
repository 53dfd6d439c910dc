#include "Vorn/Vault/Services/Manager/NoteFileLocation.h"

#include "Vorn/Vault/Services/Manager/VaultItem.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QFileInfo>

namespace vorn {

std::optional<QUrl> resolvedNoteFile(const QUrl& location, const QUrl& vaultRoot) {
    const auto resolved = PathUtils::resolvedInside(location, {vaultRoot});
    const auto root = PathUtils::resolvedPath(vaultRoot);
    if (!resolved || !root)
        return std::nullopt;
    const QString path = QDir::cleanPath(resolved->toLocalFile());
    if (path == *root)
        return std::nullopt;
    const QString keyFolder = *root + "/Canvases";
    if (path == keyFolder || path.startsWith(keyFolder + "/"))
        return std::nullopt;
    if (fileTypeFromExtension(QFileInfo(path).suffix()) != FileType::note)
        return std::nullopt;
    return resolved;
}

} // namespace vorn
