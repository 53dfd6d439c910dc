// Note and canvas identity: files of identities, settling the identity of
// a note the index does not know, and reading, creating and writing notes
// with the workspace index kept current.
//
// The index changes only after the file operation has succeeded. Paths read
// from the index are resolved and checked to lie inside the Vault (or the
// canvas storage) before a file there is looked at.

#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/detail/FileOperationSupport.h"
#include "VornCore/Document/DocumentIdentity.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/PathUtils.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace vorn {

namespace {

std::optional<QUrl> indexedFile(const VaultManager& manager, const QUuid& identity, DocumentKind kind) {
    const auto& root = manager.vaultPath();
    if (!root)
        return std::nullopt;
    const WorkspaceIndex& index = manager.workspaceIndex();
    const auto path = index.path(identity);
    const auto entry = index.entry(identity);
    if (!path || !entry || entry->kind != kind)
        return std::nullopt;
    const QUrl url =
        FileReferenceManager::resolveVaultRelativePath(*path, *root, manager.canvasStorageDirectory());
    const auto checked = detail::checkedFile(manager, url);
    if (!checked || !detail::itemExists(QUrl::fromLocalFile(checked->path)))
        return std::nullopt;
    return checked->url;
}

// The index path of a canvas file: in the canvas storage "Canvases/<path>";
// without a storage the path below the Vault root, else "Canvases/<name>".
QString canonicalCanvasPath(const QUrl& canvasURL, const QUrl& vaultRoot,
                            const std::optional<QUrl>& canvasesRoot) {
    if (canvasesRoot) {
        if (auto path = FileReferenceManager::makeVaultRelativePath(canvasURL, vaultRoot, canvasesRoot))
            return *path;
    } else if (auto below = PathUtils::makeVaultRelativePath(canvasURL, vaultRoot)) {
        return *below;
    }
    return QString::fromLatin1(FileReferenceManager::canvasesPrefix) + detail::lastPathComponent(canvasURL);
}

// What a note write records of the text it wrote: the digest that tells its
// own change event apart, and the workspace index's content fingerprint.
struct NoteDigests {
    QByteArray write;
    QString content;
};

QFuture<NoteDigests> noteDigestsInBackground(const QString& text) {
    return QtConcurrent::run([text] {
        return NoteDigests{detail::sha256(text), DocumentIdentity::contentFingerprint(text)};
    });
}

} // namespace

std::optional<QUrl> VaultManager::canvasURL(const QUuid& identity) const {
    return indexedFile(*this, identity, DocumentKind::canvas);
}

std::optional<QUrl> VaultManager::noteURL(const QUuid& identity) const {
    return indexedFile(*this, identity, DocumentKind::note);
}

std::expected<QUuid, VaultError> VaultManager::canvasIdentity(const QUrl& canvasURL) const {
    const auto& root = vaultPath();
    if (!root)
        return std::unexpected(VaultError::vaultNotInitialized());
    const QString path = canonicalCanvasPath(canvasURL, *root, canvasStorageDirectory());
    if (auto uuid = workspaceIndex().uuid(path))
        return *uuid;
    return std::unexpected(
        VaultError::operationFailed(QStringLiteral("Canvas identity is missing for ") + path));
}

template <typename Kind>
std::optional<QUuid> VaultManager::noteIdentityByPath(Kind kind, const QString& path) const {
    static_assert(std::is_same_v<Kind, DocumentKind>);
    const WorkspaceIndex& index = workspaceIndex();
    const auto uuid = index.uuid(path);
    if (!uuid)
        return std::nullopt;
    const auto entry = index.entry(*uuid);
    if (!entry || entry->kind != kind)
        return std::nullopt;
    return uuid;
}

template std::optional<QUuid> VaultManager::noteIdentityByPath<DocumentKind>(DocumentKind,
                                                                             const QString&) const;

QUuid VaultManager::resolveNoteIdentity(const QString& path, const QString& content) const {
    if (auto byPath = noteIdentityByPath(DocumentKind::note, path))
        return *byPath;
    if (const auto& root = vaultPath()) {
        if (auto relocated =
                workspaceIndex().relocatedNoteUUID(PathUtils::resolveVaultRelativePath(path, *root)))
            return *relocated;
    }
    if (auto byContent = matchNoteIdentityByContent(content))
        return *byContent;
    return QUuid::createUuid();
}

std::optional<QUuid> VaultManager::matchNoteIdentityByContent(const QString& text) const {
    const auto& root = vaultPath();
    if (!root)
        return std::nullopt;
    const WorkspaceIndex& index = workspaceIndex();
    const auto uuid = index.uniqueUUID(DocumentIdentity::contentFingerprint(text));
    if (!uuid)
        return std::nullopt;
    const auto entry = index.entry(*uuid);
    if (!entry || entry->kind != DocumentKind::note)
        return std::nullopt;
    // Still in place: the text is a copy, not that note moved here.
    if (detail::itemExists(PathUtils::resolveVaultRelativePath(entry->path, *root)))
        return std::nullopt;
    return uuid;
}

std::expected<void, VaultError> VaultManager::ensureNoteIdentityReady(const QUrl& url) const {
    const auto& root = vaultPath();
    if (!root)
        return std::unexpected(VaultError::vaultNotInitialized());
    const auto path = FileReferenceManager::makeVaultRelativePath(url, *root);
    const WorkspaceIndex& index = workspaceIndex();
    if (path && index.pathsAwaitingIdentity().contains(index.normalizedPath(*path)))
        return std::unexpected(VaultError::operationFailed(
            QStringLiteral("This Note's shared identity is awaiting sync. Its local content is available.")));
    return {};
}

