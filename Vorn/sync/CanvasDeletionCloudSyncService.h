#pragma once

// Soft-deletes a deleted canvas on the account's server, keeping it in the
// deletion outbox for a later retry when that fails.
//
// This base does nothing; the cloud side's own overrides it. The Vault
// manager starts the call and does not wait for it. GUI thread only.

#include <QUrl>
#include <qcoro/qcorotask.h>

namespace vorn {

class VaultManager;

class CanvasDeletionCloudSyncService {
public:
    virtual ~CanvasDeletionCloudSyncService() = default;

    virtual QCoro::Task<> propagateCanvasDeletion(QUrl canvasURL, VaultManager& vaultManager);
};

} // namespace vorn
