#include "VornCore/Vault/CanvasFileName.h"

#include <QDir>
#include <QFileInfo>

namespace vorn::CanvasFileName {

bool isSingleComponent(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            return false;
    return true;
}

bool isDirectlyInside(const QUrl& file, const QUrl& folder) {
    if (!file.isLocalFile() || !folder.isLocalFile())
        return false;
    const QString path = QDir::cleanPath(file.toLocalFile());
    const QString directory = QDir::cleanPath(folder.toLocalFile());
    if (!QDir::isAbsolutePath(path) || !QDir::isAbsolutePath(directory))
        return false;
    const QFileInfo info(path);
    return !info.fileName().isEmpty() && QDir::cleanPath(info.path()) == directory;
}

} // namespace vorn::CanvasFileName
