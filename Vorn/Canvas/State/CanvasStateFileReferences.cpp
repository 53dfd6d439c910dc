// Node file references of the canvas state: resolving a node's file, and
// keeping references right when files are renamed, moved or deleted. These
// change the live model only; auto-save writes the canvas later.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/PathUtils.h"

#include <set>

namespace vorn {

namespace {

QString pathOf(const std::optional<QUrl>& url) {
    return url ? url->path() : QStringLiteral("nil");
}

// The file name without its last extension ("a.b.md" -> "a.b"; ".md" stays).
QString fileStem(const QUrl& url) {
    const QString name = url.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

bool hasReference(const NoteNode& node) {
    return node.ref && !node.ref->isEmpty();
}

} // namespace

std::optional<QUrl> CanvasState::nodeFileURL(const NoteNode& node) const {
    if (!hasReference(node) || !vaultRoot)
        return std::nullopt;
    return FileReferenceManager::resolveVaultRelativePath(*node.ref, *vaultRoot, std::nullopt);
}

int CanvasState::updateNodeReferences(const QUrl& oldURL, const QUrl& newURL) {
    Log::print(QStringLiteral("🔍 CanvasState.updateNodeReferences called"));
    Log::print(QStringLiteral("   oldPath: ") + oldURL.path());
    Log::print(QStringLiteral("   newPath: ") + newURL.path());
    Log::print(QStringLiteral("   currentCanvasPath: ") + pathOf(currentCanvasPath_));
    Log::print(QStringLiteral("   vaultRoot: ") + pathOf(vaultRoot));
    Log::print(QStringLiteral("   nodes count: ") + QString::number(content_->nodes().size()));
    if (!vaultRoot) {
        Log::print(
            QStringLiteral("⚠️ CanvasState: Cannot update node references - no vault root available"));
        return 0;
    }
    const QUrl root = *vaultRoot;
    const QString oldPath = PathUtils::canonicalVaultPath(oldURL);
    const std::optional<QString> newRef =
        FileReferenceManager::makeVaultRelativePath(newURL, root, std::nullopt);
    const QString newTitle = fileStem(newURL);

    int count = 0;
    const std::vector<NoteNode> walked = content_->nodes();
    for (std::size_t i = 0; i < walked.size(); ++i) {
        const NoteNode& node = walked[i];
        if (!hasReference(node))
            continue;
        Log::print(QStringLiteral("   Checking node '") + node.title + QStringLiteral("' with ref: '") +
                   *node.ref + QStringLiteral("'"));
        const QUrl resolved = FileReferenceManager::resolveVaultRelativePath(*node.ref, root, std::nullopt);
        Log::print(QStringLiteral("   Resolved to: ") + resolved.path());
        const QString resolvedPath = PathUtils::canonicalVaultPath(resolved);
        const bool matches = resolvedPath == oldPath;
        Log::print(QStringLiteral("   Comparing: ") + resolvedPath + QStringLiteral(" vs ") + oldPath);
        Log::print(QStringLiteral("   Match: ") +
                   (matches ? QStringLiteral("true") : QStringLiteral("false")));
        if (!matches)
            continue;

        NoteNode updated = node;
        if (!newRef) {
            // The file left the Vault: a bare file name would name another
            // file of the Vault, so the node keeps its ref and shows as broken.
            updated.isBrokenRef = true;
            updated.modifiedAt = Date::now();
            replaceNodeAt(i, updated, node.title);
            Log::print(QStringLiteral("⚠️ CanvasState: Node '") + node.title +
                       QStringLiteral("' now points outside the vault; marked broken"));
            continue;
        }
        updated.ref = *newRef;
        updated.title = newTitle;
        updated.modifiedAt = Date::now();
        replaceNodeAt(i, updated, node.title);
        ++count;
        Log::print(QStringLiteral("✅ CanvasState: Updated node '") + node.title + QStringLiteral("' ref: ") +
                   *node.ref + QStringLiteral(" → ") + *newRef);
    }
    if (count >= 1)
        Log::print(QStringLiteral("✅ CanvasState: Updated ") + QString::number(count) +
                   QStringLiteral(" node references and titles for file rename"));
    return count;
}

void CanvasState::markNodesReferencingDeletedFile(const QUrl& deletedURL) {
    if (!vaultRoot)
        return;
    const QUrl root = *vaultRoot;

    // Excerpts cut from the deleted note are derived again from an empty note.
    std::vector<QUuid> noteIDs;
    std::set<QUuid> seen;
    for (const Excerpt& excerpt : content_->annotationAnchorList())
        if (excerpt.noteID && seen.insert(*excerpt.noteID).second)
            noteIDs.push_back(*excerpt.noteID);
    for (const QUuid& noteID : noteIDs) {
        if (!excerptVault)
            break;
        const auto entry = excerptVault->workspaceIndex().entry(noteID);
        if (!entry)
            continue;
        const QUrl resolved = FileReferenceManager::resolveVaultRelativePath(entry->path, root, std::nullopt);
        if (!PathUtils::pathsAreEqual(resolved, deletedURL))
            continue;
        refreshExcerpts([noteID](const Excerpt& e) { return e.noteID == noteID; },
                        std::optional<QString>(QString()));
    }

    const QString deletedPath = PathUtils::canonicalVaultPath(deletedURL);
    const std::vector<NoteNode> walked = content_->nodes();
    for (std::size_t i = 0; i < walked.size(); ++i) {
        const NoteNode& node = walked[i];
        if (!hasReference(node))
            continue;
        const QUrl resolved = FileReferenceManager::resolveVaultRelativePath(*node.ref, root, std::nullopt);
        if (PathUtils::canonicalVaultPath(resolved) != deletedPath)
            continue;
        if (i >= content_->nodes().size() || content_->nodes()[i].id != node.id)
            continue; // the list changed under the walk; leave that index alone
        NoteNode broken = content_->nodes()[i];
        broken.isBrokenRef = true;
        broken.modifiedAt = Date::now();
        replaceNodeAt(i, broken, broken.title);
    }
}

} // namespace vorn
