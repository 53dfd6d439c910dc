#include "Vorn/Window/CanvasCreationCommands.h"

#include "Vorn/Window/WindowRootView.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

namespace vorn {

CanvasCreationCommands::CanvasCreationCommands(
    QMenu& menu, std::function<std::optional<CanvasCreationAction>()> focusedCreate, QObject* parent)
    : QObject(parent), focusedCreate_(std::move(focusedCreate)) {
    newNode_ = menu.addAction(tr("New Node (N)"));
    newRegion_ = menu.addAction(tr("New Region (G)"));
    connect(newNode_, &QAction::triggered, this, [this] { trigger(DrawingTool::createNode); });
    connect(newRegion_, &QAction::triggered, this, [this] { trigger(DrawingTool::createGroup); });
    connect(&menu, &QMenu::aboutToShow, this, &CanvasCreationCommands::refresh);
    connect(qApp, &QApplication::focusWindowChanged, this, &CanvasCreationCommands::refresh);
    refresh();
}

void CanvasCreationCommands::refresh() {
    const bool available = focusedCreate_ && focusedCreate_().has_value();
    newNode_->setEnabled(available);
    newRegion_->setEnabled(available);
}

void CanvasCreationCommands::trigger(DrawingTool tool) {
    if (!focusedCreate_)
        return;
    if (const std::optional<CanvasCreationAction> create = focusedCreate_(); create && *create)
        (*create)(tool);
}

CanvasCreationAction canvasCreationAction(WindowRootView& root) {
    return [window = QPointer(&root)](DrawingTool tool) {
        if (window)
            window->performCanvasCreationAction(tool);
    };
}

CanvasCreationCommands* installInsertMenu(QMainWindow& window, WindowRootView& root) {
    QMenu* menu = window.menuBar()->addMenu(QObject::tr("Insert"));
    const QPointer<QMainWindow> mainWindow(&window);
    const QPointer<WindowRootView> rootView(&root);
    return new CanvasCreationCommands(
        *menu,
        [mainWindow, rootView]() -> std::optional<CanvasCreationAction> {
            // The menu bar belongs to this window: it is the focused one
            // whenever its menu is used, and offscreen there is no other.
            if (!mainWindow || !rootView)
                return std::nullopt;
            return canvasCreationAction(*rootView);
        },
        &window);
}

} // namespace vorn
