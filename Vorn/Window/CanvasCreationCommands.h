#pragma once

// The "Insert" menu of the menu bar: "New Node (N)" and "New Region (G)".
// They start the creation of a note node or a region on the focused
// window's canvas through the creation action that window publishes
// (`CanvasCreationAction`, a function of the drawing tool); the menu knows
// no canvas. Both items are disabled exactly while no focused window
// publishes an action, re-read whenever the menu opens and whenever the
// focused window changes; a press reads the action again and does nothing
// when it is gone by then. The letters in the titles are hints only: the
// canvas's own key handling answers N and G, so the items carry no
// shortcut. GUI thread only.

#include "VornCore/Canvas/Presentation/DrawingTool.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QAction;
class QMainWindow;
class QMenu;

namespace vorn {

class WindowRootView;

using CanvasCreationAction = std::function<void(DrawingTool)>;

class CanvasCreationCommands final : public QObject {
    Q_OBJECT

public:
    // `focusedCreate` answers the focused window's creation action, or none.
    CanvasCreationCommands(QMenu& menu, std::function<std::optional<CanvasCreationAction>()> focusedCreate,
                           QObject* parent = nullptr);

    QAction* newNodeAction() const { return newNode_; }
    QAction* newRegionAction() const { return newRegion_; }
    // Reads the focused value again and enables the items by it.
    void refresh();

private:
    void trigger(DrawingTool tool);

    std::function<std::optional<CanvasCreationAction>()> focusedCreate_;
    QAction* newNode_ = nullptr;
    QAction* newRegion_ = nullptr;
};

// The root view's creation action: the creation of a node or region
// through the window's tool state, while the window may begin one.
CanvasCreationAction canvasCreationAction(WindowRootView& root);

// Adds the "Insert" menu to the window's menu bar. The window's action is
// published while the window and its root view live: the menu bar belongs
// to that one window, so it is the focused one whenever the menu is used.
CanvasCreationCommands* installInsertMenu(QMainWindow& window, WindowRootView& root);

} // namespace vorn
