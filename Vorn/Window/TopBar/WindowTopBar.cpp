#include "Vorn/Window/TopBar/WindowTopBar.h"

#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/Window/TopBar/CanvasTabRename.h"
#include "Vorn/Window/TopBar/CanvasTabStripView.h"
#include "Vorn/Window/TopBar/TopBarIconButton.h"
#include "Vorn/Window/TopBar/TopBarSettingsControls.h"
#include "Vorn/Window/TopBar/WindowTopBarPreferences.h"
#include "Vorn/Window/WindowChrome.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr double topBarControlSpacing = 4;
constexpr double topBarTrailingSpacing = 2;
constexpr double topBarDividerPadding = 8;
constexpr double topBarDividerHeight = 18;
constexpr double topBarDividerOpacity = 0.25;
constexpr double topBarHairline = 0.5;
constexpr double topBarWindowDragDistance = 2;

int roundedPoints(double value) {
    return static_cast<int>(std::lround(value));
}

} // namespace

double WindowTopBar::height(const WindowTopBarPreferences& preferences) {
    return preferences.isCompact() ? compactHeight : regularHeight;
}

WindowTopBar::WindowTopBar(WindowTopBarEnvironment environment, Binding<bool> showSettings, QWidget* parent)
    : QWidget(parent), env_(environment), showSettings_(std::move(showSettings)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(tr("Canvas tabs"));

    rename_ = std::make_unique<CanvasTabRenameSession>(env_.tabs, QPointer<CanvasState>(&env_.canvasState),
                                                       env_.vaultBrowser, env_.vaultManager, env_.toasts);
    strip_ = new CanvasTabStripView(
        env_.tabs, env_.theme, *rename_, env_.editorPreferences,
        Binding<std::optional<QUuid>>{[this] { return draggedTabID_; },
                                      [this](std::optional<QUuid> id) { draggedTabID_ = id; }},
        this);

    sidebarButton_ = new TopBarIconButton(QStringLiteral("sidebar.left"),
                                          tr("Show or hide the Vault sidebar"), iconFrame, iconGlyph, this);
    backButton_ =
        new TopBarIconButton(QStringLiteral("chevron.left"), tr("Back"), iconFrame, iconGlyph, this);
    forwardButton_ =
        new TopBarIconButton(QStringLiteral("chevron.right"), tr("Forward"), iconFrame, iconGlyph, this);
    newTabButton_ =
        new TopBarIconButton(QStringLiteral("plus"), tr("New Canvas Tab"), iconFrame, iconGlyph, this);
    syncGlyph_ = makeSyncStatusGlyph([this] { showSettings_.set(true); }, this);
    settingsButton_ = makeAppSettingsToolbarButton([this] { showSettings_.set(true); }, this);

    QPointer<CanvasTabsController> tabs(&env_.tabs);
    connect(sidebarButton_, &TopBarIconButton::clicked, this,
            [this] { env_.coordinator.toggleVaultBrowser(); });
    connect(backButton_, &TopBarIconButton::clicked, this, [tabs] {
        [](QPointer<CanvasTabsController> t) -> QCoro::Task<void> {
            if (t)
                (void)co_await t->goBack();
        }(tabs);
    });
    connect(forwardButton_, &TopBarIconButton::clicked, this, [tabs] {
        [](QPointer<CanvasTabsController> t) -> QCoro::Task<void> {
            if (t)
                (void)co_await t->goForward();
        }(tabs);
    });
    connect(newTabButton_, &TopBarIconButton::clicked, this, [tabs] {
        [](QPointer<CanvasTabsController> t) -> QCoro::Task<void> {
            if (t)
                co_await t->newCanvasTab();
        }(tabs);
    });

    barFormAction_ = new QAction(this);
    connect(barFormAction_, &QAction::triggered, this, &WindowTopBar::performAccessibilityAction);
    addAction(barFormAction_);

    connect(&env_.tabs, &CanvasTabsController::stripChanged, this, &WindowTopBar::refreshControls);
    connect(&env_.theme, &ThemeManager::selectedThemeChanged, this, &WindowTopBar::refreshControls);
    connect(&env_.preferences, &WindowTopBarPreferences::isCompactChanged, this, [this] {
        publishBarHeight(barHeight());
        relayout();
    });
    connect(&env_.chrome, &CatalystChromeState::isFullScreenChanged, this, &WindowTopBar::relayout);

    refreshControls();
    publishBarHeight(barHeight());
    relayout();
}

WindowTopBar::~WindowTopBar() = default;

double WindowTopBar::barHeight() const {
    return height(env_.preferences);
}

double WindowTopBar::leadingInset() const {
    // Linux windows have no safe-area inset of their own.
    return env_.chrome.isFullScreen() ? fullScreenInset : windowButtonsRoom;
}

double WindowTopBar::leadingGroupWidth() const {
    return std::max(leadingInset() + leadingControlsWidth, sidebarWidth_);
}

void WindowTopBar::setSidebarWidth(double width) {
    const double clamped = std::max(0.0, width);
    if (clamped == sidebarWidth_)
        return;
    sidebarWidth_ = clamped;
    relayout();
}

