#include "Vorn/sync/CRDTCoordinator.h"

namespace vorn {

namespace {
CRDTCoordinator* installedCoordinator = nullptr;
} // namespace

QCoro::Task<> CRDTCoordinator::bootstrapVault(VaultManager&) {
    co_return;
}

CRDTCoordinator& CRDTCoordinator::shared() {
    static CRDTCoordinator defaultCoordinator;
    return installedCoordinator ? *installedCoordinator : defaultCoordinator;
}

void CRDTCoordinator::setShared(CRDTCoordinator* coordinator) {
    installedCoordinator = coordinator;
}

} // namespace vorn
