#include "Vorn/sync/CRDTCoordinator.h"

namespace vorn {

namespace {
CRDTCoordinator* installedCoordinator = nullptr;
} // namespace

QCoro::Task<> CRDTCoordinator::bootstrapVault(VaultManager&) {
    co_return;
}

QCoro::Task<> CRDTCoordinator::flushDiskWrites() {
    co_return;
}

void CRDTCoordinator::configureVault(const std::optional<QUrl>&, const VaultSidecar*) {}

QCoro::Task<std::expected<bool, QString>> CRDTCoordinator::seedWorkspaceIndexIfNeeded(WorkspaceIndex&,
                                                                                      SeedRequest) {
    co_return false;
}

QCoro::Task<std::expected<void, QString>> CRDTCoordinator::publishNoteContent(QString, QUrl, VaultManager&) {
    co_return std::expected<void, QString>{};
}

CRDTCoordinator& CRDTCoordinator::shared() {
    static CRDTCoordinator defaultCoordinator;
    return installedCoordinator ? *installedCoordinator : defaultCoordinator;
}

void CRDTCoordinator::setShared(CRDTCoordinator* coordinator) {
    installedCoordinator = coordinator;
}

} // namespace vorn
