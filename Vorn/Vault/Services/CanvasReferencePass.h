#pragma once

// The work of the reference rewriter on the stored canvas documents, as one
// pass that runs away from the GUI thread: list the canvas documents, find
// the nodes whose file reference names a file, and rewrite (rename, move) or
// flag (deletion) those nodes.
//
// Each document is read once. The bytes read by the search are the backup
// of an affected document and the template its new bytes are built from, so
// an affected document is read once and written at most once, and every
// write replaces the file whole (SidecarFileSystem::writeAtomically).
//
// All or nothing across documents: when one affected document cannot be
// rewritten, every document rewritten before it gets its backup back (again
// as an atomic replacement). A failed write-back is reported as
// `rollbackFailed` naming each document that kept its rewritten content.
//
// A document that changed on disk between the search and its write (the
// open canvas saved meanwhile) is read again and edited from its new bytes,
// so the save is not overwritten with the older content.
//
// Stateless; any thread. Files are touched only through the given file
// system, logging goes to the Vault log's "SmartRefactor" category.

#include "Vorn/Vault/Services/detail/FileError.h"
#include "VornCore/Vault/FileReferenceManager.h"

#include <QString>
#include <QUrl>
#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <vector>

namespace vorn {

class SidecarFileSystem;

// The failure of a rename or deletion refactor.
struct SmartRefactorError {
    enum class Kind {
        backupFailed,
        updateFailed,
        rollbackFailed,
        canvasNotFound,
        invalidCanvas,
        noReferencesFound,
        // The search could not list a folder or read a document: the file
        // layer's own description, unchanged.
        fileAccess,
    };
    Kind kind = Kind::updateFailed;
    QString text;

    // "Failed to update references: <text>" and so on.
    QString description() const;

    friend bool operator==(const SmartRefactorError&, const SmartRefactorError&) = default;
};

std::ostream& operator<<(std::ostream& os, const SmartRefactorError& e);

// The canvas documents below `folder`, depth first in name order: entries
// whose name starts with "." are skipped, files count when their extension
// is exactly "json" or "vorncanvas".
[[nodiscard]] std::expected<std::vector<QUrl>, FileError> listCanvasDocuments(const QUrl& folder,
                                                                              const SidecarFileSystem& fs);

struct CanvasReferenceQuery {
    QUrl vaultRoot;
    // The sidecar's canvas storage; nothing when the Vault has no sidecar.
    std::optional<QUrl> canvasesFolder;
    QUrl target;
};

// The nodes of every stored canvas document whose reference names the
// target, document after document in node order. A missing or undecodable
// document has no hits; a folder that cannot be listed or a document that
// cannot be read fails the search.
[[nodiscard]] std::expected<std::vector<ReferenceSearchResult>, FileError>
findCanvasReferences(const CanvasReferenceQuery& query, const SidecarFileSystem& fs);

struct CanvasReferenceEdit {
    enum class Kind { rename, markBroken };
    Kind kind = Kind::rename;
    CanvasReferenceQuery query;
    QUrl newPath;                  // rename only
    bool resolvedViaIndex = false; // rename only: nodes with a note identity stay as they are
    int progressThreshold = 10;
};

struct CanvasReferenceOutcome {
    int referenceCount = 0;
    int affectedCanvasCount = 0;
    std::vector<QUrl> updatedCanvases;
    int updatedNodeCount = 0;

    friend bool operator==(const CanvasReferenceOutcome&, const CanvasReferenceOutcome&) = default;
};

// Called from the pass's thread with a new progress, a new step text, or
// both.
using CanvasReferenceProgress = std::function<void(std::optional<double>, std::optional<QString>)>;

// Finds the references and rewrites or flags them in every affected
// document. Fails with the search's error (`fileAccess`), `updateFailed`
// when a document could not be rewritten and every rewritten one was
// restored, or `rollbackFailed` when a restore failed as well.
[[nodiscard]] std::expected<CanvasReferenceOutcome, SmartRefactorError>
applyCanvasReferenceEdit(const CanvasReferenceEdit& edit, const SidecarFileSystem& fs,
                         const CanvasReferenceProgress& progress = {});

} // namespace vorn