void WindowTopBar::publishBarHeight(double height) {
    env_.windowLayout.topBarHeight = height;
    if (VornWindowChroming* chrome = env_.windowChrome)
        chrome->setBarHeight(height * chromeScale);
    emit heightPublished(height);
}

void WindowTopBar::dragWindow() {
    if (isDraggingWindow_)
        return;
    isDraggingWindow_ = true;
    if (VornWindowChroming* chrome = env_.windowChrome)
        chrome->beginWindowDrag();
    isDraggingWindow_ = false;
}

QString WindowTopBar::accessibilityActionName() const {
    return env_.preferences.isCompact() ? tr("Use regular tab bar") : tr("Use compact tab bar");
}

void WindowTopBar::performAccessibilityAction() {
    env_.preferences.setIsCompact(!env_.preferences.isCompact());
}

QMenu* WindowTopBar::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* compact = menu->addAction(tr("Compact tab bar"));
    compact->setCheckable(true);
    compact->setChecked(env_.preferences.isCompact());
    WindowTopBarPreferences* preferences = &env_.preferences;
    connect(compact, &QAction::toggled, menu, [preferences](bool on) { preferences->setIsCompact(on); });
    return menu;
}

void WindowTopBar::refreshControls() {
    const ThemeProtocol& palette = env_.theme.selectedTheme();
    for (TopBarIconButton* button :
         {sidebarButton_, backButton_, forwardButton_, newTabButton_, syncGlyph_, settingsButton_})
        button->setColor(palette.windowBarTextColor);
    const CanvasTab* selected = env_.tabs.strip().selectedTab();
    backButton_->setEnabled(selected && selected->historyIndex >= 1);
    forwardButton_->setEnabled(selected && selected->canGoForward());
    barFormAction_->setText(accessibilityActionName());
    update();
}

void WindowTopBar::relayout() {
    const double bar = barHeight();
    const int barPixels = roundedPoints(bar);
    setMask(QRegion(0, 0, width(), barPixels));
    const int iconY = roundedPoints((bar - iconFrame) / 2);

    double x = leadingInset();
    for (TopBarIconButton* button : {sidebarButton_, backButton_, forwardButton_}) {
        button->move(roundedPoints(x), iconY);
        x += iconFrame + topBarControlSpacing;
    }

    double right = width() - trailingInset;
    right -= iconFrame;
    settingsButton_->move(roundedPoints(right), iconY);
    right -= topBarTrailingSpacing + iconFrame;
    syncGlyph_->move(roundedPoints(right), iconY);
    right -= topBarDividerPadding + 1;
    dividerX_ = right;
    right -= topBarDividerPadding + iconFrame;
    newTabButton_->move(roundedPoints(right), iconY);

    const double stripStart = leadingGroupWidth();
    strip_->setGeometry(roundedPoints(stripStart), 0, std::max(0, roundedPoints(right - stripStart)),
                        barPixels);
    barFormAction_->setText(accessibilityActionName());
    update();
}

void WindowTopBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void WindowTopBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ThemeProtocol& palette = env_.theme.selectedTheme();
    const double bar = barHeight();
    const double w = width();
    painter.fillRect(QRectF(sidebarWidth_, 0, std::max(0.0, w - sidebarWidth_), bar), palette.windowBarColor);
    painter.fillRect(QRectF(dividerX_, std::round((bar - topBarDividerHeight) / 2), 1, topBarDividerHeight),
                     withOpacity(palette.windowBarTextColor, topBarDividerOpacity));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(
        QRectF(sidebarWidth_, bar - topBarHairline, std::max(0.0, w - sidebarWidth_), topBarHairline),
        palette.nodeBorderColor);
}

bool WindowTopBar::isOnBar(QPointF point) const {
    return point.y() >= 0 && point.y() < barHeight() && point.x() >= 0 && point.x() < width();
}

void WindowTopBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isOnBar(event->position())) {
        event->ignore();
        return;
    }
    windowDragStart_ = event->position();
    event->accept();
}

void WindowTopBar::mouseMoveEvent(QMouseEvent* event) {
    if (!windowDragStart_ || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    event->accept();
    const QPointF moved = event->position() - *windowDragStart_;
    if (std::hypot(moved.x(), moved.y()) < topBarWindowDragDistance)
        return;
    // One native drag per gesture: the window manager follows the pointer from here.
    windowDragStart_.reset();
    dragWindow();
}

void WindowTopBar::mouseReleaseEvent(QMouseEvent* event) {
    windowDragStart_.reset();
    event->accept();
}

void WindowTopBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isOnBar(event->position())) {
        event->ignore();
        return;
    }
    windowDragStart_.reset();
    event->accept();
    if (VornWindowChroming* chrome = env_.windowChrome)
        chrome->performTitlebarDoubleClick();
}

void WindowTopBar::contextMenuEvent(QContextMenuEvent* event) {
    if (!isOnBar(event->pos()) || event->pos().x() < sidebarWidth_) {
        event->ignore();
        return;
    }
    event->accept();
    QMenu* menu = makeContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace vorn
