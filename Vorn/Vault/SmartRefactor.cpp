#include "Vorn/Vault/SmartRefactor.h"

#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace vorn {

namespace {

constexpr auto smartRefactorCategory = VaultLog::Category::smartRefactor;

QString refactorFileName(const QUrl& url) {
    return QFileInfo(url.toLocalFile()).fileName();
}

double refactorSecondsSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

RefactorError refactorPlainError(const SmartRefactorError& error) {
    return RefactorError{error.description()};
}

} // namespace

SmartRefactor::SmartRefactor(VaultManager& vault, const SidecarFileSystem& fs, QObject* parent)
    : QObject(parent), vault_(vault), fs_(fs) {
    setShared(this);
}

SmartRefactor::~SmartRefactor() {
    if (&shared() == this)
        setShared(nullptr);
}

void SmartRefactor::begin(const QString& operation) {
    isRefactoring_ = true;
    currentOperation_ = operation;
    progress_ = 0.0;
    emit changed();
}

void SmartRefactor::finish() {
    isRefactoring_ = false;
    progress_ = 1.0;
    currentOperation_.clear();
    emit changed();
}

void SmartRefactor::apply(std::optional<double> progress, std::optional<QString> operation) {
    if (progress)
        progress_ = *progress;
    if (operation)
        currentOperation_ = *operation;
    emit changed();
}

CanvasReferenceQuery SmartRefactor::query(const QUrl& target) const {
    CanvasReferenceQuery query;
    query.target = target;
    if (vault_.vaultPath())
        query.vaultRoot = *vault_.vaultPath();
    if (vault_.sidecar())
        query.canvasesFolder = vault_.canvasStorageDirectory();
    return query;
}

QCoro::Task<std::expected<CanvasReferenceOutcome, SmartRefactorError>>
SmartRefactor::runPass(CanvasReferenceEdit edit) {
    if (!vault_.vaultPath())
        co_return CanvasReferenceOutcome{}; // no root: no node can be matched
    QPointer<SmartRefactor> self(this);
    // Progress crosses to the GUI thread as posted events; they arrive in
    // order, before the pass's own completion.
    CanvasReferenceProgress progress = [self](std::optional<double> value, std::optional<QString> text) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, value, text] {
                if (self)
                    self->apply(value, text);
            },
            Qt::QueuedConnection);
    };
    const SidecarFileSystem* fs = &fs_;
    // The future in a statement of its own: g++ 12 destroys temporaries of a
    // co_await expression twice.
    QFuture<std::expected<CanvasReferenceOutcome, SmartRefactorError>> pass =
        QtConcurrent::run([edit, fs, progress] { return applyCanvasReferenceEdit(edit, *fs, progress); });
    auto outcome = co_await pass;
    if (!self)
        co_return std::unexpected(SmartRefactorError{SmartRefactorError::Kind::updateFailed,
                                                     QStringLiteral("The Vault was closed")});
    if (!outcome) {
        if (outcome.error().kind == SmartRefactorError::Kind::fileAccess)
            VaultLog::operationFailed(QStringLiteral("Find references"),
                                      VaultLog::ErrorInfo(outcome.error().description()),
                                      smartRefactorCategory);
        finish();
    }
    co_return outcome;
}

QCoro::Task<std::expected<std::vector<ReferenceSearchResult>, SmartRefactorError>>
SmartRefactor::findReferences(QUrl target) {
    if (!vault_.vaultPath())
        co_return std::vector<ReferenceSearchResult>{};
    const CanvasReferenceQuery q = query(target);
    const SidecarFileSystem* fs = &fs_;
    QFuture<std::expected<std::vector<ReferenceSearchResult>, FileError>> search =
        QtConcurrent::run([q, fs] { return findCanvasReferences(q, *fs); });
    auto found = co_await search;
    if (!found)
        co_return std::unexpected(
            SmartRefactorError{SmartRefactorError::Kind::fileAccess, found.error().description()});
    co_return std::move(*found);
}

