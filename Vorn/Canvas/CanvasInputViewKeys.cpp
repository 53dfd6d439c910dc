// Keys, focus, hover and the secondary click of the canvas input view.

#include "Vorn/Canvas/CanvasInputView.h"

#include "VornCore/Canvas/Input/CanvasInputLog.h"
#include "VornCore/Canvas/Input/QtKeyMapping.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>

namespace vorn {

using S = CanvasInputState;
using P = CanvasInputPresentationEvent;

// Undo, redo and zoom also work while the keyboard belongs to another widget
// of the window, so they are window-wide shortcuts; text fields claim their
// own undo keys first (shortcut override), and undo and redo stand back while
// a text field has the focus.
void CanvasInputView::installKeyCommands() {
    struct Entry {
        QKeySequence keys;
        std::function<void()> action;
    };
    const double zoomIn = CanvasInputPolicy::zoomKeyStep;
    const double zoomOut = 1 / CanvasInputPolicy::zoomKeyStep;
    auto zoom = [this](double factor) {
        if (auto handler = onKeyCommand)
            handler(CanvasKeyCommand{CanvasKeyCommand::Zoom{factor}});
    };
    const Entry entries[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { handleHistoryCommand({CanvasKeyCommand::Undo{}}); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
         [this] { handleHistoryCommand({CanvasKeyCommand::Redo{}}); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), [zoom, zoomIn] { zoom(zoomIn); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), [zoom, zoomIn] { zoom(zoomIn); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), [zoom, zoomOut] { zoom(zoomOut); }},
    };
    for (const auto& entry : entries) {
        auto* action = new QAction(this);
        action->setShortcut(entry.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, entry.action);
        addAction(action);
        keyCommands_.push_back(action);
    }
}

// A text field or editor elsewhere in the window owns the keyboard.
bool CanvasInputView::isTextInputFocusedElsewhere() const {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused == this || focused->window() != window())
        return false;
    return focused->testAttribute(Qt::WA_InputMethodEnabled);
}

void CanvasInputView::keyPressEvent(QKeyEvent* event) {
    if (isTextInputFocusedElsewhere()) {
        event->ignore();
        return;
    }
    auto press = canvasKeyPressFromQt(event->key(), event->modifiers());
    auto command = press ? CanvasKeyCommand::from(press->usage, press->modifiers) : std::nullopt;
    if (!command) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    handleKeyCommand(*command);
}

void CanvasInputView::keyReleaseEvent(QKeyEvent* event) {
    auto press = canvasKeyPressFromQt(event->key(), event->modifiers());
    auto command = press ? CanvasKeyCommand::from(press->usage, press->modifiers) : std::nullopt;
    const bool hints = command && command->as<CanvasKeyCommand::ShowShortcutHints>();
    const bool holdPan = command && command->as<CanvasKeyCommand::HoldPan>();
    if (!hints && !holdPan) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat())
        return; // the key is still down
    if (hints) {
        if (auto handler = onKeyCommand)
            handler(CanvasKeyCommand{CanvasKeyCommand::ShowShortcutHints{false}});
    } else {
        coordinator_->isSpaceHeld = false;
    }
}

void CanvasInputView::handleKeyCommand(const CanvasKeyCommand& command) {
    if (auto rect = command.as<CanvasKeyCommand::RectangleCommand>()) {
        coordinator_->keyDown(rect->action);
        return;
    }
    if (command.as<CanvasKeyCommand::HoldPan>()) {
        coordinator_->isSpaceHeld = true;
        return;
    }
    if (command.as<CanvasKeyCommand::Dismiss>()) {
        if (coordinator_->state().is<S::Drawing>()) {
            resetPencilRecognizers();
            send(P::PencilCancelled{});
            coordinator_->pencilCancelled();
        } else {
            coordinator_->gestureCancelled();
        }
    }
    if (auto handler = onKeyCommand)
        handler(command);
}

void CanvasInputView::handleHistoryCommand(const CanvasKeyCommand& command) {
    if (isTextInputFocusedElsewhere())
        return;
    if (auto handler = onKeyCommand)
        handler(command);
}

void CanvasInputView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    coordinator_->isSpaceHeld = false;
    if (auto handler = onKeyCommand)
        handler(CanvasKeyCommand{CanvasKeyCommand::ShowShortcutHints{false}});
}

// --- Hover ----------------------------------------------------------------------------------------------

void CanvasInputView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hoverEnded();
}

void CanvasInputView::hoverMoved(Point viewport) {
    lastHoverViewportLocation_ = viewport;
    updateHover(viewport);
}

void CanvasInputView::hoverEnded() {
    cancelHoverPreview();
    publishNodeHover(std::nullopt, std::nullopt);
}

void CanvasInputView::updateHover(Point viewport) {
    if (!allowsHoverPreview()) {
        cancelHoverPreview();
        publishNodeHover(std::nullopt, std::nullopt);
        return;
    }
    auto topmost = std::find_if(nodeFrames.rbegin(), nodeFrames.rend(),
                                [&](const auto& entry) { return entry.frame.contains(viewport); });
    if (topmost == nodeFrames.rend()) {
        cancelHoverPreview();
        publishNodeHover(std::nullopt, std::nullopt);
        return;
    }
    macPendingHoverNodeID_ = topmost->id;
    macPendingHoverViewportLocation_ = viewport;
    macHoverPreviewWorkItem_.start(); // restarts: only a pointer at rest publishes
}

bool CanvasInputView::allowsHoverPreview() const {
    const CanvasInputState& state = coordinator_->state();
    if (auto d = state.as<S::Drawing>()) {
        if (d->substate.as<DrawingSubstate::LassoStroke>())
            return false;
    } else if (auto m = state.as<S::ModifierActive>()) {
        if (m->substate.as<ModifierSubstate::PencilLasso>())
            return false;
    } else if (!state.is<S::Idle>() && !state.is<S::PencilSuppressedAfterModifierCancel>()) {
        return false;
    }
    return !provideIsFlowBActive();
}

void CanvasInputView::cancelHoverPreview() {
    macHoverPreviewWorkItem_.stop();
    macPendingHoverNodeID_.reset();
    macPendingHoverViewportLocation_.reset();
}

void CanvasInputView::hoverPreviewFired() {
    if (!allowsHoverPreview() || !macPendingHoverNodeID_)
        return;
    publishNodeHover(macPendingHoverNodeID_, macPendingHoverViewportLocation_);
}

void CanvasInputView::publishNodeHover(std::optional<QUuid> nodeID, std::optional<Point> location) {
    if (!nodeHoverGate_.shouldPublish(nodeID))
        return;
    QMetaObject::invokeMethod(
        this,
        [this, nodeID, location] {
            if (auto handler = onNodeHoverChanged)
                handler(nodeID, location);
        },
        Qt::QueuedConnection);
}

// --- Secondary click ------------------------------------------------------------------------------------

// Qt sends a context-menu event for a right click (and for the menu key); the
// right button's release reports the click only when no such event came
// during the press.
void CanvasInputView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    contextMenuSincePress_ = true;
    requestSecondaryTap(viewportPoint(event->pos()));
}

void CanvasInputView::requestSecondaryTap(Point viewport) {
    if (isResolvingSecondaryTap_)
        return;
    isResolvingSecondaryTap_ = true;
    CanvasInputLog::hold("secondary tap at " + describe(viewport));
    coordinator_->secondaryTapped(hitTarget(viewport), world(viewport));
    QMetaObject::invokeMethod(
        this, [this] { isResolvingSecondaryTap_ = false; }, Qt::QueuedConnection);
}

} // namespace vorn
