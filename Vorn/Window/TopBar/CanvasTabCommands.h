#pragma once

// The menu commands that reach the canvas tabs of the window:
//   File:   "Close Canvas Tab" (Ctrl+W) in place of the standard close item;
//   Canvas: "Previous Canvas Tab" (Ctrl+Shift+[), "Next Canvas Tab"
//           (Ctrl+Shift+]), a divider, "Canvas Tab 1" … "Canvas Tab 9"
//           (Ctrl+1 … Ctrl+9);
//   the application menu: "Settings…" (Ctrl+,) in place of the standard
//           settings item, opening the window's settings sheet.
// The tab items are disabled while the strip has too few tabs (the menu and
// its items stay visible) and follow every change of the strip. Each tab
// action starts its operation as a task on the GUI thread and returns at
// once; the operation queues behind a running switch, it never interrupts it.
// "Close Canvas Tab" does nothing while no tab is selected; "Settings…" is
// disabled while the window has no settings presentation.
//
// The menus are found by title ("File", and "Vorn" or an object named
// "applicationMenu" for the application menu) or made; the Canvas menu goes
// after the View menu, or last. Items of those menus that held the same
// shortcuts are taken out, so a key never means two things.
//
// The controller and the settings presentation outlive the window's menus.
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;

namespace vorn {

class CanvasTabsController;
class SettingsPresentation;

class CanvasTabCommands final : public QObject {
    Q_OBJECT

public:
    static constexpr int numberedTabCount = 9;

    CanvasTabCommands(QMainWindow& window, CanvasTabsController& tabs, SettingsPresentation* settings);

    QAction* closeTabAction() const { return closeTab_; }
    QAction* previousTabAction() const { return previousTab_; }
    QAction* nextTabAction() const { return nextTab_; }
    // Item N (1 … 9) is numberedTabAction(N - 1).
    QAction* numberedTabAction(int index) const { return numbered_.at(static_cast<std::size_t>(index)); }
    QAction* settingsAction() const { return settings_; }
    QMenu* canvasMenu() const { return canvasMenu_; }

    // Enables the items for the strip as it is now.
    void refresh();

private:
    CanvasTabsController& tabs_;
    QPointer<SettingsPresentation> presentation_;
    QMenu* canvasMenu_ = nullptr;
    QAction* closeTab_ = nullptr;
    QAction* previousTab_ = nullptr;
    QAction* nextTab_ = nullptr;
    std::vector<QAction*> numbered_;
    QAction* settings_ = nullptr;
};

// Adds the commands to the window's menu bar; the window owns them.
CanvasTabCommands* installCanvasMenu(QMainWindow& window, CanvasTabsController& tabs,
                                     SettingsPresentation* settings);

} // namespace vorn
