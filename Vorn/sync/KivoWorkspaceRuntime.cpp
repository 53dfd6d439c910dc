#include "Vorn/sync/KivoWorkspaceRuntime.h"

namespace vorn {

KivoWorkspaceRuntime& KivoWorkspaceRuntime::shared() {
    static KivoWorkspaceRuntime runtime;
    return runtime;
}

QString KivoWorkspaceRuntime::workspaceID() const {
    if (!vaultID_)
        return QString::fromLatin1(defaultWorkspaceId);
    return vaultID_->toString(QUuid::WithoutBraces).toLower();
}

} // namespace vorn
