#include "Vorn/Window/TopBar/CanvasTabCommands.h"

#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Window/TopBar/SettingsPresentation.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

namespace vorn {

namespace {

QString plainMenuTitle(const QMenu& menu) {
    QString title = menu.title();
    title.remove(QLatin1Char('&'));
    return title;
}

QMenu* menuTitled(QMenuBar& bar, const QString& title, const QString& objectName = {}) {
    for (QAction* action : bar.actions()) {
        QMenu* menu = action->menu();
        if (!menu)
            continue;
        if (plainMenuTitle(*menu) == title || (!objectName.isEmpty() && menu->objectName() == objectName))
            return menu;
    }
    return nullptr;
}

// Takes out of `menu` the items that answer any of `keys`.
void removeItemsWithKeys(QMenu& menu, const QList<QKeySequence>& keys) {
    for (QAction* action : menu.actions()) {
        const QList<QKeySequence> shortcuts = action->shortcuts();
        const bool clashes = std::any_of(shortcuts.begin(), shortcuts.end(),
                                         [&](const QKeySequence& key) { return keys.contains(key); });
        if (clashes) {
            menu.removeAction(action);
            if (action->parent() == &menu)
                action->deleteLater();
        }
    }
}

void startTabTask(QPointer<CanvasTabsController> tabs,
                  std::function<QCoro::Task<bool>(CanvasTabsController&)> operation) {
    [](QPointer<CanvasTabsController> t,
       std::function<QCoro::Task<bool>(CanvasTabsController&)> run) -> QCoro::Task<void> {
        if (t)
            (void)co_await run(*t);
    }(std::move(tabs), std::move(operation));
}

} // namespace

CanvasTabCommands::CanvasTabCommands(QMainWindow& window, CanvasTabsController& tabs,
                                     SettingsPresentation* settings)
    : QObject(&window), tabs_(tabs), presentation_(settings) {
    QMenuBar& bar = *window.menuBar();
    QPointer<CanvasTabsController> controller(&tabs_);

    QMenu* file = menuTitled(bar, tr("File"));
    if (!file) {
        file = new QMenu(tr("&File"), &bar);
        bar.insertMenu(bar.actions().isEmpty() ? nullptr : bar.actions().front(), file);
    }
    const QKeySequence closeKey(Qt::CTRL | Qt::Key_W);
    removeItemsWithKeys(*file, {closeKey, QKeySequence(QKeySequence::Close)});
    closeTab_ = new QAction(tr("Close Canvas Tab"), file);
    closeTab_->setShortcut(closeKey);
    connect(closeTab_, &QAction::triggered, this, [this, controller] {
        // The selected tab when the command was chosen; none, nothing to close.
        const std::optional<QUuid> selected = tabs_.strip().selectedTabID;
        if (!selected)
            return;
        startTabTask(controller, [id = *selected](CanvasTabsController& t) { return t.closeTab(id); });
    });
    file->addAction(closeTab_);

    canvasMenu_ = new QMenu(tr("Canvas"), &bar);
    QMenu* view = menuTitled(bar, tr("View"));
    QAction* before = nullptr;
    if (view) {
        const QList<QAction*> menus = bar.actions();
        const qsizetype at = menus.indexOf(view->menuAction());
        before = at + 1 < menus.size() ? menus.at(at + 1) : nullptr;
    }
    bar.insertMenu(before, canvasMenu_);

    previousTab_ = canvasMenu_->addAction(tr("Previous Canvas Tab"));
    // Shift turns "[" into "{" on most layouts; both spellings reach the item.
    previousTab_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft),
                                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BraceLeft)});
    connect(previousTab_, &QAction::triggered, this, [controller] {
        startTabTask(controller, [](CanvasTabsController& t) { return t.selectPreviousTab(); });
    });
    nextTab_ = canvasMenu_->addAction(tr("Next Canvas Tab"));
    nextTab_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BraceRight)});
    connect(nextTab_, &QAction::triggered, this, [controller] {
        startTabTask(controller, [](CanvasTabsController& t) { return t.selectNextTab(); });
    });
    canvasMenu_->addSeparator();
    for (int n = 1; n <= numberedTabCount; ++n) {
        QAction* item = canvasMenu_->addAction(tr("Canvas Tab %1").arg(n));
        item->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(n)));
        connect(item, &QAction::triggered, this, [controller, index = n - 1] {
            startTabTask(controller, [index](CanvasTabsController& t) { return t.selectTab(index); });
        });
        numbered_.push_back(item);
    }

    QMenu* application = menuTitled(bar, QStringLiteral("Vorn"), QStringLiteral("applicationMenu"));
    if (!application)
        application = file;
    const QKeySequence settingsKey(Qt::CTRL | Qt::Key_Comma);
    removeItemsWithKeys(*application, {settingsKey, QKeySequence(QKeySequence::Preferences)});
    settings_ = new QAction(tr("Settings…"), application);
    settings_->setShortcut(settingsKey);
    settings_->setMenuRole(QAction::PreferencesRole);
    connect(settings_, &QAction::triggered, this, [this] {
        if (presentation_)
            presentation_->setIsPresented(true);
    });
    application->addAction(settings_);

    connect(&tabs_, &CanvasTabsController::stripChanged, this, &CanvasTabCommands::refresh);
    if (settings)
        connect(settings, &QObject::destroyed, this, &CanvasTabCommands::refresh, Qt::QueuedConnection);
    refresh();
}

void CanvasTabCommands::refresh() {
    const auto count = static_cast<int>(tabs_.strip().tabs.size());
    closeTab_->setEnabled(count > 0);
    previousTab_->setEnabled(count > 0);
    nextTab_->setEnabled(count > 0);
    for (int i = 0; i < numberedTabCount; ++i)
        numbered_[static_cast<std::size_t>(i)]->setEnabled(count > i);
    settings_->setEnabled(!presentation_.isNull());
}

CanvasTabCommands* installCanvasMenu(QMainWindow& window, CanvasTabsController& tabs,
                                     SettingsPresentation* settings) {
    return new CanvasTabCommands(window, tabs, settings);
}

} // namespace vorn
