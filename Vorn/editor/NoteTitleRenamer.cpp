#include "Vorn/editor/NoteTitleRenamer.h"

#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/editor/NoteEditorCanvas.h"
#include "VornCore/Base/Log.h"

#include <QFileInfo>
#include <QPointer>

namespace vorn {

NoteTitleRenamer::NoteTitleRenamer(NoteEditorCanvas* canvas, ToastManager& toasts, QObject* parent)
    : QObject(parent), canvas_(canvas), toasts_(toasts) {}

void NoteTitleRenamer::renameNote(NoteNode& node, const QString& title, const QUuid& noteID) {
    if (node.id != noteID)
        return;
    node.title = title;
    if (title.isEmpty())
        return;
    performRename(title, node.ref, node.id);
}

QCoro::Task<> NoteTitleRenamer::performRename(QString title, std::optional<QString> ref, QUuid noteID) {
    QPointer<NoteTitleRenamer> self(this);
    ++running_;
    RenameOutcome outcome;
    bool attempted = false;
    if (onRename) {
        attempted = true;
        outcome = co_await onRename(title);
    } else if (ref && !ref->isEmpty() &&
               NoteNode::sanitizeTitle(title) == QFileInfo(*ref).completeBaseName()) {
        // The file already has the title's name.
    } else if (title == lastSavedTitle) {
        --running_;
        co_return;
    } else if (canvas_) {
        attempted = true;
        outcome = co_await canvas_->renameNodeFile(noteID, title);
    } else {
        outcome = std::unexpected(u"No canvas to rename the note on"_qs);
        attempted = true;
    }
    if (!self)
        co_return;
    --running_;
    if (outcome) {
        lastSavedTitle = title;
        emit renameFinished(title, true);
        co_return;
    }
    (void)attempted;
    Log::print(u"⚠️ Note rename failed: "_qs + outcome.error());
    if (onFailure) {
        onFailure(failureMessage);
    } else {
        ToastData toast;
        toast.message = failureMessage;
        toast.style = ToastStyle::error;
        toasts_.show(std::move(toast));
    }
    emit renameFinished(title, false);
}

QString NoteTitleRenamer::folderLabel(const std::optional<QString>& ref,
                                      const std::optional<QString>& vaultDisplayName) {
    QString path = ref.value_or(QString());
    const qsizetype slash = path.lastIndexOf(u'/');
    path = slash >= 0 ? path.left(slash) : QString();
    if (!path.isEmpty())
        return path;
    if (vaultDisplayName)
        return *vaultDisplayName;
    return u"Vault"_qs;
}

} // namespace vorn
