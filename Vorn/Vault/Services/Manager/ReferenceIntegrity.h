#pragma once

// The reference rewriter as the Vault file operations see it: after a note
// was renamed, moved or deleted on disk, canvas nodes that point to it are
// rewritten to the new path or marked as broken references.
//
// This base changes nothing and answers an empty result, so the Vault file
// operations work without a rewriter; the application gives its Vault
// manager and file-system monitor the real one. GUI thread only.
//
// Callers treat a failure as non-fatal: the file operation has already
// happened and stays.

#include "Vorn/Vault/Services/Manager/RefactorResult.h"

#include <QString>
#include <QUrl>
#include <expected>
#include <qcoro/qcorotask.h>

namespace vorn {

class CanvasStateAccess;

struct RefactorError {
    QString localizedDescription;
    friend bool operator==(const RefactorError&, const RefactorError&) = default;
};

class ReferenceIntegrity {
public:
    virtual ~ReferenceIntegrity() = default;

    // The note at `oldPath` now lives at `newPath`. `canvasState` is the open
    // canvas, or null; it may be gone once the call has suspended.
    virtual QCoro::Task<std::expected<RefactorResult, RefactorError>>
    refactorFileRename(QUrl oldPath, QUrl newPath, CanvasStateAccess* canvasState);

    // The note at `path` was deleted.
    virtual QCoro::Task<std::expected<RefactorResult, RefactorError>>
    refactorFileDeletion(QUrl path, CanvasStateAccess* canvasState);
};

} // namespace vorn
