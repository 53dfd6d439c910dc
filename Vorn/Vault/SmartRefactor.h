#pragma once

// The reference rewriter of the application: after a note was renamed or
// moved on disk it records the move in the workspace index and rewrites the
// references and titles of every stored canvas node that named the old
// path, then the nodes of the open canvas; after a note was deleted it flags
// those nodes as broken references.
//
// The stored documents are handled by one CanvasReferencePass on a worker
// thread (each affected document read once and written at most once, whole
// or not at all, every rewritten one restored when another fails); the GUI
// thread only awaits it and takes its progress. The workspace index, the
// open canvas and the published state are touched on the GUI thread only.
//
// Installs itself as the process's ReferenceIntegrity while alive. The
// Vault manager and the file system must outlive it. GUI thread only.

#include "Vorn/Vault/Services/CanvasDocuments/CanvasStateAccess.h"
#include "Vorn/Vault/Services/CanvasReferencePass.h"
#include "Vorn/Vault/Services/Manager/ReferenceIntegrity.h"

#include <QObject>
#include <QPointer>

namespace vorn {

class SidecarFileSystem;
class VaultManager;

class SmartRefactor : public QObject, public ReferenceIntegrity {
    Q_OBJECT

public:
    explicit SmartRefactor(VaultManager& vault, const SidecarFileSystem& fs, QObject* parent = nullptr);
    ~SmartRefactor() override;

    bool isRefactoring() const { return isRefactoring_; }
    double progress() const { return progress_; }
    const QString& currentOperation() const { return currentOperation_; }
    // More references than this show the detailed progress.
    static constexpr int progressThreshold = 10;

    // The typed forms of the two refactors.
    QCoro::Task<std::expected<RefactorResult, SmartRefactorError>>
    renameRefactor(QUrl oldPath, QUrl newPath, QPointer<CanvasStateAccess> canvasState);
    QCoro::Task<std::expected<RefactorResult, SmartRefactorError>>
    deletionRefactor(QUrl path, QPointer<CanvasStateAccess> canvasState);

    // The stored nodes that name `target`.
    QCoro::Task<std::expected<std::vector<ReferenceSearchResult>, SmartRefactorError>>
    findReferences(QUrl target);

    QCoro::Task<std::expected<RefactorResult, RefactorError>>
    refactorFileRename(QUrl oldPath, QUrl newPath, CanvasStateAccess* canvasState) override;
    QCoro::Task<std::expected<RefactorResult, RefactorError>>
    refactorFileDeletion(QUrl path, CanvasStateAccess* canvasState) override;

signals:
    // isRefactoring, progress or currentOperation changed.
    void changed();

private:
    void begin(const QString& operation);
    void finish();
    void apply(std::optional<double> progress, std::optional<QString> operation);
    CanvasReferenceQuery query(const QUrl& target) const;
    // Runs the pass on a worker thread, its progress delivered here. A failed
    // pass is logged and ends the operation; so does a refactor closed meanwhile.
    QCoro::Task<std::expected<CanvasReferenceOutcome, SmartRefactorError>> runPass(CanvasReferenceEdit edit);

    VaultManager& vault_;
    const SidecarFileSystem& fs_;
    bool isRefactoring_ = false;
    double progress_ = 0.0;
    QString currentOperation_;
};

} // namespace vorn
