#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"

#include "Vorn/Vault/Services/CanvasDocuments/CanvasStateAccess.h"
#include "Vorn/Vault/Services/CanvasDocuments/FileDropIntent.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/NoteFileLocation.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/sync/CRDTCoordinator.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Document/DocumentIdentity.h"
#include "VornCore/Text/StrictUTF8.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/NoteNaming.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <ostream>

namespace vorn {

namespace {

// The number of user-perceived characters (grapheme clusters).
qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString vaultRelativeReference(const QUrl& file, const QUrl& root) {
    return FileReferenceManager::makeVaultRelativePath(file, root)
        .value_or(QFileInfo(file.toLocalFile()).fileName());
}

bool isOneFileNameComponent(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

// The file resolves (links followed) to an entry whose folder is the root itself.
bool liesDirectlyIn(const QUrl& file, const QUrl& root) {
    const auto inside = PathUtils::resolvedInside(file, {root});
    const auto resolvedRoot = PathUtils::resolvedPath(root);
    return inside && resolvedRoot && QFileInfo(inside->toLocalFile()).path() == *resolvedRoot;
}

} // namespace

QString errorDescription(NodeFactoryError error) {
    switch (error) {
    case NodeFactoryError::cannotDuplicateNoRef:
        return QStringLiteral("Cannot duplicate: this node has no file reference.");
    case NodeFactoryError::cannotDuplicateVaultNotInitialized:
        return QStringLiteral("Cannot duplicate: vault is not initialized.");
    }
    return {};
}

std::ostream& operator<<(std::ostream& os, NodeFactoryError error) {
    return os << errorDescription(error).toStdString();
}

QString NodeFactoryFailure::errorDescription() const {
    if (const auto* own = std::get_if<NodeFactoryError>(&error))
        return vorn::errorDescription(*own);
    return std::get<VaultError>(error).errorDescription();
}

NodeFactory::NodeFactory(VaultManager& vaultManager, CRDTCoordinator& crdtCoordinator)
    : vaultManager_(vaultManager), crdtCoordinator_(crdtCoordinator) {}

NodeFactory& NodeFactory::shared() {
    static NodeFactory factory(VaultManager::shared(), CRDTCoordinator::shared());
    return factory;
}

std::optional<CreationStorage> NodeFactory::creationStorage() const {
    const auto& root = vaultManager_.vaultPath();
    const VaultSidecar* sidecar = vaultManager_.sidecar();
    if (!root || !sidecar)
        return std::nullopt;
    const auto directory = vaultManager_.sidecarDirectory();
    if (!directory)
        return std::nullopt;
    return CreationStorage{*root, QUrl::fromLocalFile(QDir(directory->toLocalFile()).filePath("index.json")),
                           crdtCoordinator_.workspace().workspaceID(), crdtCoordinator_.store()};
}

QCoro::Task<std::expected<CreatedNode, VaultError>>
NodeFactory::createNote(QString content, Rect bounds, QString baseTitle,
                        const CanvasStateAccess& canvasState) {
    const auto storage = creationStorage();
    const QString title = canvasState.uniqueNodeTitle(baseTitle);
    NoteNode node = NoteNode::make(QUuid::createUuid(), title, bounds);
    node.title = title;
    node.markdownContent = content;
    const auto root = vaultManager_.vaultPath();
    if (!root)
        co_return CreatedNode{node, storage, std::nullopt};

    std::vector<QUrl> skipping;
    if (const auto keyFolder = vaultManager_.canvasesDirectory();
        keyFolder && QFileInfo::exists(keyFolder->toLocalFile()))
        skipping.push_back(*keyFolder);
    const QSet<QString> taken = NoteNaming::takenTitles(*root, skipping);
    const QString fileName = NoteNaming::uniqueTitle(title, taken);
    const QUrl fileURL = QUrl::fromLocalFile(QDir(root->toLocalFile()).filePath(fileName + ".md"));
    // The title may come from recognised handwriting: the file it names must
    // be one component directly in the Vault root.
    if (!isOneFileNameComponent(fileName + ".md") || !liesDirectlyIn(fileURL, *root))
        co_return std::unexpected(VaultError::invalidLocation(
            QStringLiteral("Note lies outside the Vault: ") + fileURL.toLocalFile()));

    auto noteID = co_await vaultManager_.createNote(fileURL, content, std::nullopt);
    if (!noteID)
        co_return std::unexpected(noteID.error());

    node.noteId = *noteID;
    node.contentFingerprint = DocumentIdentity::contentFingerprint(content);
    node.ref = vaultRelativeReference(fileURL, *root);
    node.title = fileName;
    Log::print("✅ NodeFactory: Created new node with backing file: " + fileName);
    std::optional<QString> fileIdentity;
    if (const auto entry = vaultManager_.workspaceIndex().entry(*noteID))
        fileIdentity = entry->fileIdentity;
    co_return CreatedNode{node, storage, fileIdentity};
}

std::shared_ptr<WorkspaceIndex> NodeFactory::loadWorkspaceIndex(const CreationStorage& storage) const {
    if (vaultManager_.vaultPath() && *vaultManager_.vaultPath() == storage.vaultRoot)
        return std::shared_ptr<WorkspaceIndex>(&vaultManager_.workspaceIndex(), [](WorkspaceIndex*) {});
    auto index = std::make_shared<WorkspaceIndex>(std::nullopt, storage.indexURL);
    index->load(storage.vaultRoot);
    return index;
}

std::expected<void, VaultError> NodeFactory::cancelCreatedNote(const CreatedNode& created) {
    if (!created.storage || !created.node.ref || !created.node.noteId)
        return {};
    if (!created.fileIdentity)
        return std::unexpected(
            VaultError::operationFailed("Cannot verify the cancelled Note's file identity."));
    const CreationStorage& storage = *created.storage;
    auto index = loadWorkspaceIndex(storage);
    QString path = *created.node.ref;
    if (const auto entry = index->entry(*created.node.noteId))
        path = entry->path;
    const QUrl url = FileReferenceManager::resolveVaultRelativePath(path, storage.vaultRoot);

    std::vector<QUrl> candidates;
    if (WorkspaceIndex::fileIdentity(url) == created.fileIdentity)
        candidates.push_back(url);
    else
        candidates = index->noteURLs(*created.fileIdentity, storage.vaultRoot);
    if (candidates.size() > 1)
        return std::unexpected(
            VaultError::operationFailed("The cancelled Note has multiple file identity matches."));
    if (candidates.size() == 1) {
        // The reference came from a document: delete only a note file of the Vault.
        const auto target = resolvedNoteFile(candidates.front(), storage.vaultRoot);
        if (!target)
            return std::unexpected(VaultError::invalidLocation(candidates.front().toLocalFile()));
        QFile file(target->toLocalFile());
        if (!file.remove())
            return std::unexpected(VaultError::operationFailed(file.errorString()));
    }
    index->removeDocument(*created.node.noteId);
    index->flushPendingSave();
    if (vaultManager_.vaultPath() && *vaultManager_.vaultPath() == storage.vaultRoot)
        emit vaultManager_.objectWillChange();
    return {};
}

QCoro::Task<NoteNode> NodeFactory::createReferenceNode(FileType fileType, QString relativePath, Point at,
                                                       const CanvasStateAccess&) {
    const QFileInfo asPath(relativePath);
    const QString displayName =
        asPath.completeBaseName().isEmpty() ? asPath.fileName() : asPath.completeBaseName();
    const QString fileName = asPath.fileName();
    QString content;
    const auto root = vaultManager_.vaultPath();
    if (fileType == FileType::note && root) {
        std::optional<QString> text;
        const QUrl url = FileReferenceManager::resolveVaultRelativePath(relativePath, *root);
        auto ready = co_await vaultManager_.waitUntilReady();
        // Only a note file of the Vault is read; anything else falls back.
        const auto target = ready ? resolvedNoteFile(url, *root) : std::nullopt;
        if (target && QFileInfo(target->toLocalFile()).isFile()) {
            QFile file(target->toLocalFile());
            if (file.open(QIODevice::ReadOnly))
                text = text::decodeStrictUTF8(file.readAll());
        }
        if (text) {
            auto mirrored = co_await crdtCoordinator_.publishNoteContent(*text, url, vaultManager_);
            if (!mirrored)
                VaultLog::error("NodeFactory: failed to mirror dropped note to local CRDT (path: " +
                                    url.toLocalFile() + ")",
                                VaultLog::ErrorInfo(mirrored.error()));
            Log::print("✅ NodeFactory: Read actual content from " + fileName + " (" +
                       QString::number(characterCount(*text)) + " chars)");
            content = *text;
        } else {
            content = FileDropHandler::embedText(FileType::note, displayName, relativePath, fileName);
            Log::print("⚠️ NodeFactory: Could not read file content, using reference");
        }
    } else {
        content = FileDropHandler::embedText(fileType, displayName, relativePath, fileName);
    }
    NoteNode node =
        NoteNode::make(QUuid::createUuid(), displayName, Rect(at.x - 110, at.y - 70, 220, 140), at);
    node.ref = relativePath;
    node.markdownContent = content;
    node.createdFromFileDrop = true;
    Log::print("✅ NodeFactory: Created reference node '" + node.title + "' for file: " + relativePath);
    co_return node;
}

QCoro::Task<std::expected<NoteNode, NodeFactoryFailure>>
NodeFactory::duplicateNode(NoteNode node, Point offset, const CanvasStateAccess&) {
    NoteNode copy = node;
    copy.id = QUuid::createUuid();
    copy.bounds.origin = copy.bounds.origin + offset;
    copy.position = copy.position + offset;
    copy.createdAt = Date::now();
    copy.modifiedAt = copy.createdAt;
    if (!node.ref || node.ref->isEmpty())
        co_return std::unexpected(NodeFactoryFailure{NodeFactoryError::cannotDuplicateNoRef});
    const auto root = vaultManager_.vaultPath();
    if (!root)
        co_return std::unexpected(NodeFactoryFailure{NodeFactoryError::cannotDuplicateVaultNotInitialized});

    const QUrl source = FileReferenceManager::resolveVaultRelativePath(*node.ref, *root);
    // The copy is written beside the source: only inside the Vault.
    if (!PathUtils::resolvedInside(source, {*root}))
        co_return std::unexpected(NodeFactoryFailure{VaultError::invalidLocation(source.toLocalFile())});
    const QFileInfo sourceInfo(source.toLocalFile());
    const QString folder = sourceInfo.path();
    const QString extension = sourceInfo.suffix();
    const QString stem = NoteNode::sanitizeTitle(sourceInfo.completeBaseName());
    const auto candidateFor = [&](const QString& name) {
        return QUrl::fromLocalFile(
            QDir(folder).filePath(extension.isEmpty() ? name : name + "." + extension));
    };
    QString name = stem;
    QUrl candidate = candidateFor(name);
    for (int n = 1; QFileInfo::exists(candidate.toLocalFile()); ++n) {
        name = stem + " " + QString::number(n);
        candidate = candidateFor(name);
    }
    auto noteID = co_await vaultManager_.createNote(candidate, copy.markdownContent, std::nullopt);
    if (!noteID)
        co_return std::unexpected(NodeFactoryFailure{noteID.error()});
    const QString oldTitle = node.title;
    copy.title = name;
    copy.noteId = *noteID;
    copy.contentFingerprint = DocumentIdentity::contentFingerprint(copy.markdownContent);
    copy.ref = vaultRelativeReference(candidate, *root);
    Log::print("✅ NodeFactory: Duplicated node '" + oldTitle + "' → '" + copy.title + "' with new ref '" +
               *copy.ref + "'");
    co_return copy;
}

} // namespace vorn
