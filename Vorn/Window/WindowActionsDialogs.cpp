// The rename and remove-from-note dialogs' actions.

#include "Vorn/Window/WindowActions.h"

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/views/VornDialog.h"
#include "VornCore/Base/Log.h"

#include <QPointer>
#include <algorithm>

namespace vorn {

namespace {
// Tells the user, not only the log, that the action did nothing.
void refuseUnavailable(ToastManager& toasts, const char* message) {
    Log::print(QStringLiteral("⚠️ ContentView: %1").arg(QString::fromUtf8(message)));
    ToastData toast;
    toast.message = QString::fromUtf8(message);
    toast.style = ToastStyle::warning;
    toasts.show(std::move(toast));
}

// A coroutine of its own: nothing it uses lives in the caller's closure.
QCoro::Task<void> renameStandaloneNote(WindowServices services, QString title, QPointer<CanvasState> state) {
    co_await services.vaultCoordinator.renameStandaloneNoteFile(std::move(title), state);
}
} // namespace

WindowActions::WindowActions(CanvasState& canvasState, CanvasWindowLayout& windowLayout,
                             WindowInterfaceState& ui, WindowServices services)
    : canvasState_(canvasState), windowLayout_(windowLayout), ui_(ui), services_(services) {
    removeExcerptFromNote = [toasts = &services.toastManager()](CanvasState&, QUuid) -> QCoro::Task<void> {
        refuseUnavailable(*toasts, removeExcerptUnavailable);
        co_return;
    };
    useLinkLabelInNote = [toasts = &services.toastManager()](CanvasState&, QUuid, int) {
        refuseUnavailable(*toasts, useLinkLabelUnavailable);
    };
    // The stand-alone note editor belongs to the Vault coordinator: its node,
    // the chain of saves of its edits and the rename of its file.
    standaloneEditorNode = [services] { return services.vaultCoordinator.standaloneEditorNode(); };
    saveStandaloneNoteEdit = [services, state = QPointer(&canvasState)](const NoteNode& edited) {
        if (state)
            services.vaultCoordinator.saveStandaloneNoteEdit(edited, *state, std::nullopt);
    };
    renameStandaloneNoteFile = [services](QString title, CanvasState& state) {
        return renameStandaloneNote(services, std::move(title), QPointer(&state));
    };
    animateReservedWidth = [this](double to, std::function<void()> completion) {
        ui_.reservedDockedWidth = to;
        ui_.notifyChanged();
        if (completion)
            completion();
    };
}

bool WindowActions::canCommitNodeRename() const {
    return !ui_.renameText.trimmed().isEmpty();
}

void WindowActions::cancelNodeRename() {
    ui_.nodeToRename.reset();
    ui_.renameText.clear();
    ui_.notifyChanged();
}

void WindowActions::commitNodeRename() {
    if (ui_.nodeToRename && !ui_.renameText.isEmpty())
        (void)renameNode(ui_.nodeToRename->id, ui_.renameText); // runs on; the dialog closes now
    ui_.nodeToRename.reset();
    ui_.renameText.clear();
    ui_.notifyChanged();
}

QCoro::Task<void> WindowActions::renameNode(QUuid nodeID, QString name) {
    const QPointer<CanvasState> state(&canvasState_);
    const WindowServices services = services_;
    const auto renamed = co_await canvasState_.renameNodeFile(nodeID, name);
    if (!state)
        co_return;
    // The dialog has closed already: a failure must not pass for a rename.
    if (!renamed)
        services.showWarningToast(renamed.error().isEmpty() ? QString::fromUtf8(renameFailedFallback)
                                                            : renamed.error());
    co_await services.canvasStateManager.autoSave(state);
}

void WindowActions::cancelDiagramRename() {
    ui_.groupToRenameID.reset();
    ui_.groupRenameText.clear();
    ui_.notifyChanged();
}

void WindowActions::commitDiagramRename() {
    if (ui_.groupToRenameID) {
        if (const auto previous = canvasState_.content().diagramPrimitive(*ui_.groupToRenameID)) {
            DiagramPrimitive renamed = *previous;
            renamed.title = ui_.groupRenameText.trimmed(); // an empty title stays a title
            canvasState_.replaceDiagramPrimitive(renamed);
            canvasState_.commitDiagramPrimitiveEdit(*previous, QStringLiteral("Rename Diagram"));
        }
    }
    ui_.groupToRenameID.reset();
    ui_.groupRenameText.clear();
    ui_.notifyChanged();
}

std::vector<VornDialogAction> WindowActions::linkRemovalActions() {
    std::vector<VornDialogAction> actions;
    const std::optional<QUuid> linkID = canvasState_.requests().linkToRemoveFromNote();
    const auto& links = canvasState_.content().links();
    const auto link = linkID ? std::ranges::find(links, *linkID, &Link::id) : links.end();
    if (link != links.end()) {
        for (const Mention& mention : canvasState_.linkMentions(*link)) {
            actions.push_back({mention.sentence, VornButtonRole::destructive, true, false,
                               [this, id = link->id, mention] { confirmRemoveLinkFromNote(id, mention); }});
        }
    }
    actions.push_back({QStringLiteral("Cancel"), VornButtonRole::cancel, true, false,
                       [this] { canvasState_.requests().setLinkToRemoveFromNote(std::nullopt); }});
    return actions;
}

void WindowActions::cancelExcerptRemoval() {
    ui_.excerptToRemoveFromNote.reset();
    ui_.notifyChanged();
}

void WindowActions::removeExcerptText() {
    if (ui_.excerptToRemoveFromNote && removeExcerptFromNote)
        (void)removeExcerptFromNote(canvasState_, *ui_.excerptToRemoveFromNote);
    ui_.excerptToRemoveFromNote.reset();
    ui_.notifyChanged();
}

} // namespace vorn