std::expected<VaultManager::NoteContent, VaultError> VaultManager::readNoteContent(const QUrl& url,
                                                                                   const QUrl& vaultRoot) {
    const auto checked = detail::checkedFile(*this, url);
    if (!checked)
        return std::unexpected(detail::refusedLocationError(
            *this, url,
            VaultError::invalidLocation(QStringLiteral("Note lies outside the Vault: ") +
                                        detail::localPath(url))));
    if (auto ready = ensureNoteIdentityReady(checked->url); !ready)
        return std::unexpected(ready.error());
    auto text = detail::readUTF8(QUrl::fromLocalFile(checked->path));
    if (!text)
        return std::unexpected(text.error());
    const auto path =
        FileReferenceManager::makeVaultRelativePath(checked->url, vaultRoot, canvasStorageDirectory());
    if (!path)
        return std::unexpected(VaultError::invalidPath(detail::localPath(url)));
    const QUuid identity = resolveNoteIdentity(*path, *text);
    workspaceIndex().recordDocument(identity, DocumentKind::note, *path,
                                    DocumentIdentity::contentFingerprint(*text));
    return NoteContent{identity, std::move(*text)};
}

QUuid VaultManager::registerCreatedNote(const std::optional<QUuid>& identity, const QUrl& url) const {
    if (!identity)
        return QUuid::createUuid();
    const auto& root = vaultPath();
    if (!root)
        return *identity;
    const auto path = FileReferenceManager::makeVaultRelativePath(url, *root, canvasStorageDirectory());
    const auto recorded = workspaceIndex().path(*identity);
    if (!recorded)
        return *identity;
    // Compared under canonical equivalence, without case folding.
    if (path &&
        recorded->normalized(QString::NormalizationForm_C) == path->normalized(QString::NormalizationForm_C))
        return *identity;
    return QUuid::createUuid(); // the identity belongs to another note
}

QCoro::Task<std::expected<QUuid, VaultError>> VaultManager::createNote(QUrl url, QString content,
                                                                       std::optional<QUuid> identity) {
    const QUuid chosen = registerCreatedNote(identity, url);
    if (auto created = co_await createFile(url, content); !created)
        co_return std::unexpected(created.error());
    // Checked again: the Vault may have closed while the file was created.
    const auto& root = vaultPath();
    if (!root)
        co_return chosen;
    if (const auto created = detail::checkedItem(*this, url))
        url = created->url;
    if (auto path = FileReferenceManager::makeVaultRelativePath(url, *root, canvasStorageDirectory()))
        workspaceIndex().recordDocument(chosen, DocumentKind::note, *path,
                                        DocumentIdentity::contentFingerprint(content));
    co_return chosen;
}

QCoro::Task<std::expected<QString, VaultError>> VaultManager::writeNoteContent(QString text, QUrl url) {
    if (!vaultPath())
        co_return std::unexpected(VaultError::vaultNotInitialized());
    const auto checked = detail::checkedFile(*this, url);
    if (!checked)
        co_return std::unexpected(detail::refusedLocationError(
            *this, url,
            VaultError::invalidLocation(QStringLiteral("Note lies outside the Vault: ") +
                                        detail::localPath(url))));
    url = checked->url;
    if (auto ready = ensureNoteIdentityReady(url); !ready)
        co_return std::unexpected(ready.error());

    // Nothing is written over a file that could not be read: it may hold a
    // text in another encoding, which the write would lose.
    std::optional<QString> current;
    const QUrl checkedFile = QUrl::fromLocalFile(checked->path);
    if (detail::itemExists(checkedFile)) {
        auto read = detail::readUTF8(checkedFile);
        if (!read)
            co_return std::unexpected(VaultError::operationFailed(
                read.error().payload +
                QStringLiteral(" The Note is not saved, so that the file keeps what it holds.")));
        current = std::move(*read);
    }

    // Front matter, the identity key included, survives a write of text that has none.
    QString composed = text;
    if (!DocumentIdentity::frontmatterBlock(text) && current) {
        if (auto block = DocumentIdentity::frontmatterBlock(*current))
            composed = *block + text;
    }

    // The digests of a long note take milliseconds: a worker makes them.
    QPointer<VaultManager> self(this);
    QFuture<NoteDigests> digesting = noteDigestsInBackground(composed);
    const NoteDigests digests = co_await digesting;
    if (!self)
        co_return std::unexpected(VaultError::vaultNotInitialized());
    // Known before the file changes, so that the change event of this write,
    // whenever the loop delivers it, is taken for our own; a failed write
    // puts back what was known before.
    const QString digestKey = PathUtils::canonicalVaultPath(url);
    const auto known = managedNoteWriteDigests().constFind(digestKey);
    const std::optional<QByteArray> previous =
        known != managedNoteWriteDigests().constEnd() ? std::optional(*known) : std::nullopt;
    managedNoteWriteDigests()[digestKey] = digests.write;
    auto written = co_await updateFile(url, composed);
    if (!self)
        co_return std::unexpected(VaultError::vaultNotInitialized());
    if (!written) {
        if (previous)
            managedNoteWriteDigests()[digestKey] = *previous;
        else
            managedNoteWriteDigests().remove(digestKey);
        co_return std::unexpected(written.error());
    }

    if (const auto& root = vaultPath()) {
        if (auto path = FileReferenceManager::makeVaultRelativePath(url, *root, canvasStorageDirectory())) {
            const QUuid identity = resolveNoteIdentity(*path, composed);
            workspaceIndex().recordDocument(identity, DocumentKind::note, *path, digests.content);
        }
    }
    co_return composed;
}

bool VaultManager::isOwnNoteWrite(const QString& text, const QUrl& url) const {
    const auto it = managedNoteWriteDigests().constFind(PathUtils::canonicalVaultPath(url));
    return it != managedNoteWriteDigests().constEnd() && *it == detail::sha256(text);
}

} // namespace vorn
