#include "Vorn/sync/KivoWorkspaceRuntime.h"

#include "VornCore/Base/Log.h"

namespace vorn {

QString KivoWorkspaceRuntime::workspaceID() const {
    if (!vaultID_)
        return QString::fromLatin1(defaultWorkspaceId);
    return vaultID_->toString(QUuid::WithoutBraces).toLower();
}

void KivoWorkspaceRuntime::configure(const std::optional<QUrl>& vaultRoot,
                                     const std::optional<QString>& userID) {
    if (vaultRoot != vaultRoot_)
        vaultID_.reset();
    vaultRoot_ = vaultRoot;
    const QString trimmed = userID ? userID->trimmed() : QString();
    userID_ = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    Log::print(QStringLiteral("🔄 KivoWorkspaceRuntime: workspace ") + workspaceID());
}

} // namespace vorn