QCoro::Task<std::expected<RefactorResult, SmartRefactorError>>
SmartRefactor::renameRefactor(QUrl oldPath, QUrl newPath, QPointer<CanvasStateAccess> canvasState) {
    QElapsedTimer timer;
    timer.start();
    VaultLog::operationStarted(QStringLiteral("Refactor file rename: ") + refactorFileName(oldPath) +
                                   QStringLiteral(" → ") + refactorFileName(newPath),
                               smartRefactorCategory);
    begin(QStringLiteral("Finding references..."));

    bool viaIndex = false;
    if (const auto& root = vault_.vaultPath()) {
        const auto from = FileReferenceManager::makeVaultRelativePath(oldPath, *root, std::nullopt);
        const auto to = FileReferenceManager::makeVaultRelativePath(newPath, *root, std::nullopt);
        if (from && to && vault_.workspaceIndex().recordMove(*from, *to)) {
            VaultLog::success(QStringLiteral("Rename recorded in the WorkspaceIndex: ") + *from +
                                  QStringLiteral(" → ") + *to,
                              smartRefactorCategory);
            viaIndex = true;
        }
    }

    CanvasReferenceEdit edit;
    edit.kind = CanvasReferenceEdit::Kind::rename;
    edit.query = query(oldPath);
    edit.newPath = newPath;
    edit.resolvedViaIndex = viaIndex;
    edit.progressThreshold = progressThreshold;
    auto outcome = co_await runPass(std::move(edit));
    if (!outcome)
        co_return std::unexpected(outcome.error());
    RefactorResult result{oldPath, newPath, {}, 0, 0.0, viaIndex};
    if (outcome->referenceCount == 0) {
        VaultLog::info(QStringLiteral("No references found to ") + refactorFileName(oldPath),
                       smartRefactorCategory);
        result.duration = refactorSecondsSince(timer);
        VaultLog::operationCompleted(QStringLiteral("Refactor file rename (no references)"), result.duration,
                                     smartRefactorCategory);
        finish();
        co_return result;
    }
    result.updatedCanvases = outcome->updatedCanvases;
    result.updatedNodeCount = outcome->updatedNodeCount;
    VaultLog::operationCompleted(QStringLiteral("Refactor file rename"), refactorSecondsSince(timer),
                                 smartRefactorCategory);
    VaultLog::success(QStringLiteral("Updated ") + QString::number(result.updatedNodeCount) +
                          QStringLiteral(" references in ") + QString::number(result.updatedCanvases.size()) +
                          QStringLiteral(" canvases"),
                      smartRefactorCategory);
    apply(1.0, std::nullopt);
    result.duration = refactorSecondsSince(timer);
    if (auto* live = dynamic_cast<CanvasState*>(canvasState.data())) {
        const int updated = live->updateNodeReferences(oldPath, newPath);
        if (updated > 0)
            VaultLog::success(QStringLiteral("Updated ") + QString::number(updated) +
                                  QStringLiteral(" in-memory node references"),
                              smartRefactorCategory);
    }
    finish();
    co_return result;
}

QCoro::Task<std::expected<RefactorResult, SmartRefactorError>>
SmartRefactor::deletionRefactor(QUrl path, QPointer<CanvasStateAccess> canvasState) {
    QElapsedTimer timer;
    timer.start();
    VaultLog::operationStarted(QStringLiteral("Refactor file deletion: ") + refactorFileName(path),
                               smartRefactorCategory);
    begin(QStringLiteral("Removing references..."));
    CanvasReferenceEdit edit;
    edit.kind = CanvasReferenceEdit::Kind::markBroken;
    edit.query = query(path);
    edit.newPath = path;
    auto outcome = co_await runPass(std::move(edit));
    if (!outcome)
        co_return std::unexpected(outcome.error());
    RefactorResult result{path, path, {}, 0, 0.0, false};
    if (outcome->referenceCount == 0) {
        VaultLog::info(QStringLiteral("No references found to ") + refactorFileName(path),
                       smartRefactorCategory);
        result.duration = refactorSecondsSince(timer);
        finish();
        co_return result;
    }
    result.updatedCanvases = outcome->updatedCanvases;
    result.updatedNodeCount = outcome->updatedNodeCount;
    result.duration = refactorSecondsSince(timer);
    VaultLog::success(QStringLiteral("Removed ") + QString::number(result.updatedNodeCount) +
                          QStringLiteral(" references in ") + QString::number(result.updatedCanvases.size()) +
                          QStringLiteral(" canvases"),
                      smartRefactorCategory);
    if (auto* live = dynamic_cast<CanvasState*>(canvasState.data()))
        live->markNodesReferencingDeletedFile(path);
    finish();
    co_return result;
}

QCoro::Task<std::expected<RefactorResult, RefactorError>>
SmartRefactor::refactorFileRename(QUrl oldPath, QUrl newPath, CanvasStateAccess* canvasState) {
    auto result = co_await renameRefactor(std::move(oldPath), std::move(newPath), canvasState);
    if (!result)
        co_return std::unexpected(refactorPlainError(result.error()));
    co_return std::move(*result);
}

QCoro::Task<std::expected<RefactorResult, RefactorError>>
SmartRefactor::refactorFileDeletion(QUrl path, CanvasStateAccess* canvasState) {
    auto result = co_await deletionRefactor(std::move(path), canvasState);
    if (!result)
        co_return std::unexpected(refactorPlainError(result.error()));
    co_return std::move(*result);
}

} // namespace vorn
