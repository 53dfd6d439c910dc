// File nodes of the canvas state: a node for a file already in the Vault,
// renaming the file behind a node, and the presentation of drop warnings.
//
// Both operations are coroutines on the GUI thread. The user may edit,
// switch canvases or delete the node while they are suspended, so each reads
// the model afresh after every suspension and writes by index only within
// one uninterrupted run. A state destroyed meanwhile ends them.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/FileNodeRequest.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/sync/CRDTCoordinator.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Text/StrictUTF8.h"
#include "VornCore/Vault/FileReferenceManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace vorn {

namespace {

// The last extension of a file name ("a.b.md" -> "md"; none for ".md" or "a").
QString pathExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.mid(dot + 1) : QString();
}

// The whole file as UTF-8 text; nothing when it cannot be read or decoded.
std::optional<QString> readUTF8(const QUrl& url) {
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return text::decodeStrictUTF8(bytes);
}

} // namespace

QCoro::Task<std::optional<NoteNode>> CanvasState::addFileNode(FileNodeRequest request) {
    const QPointer<CanvasState> self(this);
    const std::optional<QUrl> before = currentCanvasPath_;
    NodeFactory& factory = fileNodeFactory != nullptr ? *fileNodeFactory : NodeFactory::shared();
    const NoteNode node = co_await factory.createReferenceNode(request.fileType, request.relativePath,
                                                               request.worldPosition, *this);
    if (!self || before != currentCanvasPath_)
        co_return std::nullopt; // another canvas is shown now: neither gets the node

    const QString ref = node.ref.value_or(QString());
    Log::print(QStringLiteral("✅ CanvasState: Node ref is '") + ref + QStringLiteral("', relativePath is '") +
               request.relativePath + QStringLiteral("'"));
    // Undo removes the node and leaves the file alone.
    if (!addNodeWithUndo(node, QStringLiteral("Add File Node"), false)) {
        // Refused as a duplicate: the node was not added, so it is not reported as created.
        Log::print(QStringLiteral("⚠️ CanvasState: File node with ref '") + ref +
                   QStringLiteral("' is already on the canvas"));
        co_return std::nullopt;
    }
    Log::print(QStringLiteral("✅ CanvasState: Created node '") + node.title +
               QStringLiteral("' from dropped file with ref: '") + ref + QStringLiteral("'"));
    co_return node;
}

QCoro::Task<std::expected<void, QString>> CanvasState::renameNodeFile(QUuid nodeID, QString newName) {
    const QPointer<CanvasState> self(this);
    const std::optional<NoteNode> node = content_->node(nodeID);
    if (!node || !node->ref || node->ref->isEmpty()) {
        Log::print(QStringLiteral("⚠️ CanvasState: Cannot rename file - node has no valid reference"));
        co_return std::unexpected(QStringLiteral("This node has no file to rename."));
    }
    if (!vaultRoot) {
        Log::print(QStringLiteral("⚠️ CanvasState: Cannot rename file - no vault root available"));
        co_return std::unexpected(QStringLiteral("No Vault is open."));
    }
    const QUrl root = *vaultRoot;
    const QUrl oldURL = FileReferenceManager::resolveVaultRelativePath(*node->ref, root, std::nullopt);
    const QString ext = pathExtension(oldURL.fileName());
    const QString base = NoteNode::sanitizeTitle(newName);
    const QString fileName = ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
    // The file stays in its folder.
    const QUrl newURL =
        QUrl::fromLocalFile(QFileInfo(oldURL.toLocalFile()).path() + QLatin1Char('/') + fileName);
    if (oldURL.path() == newURL.path())
        co_return {};

    Log::print(QStringLiteral("📝 CanvasState: Renaming file from '") + oldURL.fileName() +
               QStringLiteral("' to '") + newURL.fileName() + QStringLiteral("'"));
    VaultManager& vault = *excerptVault;
    // The Vault manager checks that the file lies inside the Vault and
    // rewrites the references of saved canvases (and of this one).
    const auto renamed = co_await vault.renameItem(oldURL, newURL, true, this);
    if (!renamed) {
        Log::print(QStringLiteral("❌ CanvasState: Failed to rename file: ") +
                   renamed.error().errorDescription());
        co_return std::unexpected(renamed.error().errorDescription());
    }
    if (!self)
        co_return {};

    const auto it = std::ranges::find(content_->nodes(), nodeID, &NoteNode::id);
    if (it == content_->nodes().end())
        co_return {}; // deleted meanwhile: not recreated, not published
    const auto index = static_cast<std::size_t>(it - content_->nodes().begin());
    const QString newRef =
        FileReferenceManager::makeVaultRelativePath(newURL, root, std::nullopt).value_or(newURL.fileName());
    NoteNode updated = content_->nodes()[index];
    updated.ref = newRef;
    updated.title = base;
    updated.modifiedAt = Date::now();
    replaceNodeAt(index, updated, node->title);
    Log::print(QStringLiteral("✅ CanvasState.renameNodeFile: Updated node ref to '") + newRef +
               QStringLiteral("'"));

    // Only ".md" notes are republished; "markdown" and "txt" are renamed alone.
    if (ext.toLower() != QLatin1String("md"))
        co_return {};
    const auto text = readUTF8(newURL);
    if (!text)
        co_return {};
    // A failed publish is silent: the node keeps its new ref and title.
    (void)co_await crdt_->publishNoteContent(*text, newURL, vault);
    co_return {};
}

} // namespace vorn
