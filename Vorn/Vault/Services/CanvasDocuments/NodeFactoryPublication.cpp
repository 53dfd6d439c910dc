// The CRDT side of a created note: publishing its text and index entry, and
// marking the entry deleted when the creation is withdrawn.

#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"

#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/sync/CRDTCoordinator.h"
#include "VornCore/Text/StrictUTF8.h"
#include "VornCore/Vault/FileReferenceManager.h"

#include <QFile>
#include <QFileInfo>

namespace vorn {

QCoro::Task<std::expected<void, QString>> NodeFactory::publishCreatedNote(CreatedNode created) {
    if (!created.storage || !created.node.noteId || !created.storage->noteStore)
        co_return std::expected<void, QString>{};
    const CreationStorage storage = *created.storage;
    const QUuid noteID = *created.node.noteId;
    auto index = loadWorkspaceIndex(storage);
    const auto entry = index->entry(noteID);
    if (!entry || !entry->fileIdentity)
        co_return std::expected<void, QString>{};
    const QUrl url = FileReferenceManager::resolveVaultRelativePath(entry->path, storage.vaultRoot);
    // Another file at the recorded path is not the created note: publish nothing.
    const auto identity = WorkspaceIndex::fileIdentity(url);
    if (!identity || *identity != *entry->fileIdentity)
        co_return std::expected<void, QString>{};
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        co_return std::unexpected(file.errorString());
    const std::optional<QString> text = text::decodeStrictUTF8(file.readAll());
    if (!text)
        co_return std::unexpected(QStringLiteral("The note file is not valid UTF-8: ") + url.toLocalFile());
    const QString title = QFileInfo(url.toLocalFile()).completeBaseName();
    co_return co_await crdtCoordinator().writeNoteDocument(*text, entry->path, noteID, title,
                                                           storage.workspaceID, *storage.noteStore);
}

QCoro::Task<std::expected<void, QString>> NodeFactory::synchronizeCreatedNote(CreatedNode created) {
    if (!created.storage || !created.node.noteId || !created.node.ref || !created.storage->noteStore)
        co_return std::expected<void, QString>{};
    const CreationStorage storage = *created.storage;
    auto index = loadWorkspaceIndex(storage);
    if (index->entry(*created.node.noteId))
        co_return std::expected<void, QString>{};
    co_return co_await crdtCoordinator().upsertWorkspaceIndexEntry(
        true, created.node.noteId->toString(QUuid::WithoutBraces).toLower(), *created.node.ref,
        created.node.title, storage.workspaceID, *storage.noteStore, true);
}

} // namespace vorn
