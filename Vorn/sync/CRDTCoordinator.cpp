#include "Vorn/sync/CRDTCoordinator.h"
#include "Vorn/InstalledService.h"

namespace vorn {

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

QCoro::Task<std::expected<void, QString>>
CRDTCoordinator::commitCanvasOperations(CanvasState&, std::optional<QUrl>, VaultManager&, bool) {
    // No store: the operations stay pending for a coordinator that has one.
    co_return std::expected<void, QString>{};
}

QCoro::Task<std::expected<void, QString>> CRDTCoordinator::commitLiveCanvasDoc(QUrl, VaultManager&) {
    co_return std::expected<void, QString>{};
}

QCoro::Task<std::expected<void, QString>> CRDTCoordinator::ingestNote(QUrl, VaultManager&) {
    co_return std::expected<void, QString>{};
}

QCoro::Task<std::expected<void, QString>> CRDTCoordinator::writeNoteDocument(QString, QString, QUuid, QString,
                                                                             QString, KivoDocStore&) {
    co_return std::expected<void, QString>{};
}

QCoro::Task<std::expected<void, QString>>
CRDTCoordinator::upsertWorkspaceIndexEntry(bool, QString, QString, QString, QString, KivoDocStore&, bool) {
    co_return std::expected<void, QString>{};
}

CRDTCoordinator& CRDTCoordinator::shared() {
    return InstalledService<CRDTCoordinator>::get();
}

void CRDTCoordinator::setShared(CRDTCoordinator* coordinator) {
    InstalledService<CRDTCoordinator>::install(coordinator);
}

} // namespace vorn
