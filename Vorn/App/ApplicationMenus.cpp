#include "Vorn/App/ApplicationMenus.h"

#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/Theme.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/VaultCoordinator.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QTimer>

namespace vorn {

namespace {

bool menuCanActOnCanvas(CanvasState& state) {
    return state.hasOpenCanvas() && !state.isInstallingLoadedCanvas();
}

} // namespace

void pickVaultFolder(VaultCoordinator& coordinator, bool create) {
    coordinator.pickVaultFolder(create, false, false);
}

void applyThemeToMenus(const ThemeProtocol& theme) {
    QPalette palette = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, theme.windowBarColor);
        palette.setColor(group, QPalette::Base, theme.windowBarColor);
        palette.setColor(group, QPalette::Button, theme.windowBarColor);
        palette.setColor(group, QPalette::WindowText, theme.windowBarTextColor);
        palette.setColor(group, QPalette::Text, theme.windowBarTextColor);
        palette.setColor(group, QPalette::ButtonText, theme.windowBarTextColor);
        palette.setColor(group, QPalette::Highlight, theme.brandAccent);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    palette.setColor(QPalette::Disabled, QPalette::Window, theme.windowBarColor);
    palette.setColor(QPalette::Disabled, QPalette::Base, theme.windowBarColor);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, theme.mutedTextColor);
    palette.setColor(QPalette::Disabled, QPalette::Text, theme.mutedTextColor);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, theme.mutedTextColor);
    QApplication::setPalette(palette, "QMenuBar");
    QApplication::setPalette(palette, "QMenu");
}

void followThemeInMenus(ThemeManager& theme) {
    applyThemeToMenus(theme.selectedTheme());
    QObject::connect(&theme, &ThemeManager::selectedThemeChanged, &theme,
                     [manager = &theme] { applyThemeToMenus(manager->selectedTheme()); });
}

ApplicationMenus installApplicationMenus(QMainWindow& window, CanvasState& canvasState,
                                         const CanvasWindowLayout& windowLayout,
                                         VaultCoordinator& coordinator, ApplicationMenuActions actions) {
    ApplicationMenus menus;
    QMenuBar* bar = window.menuBar();
    QPointer<CanvasState> state(&canvasState);

    menus.application = bar->addMenu(QObject::tr("Vorn"));
    menus.checkForUpdates = menus.application->addAction(QObject::tr("Check for Updates…"));
    QObject::connect(menus.checkForUpdates, &QAction::triggered, menus.application,
                     [check = actions.checkForUpdates] {
                         if (check)
                             check();
                     });
    menus.application->addSeparator();
    menus.quit = menus.application->addAction(QObject::tr("Quit Vorn"));
    menus.quit->setShortcut(QKeySequence::Quit);
    menus.quit->setMenuRole(QAction::QuitRole);
    // Closing the window runs the save on close; the application then quits.
    QObject::connect(menus.quit, &QAction::triggered, &window, &QWidget::close);

    menus.file = bar->addMenu(QObject::tr("File"));
    menus.newCanvasTab = menus.file->addAction(QObject::tr("New Canvas Tab"));
    menus.newCanvasTab->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    QObject::connect(menus.newCanvasTab, &QAction::triggered, menus.file, [newTab = actions.newCanvasTab] {
        if (newTab)
            newTab();
    });
    QPointer<VaultCoordinator> weakCoordinator(&coordinator);
    menus.openFolderAsVault = menus.file->addAction(QObject::tr("Open Folder as Vault…"));
    menus.openFolderAsVault->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_O));
    QObject::connect(menus.openFolderAsVault, &QAction::triggered, menus.file, [weakCoordinator] {
        if (weakCoordinator)
            pickVaultFolder(*weakCoordinator, false);
    });
    menus.createVault = menus.file->addAction(QObject::tr("Create Vault…"));
    QObject::connect(menus.createVault, &QAction::triggered, menus.file, [weakCoordinator] {
        if (weakCoordinator)
            pickVaultFolder(*weakCoordinator, true);
    });

    menus.view = bar->addMenu(QObject::tr("View"));
    const auto zoomAction = [&](const QString& title, QKeySequence keys,
                                std::function<double(double)> scale) {
        QAction* action = menus.view->addAction(title);
        action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, menus.view, [state, layout = &windowLayout, scale] {
            if (!state || !menuCanActOnCanvas(*state))
                return;
            state->zoomToScale(scale(state->metalRuntime().zoomScale()), *layout);
        });
        return action;
    };
    menus.zoomIn = zoomAction(QObject::tr("Zoom In"), QKeySequence(Qt::CTRL | Qt::Key_Equal),
                              [](double current) { return current * menuZoomStep; });
    menus.zoomOut = zoomAction(QObject::tr("Zoom Out"), QKeySequence(Qt::CTRL | Qt::Key_Minus),
                               [](double current) { return current * (1 / menuZoomStep); });
    menus.actualSize = zoomAction(QObject::tr("Actual Size"), QKeySequence(Qt::CTRL | Qt::Key_0),
                                  [](double) { return 1.0; });
    menus.view->addSeparator();
    menus.snapToContent = menus.view->addAction(QObject::tr("Snap to Content"));
    QObject::connect(menus.snapToContent, &QAction::triggered, menus.view, [state] {
        if (state && menuCanActOnCanvas(*state))
            state->snapToMainContentArea();
    });

    // The view commands follow the canvas: enabled only while one is open
    // and not being installed.
    const auto refresh = [state, menus] {
        const bool enabled = state && menuCanActOnCanvas(*state);
        for (QAction* action : {menus.zoomIn, menus.zoomOut, menus.actualSize, menus.snapToContent})
            action->setEnabled(enabled);
    };
    refresh();
    QMenu* view = menus.view;
    QObject::connect(&canvasState, &CanvasState::objectWillChange, view,
                     [view, refresh] { QTimer::singleShot(0, view, refresh); });
    return menus;
}

} // namespace vorn
