// The CRDT import at opening, for Vaults that sync.

#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/sync/CRDTCoordinator.h"

namespace vorn {

QCoro::Task<> VaultManager::bootstrapCRDTIfNeeded() {
    // A picked folder that stays local, or a Vault without a sidecar, is not imported.
    const VaultSidecar* current = sidecar();
    if (current && current->record.syncEnabled) {
        co_await CRDTCoordinator::shared().bootstrapVault(*this);
        co_return;
    }
    VaultLog::info(QStringLiteral("Picked folder: skipping CRDT import, the Vault stays local"));
}

} // namespace vorn
