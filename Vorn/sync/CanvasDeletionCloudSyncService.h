#pragma once

// Soft-deletes a deleted canvas on the account's server, keeping it in the
// deletion outbox for a later retry when that fails.
//
// `shared()` is the process-wide service; until the cloud side installs the
// real one it is a default that does nothing. `setShared` installs a service
// the caller keeps alive; nullptr restores the default. The Vault manager
// starts the call and does not wait for it. GUI thread only.

#include <QUrl>
#include <qcoro/qcorotask.h>

namespace vorn {

class VaultManager;

class CanvasDeletionCloudSyncService {
public:
    virtual ~CanvasDeletionCloudSyncService() = default;

    virtual QCoro::Task<> propagateCanvasDeletion(QUrl canvasURL, VaultManager& vaultManager);

    static CanvasDeletionCloudSyncService& shared();
    static void setShared(CanvasDeletionCloudSyncService* service);
};

} // namespace vorn
