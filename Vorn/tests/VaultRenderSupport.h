#pragma once

// Renders of the Vault sidebar and screens kept for looking at: written as
// "<name>-light.png" / "<name>-dark.png" into the folder VORN_VAULT_PNG_DIR
// names, and nowhere when it is unset.

#include "Vorn/Platform/ColorScheme.h"

#include <QDir>
#include <QImage>
#include <QString>

namespace vorn::testing {

inline void keepVaultRender(const QImage& image, const QString& name, ColorScheme scheme) {
    const QString dir = qEnvironmentVariable("VORN_VAULT_PNG_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(QDir(dir).filePath(name + (scheme == ColorScheme::light ? "-light.png" : "-dark.png")));
}

} // namespace vorn::testing
