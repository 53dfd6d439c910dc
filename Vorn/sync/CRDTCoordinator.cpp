#include "Vorn/sync/CRDTCoordinator.h"
#include "Vorn/Platform/InstalledService.h"
#include "Vorn/sync/CanvasIdentitySource.h"
#include "VornCore/CRDT/KivoIDs.h"

#include <QSet>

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

void CRDTCoordinator::configureSyncAuth(TokenProvider, SessionRefresher) {}

void CRDTCoordinator::startLiveSync(std::optional<QString>, QStringList, CanvasState&, bool) {}

void CRDTCoordinator::stopLiveSync() {}

std::optional<QString> CRDTCoordinator::canvasDocId(const std::optional<QUrl>& canvasURL,
                                                    const CanvasIdentitySource& identities) const {
    if (!canvasURL)
        return std::nullopt;
    const auto identity = identities.canvasIdentity(*canvasURL);
    if (!identity)
        return std::nullopt;
    return KivoIDs::canvasDocId(workspace_.workspaceID(), identity->toString(QUuid::WithoutBraces).toLower());
}

QStringList CRDTCoordinator::noteDocIds(const std::vector<NoteNode>& nodes) const {
    QStringList ids;
    const QString workspace = workspace_.workspaceID();
    for (const NoteNode& node : nodes)
        if (node.noteId)
            ids.append(KivoIDs::noteDocId(workspace, node.noteId->toString(QUuid::WithoutBraces).toLower()));
    return ids;
}

bool CRDTCoordinator::noteDocIdsChanged(const QStringList& a, const QStringList& b) {
    const auto members = [](const QStringList& list) {
        QSet<QString> set;
        for (const QString& id : list)
            if (!id.isEmpty())
                set.insert(id);
        return set;
    };
    return members(a) != members(b);
}

CRDTCoordinator& CRDTCoordinator::shared() {
    return InstalledService<CRDTCoordinator>::get();
}

void CRDTCoordinator::setShared(CRDTCoordinator* coordinator) {
    InstalledService<CRDTCoordinator>::install(coordinator);
}

} // namespace vorn
