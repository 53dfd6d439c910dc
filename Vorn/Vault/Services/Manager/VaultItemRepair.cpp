#include "Vorn/Vault/Services/Manager/VaultItemRepair.h"

namespace vorn {

QString RepairError::errorDescription() const {
    switch (kind) {
    case Kind::canvasNotFound:
        return QStringLiteral("Canvas file not found");
    case Kind::nodeNotFound:
        return QStringLiteral("Node not found in canvas");
    case Kind::fileCreationFailed:
        return QStringLiteral("Failed to create file");
    case Kind::referenceUpdateFailed:
        return QStringLiteral("Failed to update reference");
    case Kind::invalidRepairOption:
        return QStringLiteral("Invalid repair option");
    }
    return QStringLiteral("Invalid repair option");
}

QString CrossCanvasRepairResult::summary() const {
    if (repairedCount <= 1)
        return QStringLiteral("Reference restored.");
    const auto canvases = canvasesUpdated.size();
    return QStringLiteral("Restored %1 references across %2 %3.")
        .arg(repairedCount)
        .arg(canvases)
        .arg(canvases == 1 ? QStringLiteral("canvas") : QStringLiteral("canvases"));
}

} // namespace vorn
