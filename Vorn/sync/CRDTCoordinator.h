#pragma once

// The CRDT coordinator as the Vault side sees it: the one call that binds the
// coordinator to an opened Vault and imports its documents into the local
// CRDT store.
//
// `shared()` is the process-wide coordinator. Until a real coordinator is
// installed it is a default that does nothing, so a Vault opens and works
// without the CRDT side. `setShared` installs a coordinator the caller keeps
// alive (the application, or a test's fake); nullptr restores the default.
// GUI thread only.

#include <qcoro/qcorotask.h>

namespace vorn {

class VaultManager;

class CRDTCoordinator {
public:
    virtual ~CRDTCoordinator() = default;

    // Binds the coordinator to the Vault behind `vaultManager` and imports
    // its canvases, notes and workspace index. Never fails; problems are the
    // coordinator's own to report.
    virtual QCoro::Task<> bootstrapVault(VaultManager& vaultManager);

    static CRDTCoordinator& shared();
    static void setShared(CRDTCoordinator* coordinator);
};

} // namespace vorn
