// Key commands, undo and redo. Nothing happens without an open canvas or
// while a loaded canvas is being installed. Commands that would disturb
// typed writing (tool changes, undo, redo, delete) wait behind it and are
// then carried out once.

#include "Vorn/Canvas/CanvasCoordinator.h"

#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Theme/VornAnimation.h"

#include <type_traits>

namespace vorn {

namespace {

bool acceptsCommands(CanvasState& state) {
    return state.hasOpenCanvas() && !state.isInstallingLoadedCanvas();
}

bool waitsForWriting(const CanvasKeyCommand& command) {
    return command.as<CanvasKeyCommand::SelectTool>() || command.as<CanvasKeyCommand::SwapTool>() ||
           command.as<CanvasKeyCommand::Undo>() || command.as<CanvasKeyCommand::Redo>() ||
           command.as<CanvasKeyCommand::DeleteSelection>();
}

} // namespace

void CanvasCoordinator::handle(const CanvasKeyCommand& keyCommand) {
    if (!acceptsCommands(canvasState))
        return;
    if (waitsForWriting(keyCommand)) {
        const WeakRef weak = weakRef();
        auto again = PendingWritingAction::command([weak, keyCommand] {
            if (CanvasCoordinator* self = weak.get())
                self->handle(keyCommand);
        });
        if (enqueueWritingActionIfNeeded(std::move(again)))
            return;
    }
    using K = CanvasKeyCommand;
    std::visit(
        [&](const auto& command) {
            using T = std::decay_t<decltype(command)>;
            if constexpr (std::is_same_v<T, K::SelectTool>) {
                canvasState.commitMarkEdit();
                canvasState.commitExcerptEdit();
                withAnimation(VornAnimation::toolChange(), [&] { toolState.selectTool(command.tool); });
            } else if constexpr (std::is_same_v<T, K::ShowShortcutHints>) {
                if (toolState.showToolbarShortcutHints() != command.show)
                    withAnimation(VornAnimation::inspectorOpening(),
                                  [&] { toolState.setShowToolbarShortcutHints(command.show); });
            } else if constexpr (std::is_same_v<T, K::Zoom>) {
                canvasState.zoomToScale(command.factor * canvasState.metalRuntime().zoomScale(),
                                        windowLayout);
            } else if constexpr (std::is_same_v<T, K::NudgeSelection>) {
                nudgeSelection(command.deltaWorld.x, command.deltaWorld.y);
            } else if constexpr (std::is_same_v<T, K::SwapTool>) {
                withAnimation(VornAnimation::toolChange(), [&] { toolState.selectPreviousTool(); });
            } else if constexpr (std::is_same_v<T, K::Undo>) {
                if (toolState.performUndo)
                    toolState.performUndo();
            } else if constexpr (std::is_same_v<T, K::Redo>) {
                if (toolState.performRedo)
                    toolState.performRedo();
            } else if constexpr (std::is_same_v<T, K::DeleteSelection>) {
                deleteSelection();
            } else if constexpr (std::is_same_v<T, K::Dismiss>) {
                dismiss();
            } else {
                // The rectangle command and the held pan key are the input view's.
                static_assert(std::is_same_v<T, K::RectangleCommand> || std::is_same_v<T, K::HoldPan>);
            }
        },
        keyCommand.value);
}

void CanvasCoordinator::undo() {
    if (!acceptsCommands(canvasState))
        return;
    const WeakRef weak = weakRef();
    auto again = PendingWritingAction::command([weak] {
        if (CanvasCoordinator* self = weak.get())
            self->undo();
    });
    if (enqueueWritingActionIfNeeded(std::move(again)))
        return;
    canvasState.vornUndoManager().undo();
}

void CanvasCoordinator::redo() {
    if (!acceptsCommands(canvasState))
        return;
    const WeakRef weak = weakRef();
    auto again = PendingWritingAction::command([weak] {
        if (CanvasCoordinator* self = weak.get())
            self->redo();
    });
    if (enqueueWritingActionIfNeeded(std::move(again)))
        return;
    canvasState.vornUndoManager().redo();
}

} // namespace vorn
