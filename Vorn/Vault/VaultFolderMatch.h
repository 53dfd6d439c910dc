#pragma once

// How the Vault flows match a folder against the Vaults known on this
// device: the standardised path with symbolic links resolved, or only
// standardised when nothing exists there (a lost folder). Any thread.

#include "VornCore/Vault/PathUtils.h"

#include <QFileInfo>
#include <QString>
#include <QUrl>

namespace vorn {

inline QString resolvedFolderPath(const QUrl& url) {
    const QString standardized = PathUtils::standardizedPath(url);
    const QString canonical = QFileInfo(standardized).canonicalFilePath();
    return canonical.isEmpty() ? standardized : canonical;
}

} // namespace vorn
