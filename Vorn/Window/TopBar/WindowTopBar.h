#pragma once

// The bar along the top edge of the window, standing in for its title bar.
// From leading to trailing: the sidebar, back and forward buttons over the
// Vault sidebar column, the canvas tab strip, the new-tab button, a divider,
// the sync status glyph and the settings button. It is 58 points high when
// compact and 68 when regular (WindowTopBarPreferences).
//
// Layout: the leading group keeps `leadingInset` free for the window
// buttons (90 points; 8 in full screen) and is max(leadingInset + 124,
// sidebarWidth) wide, so the strip starts at the sidebar's trailing edge
// when the sidebar is wider. The trailing group ends 12 points before the
// bar's end. The bar colour and the bottom hairline start at sidebarWidth;
// over the sidebar column the bar is transparent.
//
// The empty parts of the bar act as a title bar: a drag of 2 points starts
// one window drag through the window chrome, a double click performs the
// chrome's title-bar double click, and the coloured part offers the
// "Compact tab bar" toggle in its context menu. Without a window chrome they
// do nothing.
//
// The bar publishes its height to the window's layout (topBarHeight) and to
// the window chrome when it is created and whenever the compact choice
// changes (heightPublished follows). It is a layer framed to the whole
// window whose mask is the bar, so the rest of the window's input passes
// through.
//
// Every collaborator outlives the bar. GUI thread only.

#include "Vorn/views/Binding.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <optional>

class QAction;
class QMenu;

namespace vorn {

class CanvasState;
class CanvasTabRenameSession;
class CanvasTabStripView;
class CanvasTabsController;
class CatalystChromeState;
class EditorLayoutPreferences;
class ThemeManager;
class ToastManager;
class TopBarIconButton;
class VaultBrowserViewModel;
class VaultCoordinator;
class VaultManager;
class VornWindowChroming;
class WindowTopBarPreferences;
struct CanvasWindowLayout;

struct WindowTopBarEnvironment {
    CanvasTabsController& tabs;
    CanvasState& canvasState;
    CanvasWindowLayout& windowLayout;
    ThemeManager& theme;
    VaultCoordinator& coordinator;
    WindowTopBarPreferences& preferences;
    CatalystChromeState& chrome;
    EditorLayoutPreferences& editorPreferences;
    // Where a tab's canvas is renamed, inside the Vault manager's canvas folder.
    VaultManager& vaultManager;
    VaultBrowserViewModel& vaultBrowser;
    // Where a refused tab name is told.
    ToastManager& toasts;
    // The window's chrome, or null while it has none (see setWindowChrome).
    VornWindowChroming* windowChrome = nullptr;
};

class WindowTopBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr double compactHeight = 58;
    static constexpr double regularHeight = 68;
    static constexpr double iconFrame = 36;
    static constexpr double iconGlyph = 21;
    static constexpr double windowButtonsRoom = 90;
    static constexpr double fullScreenInset = 8;
    static constexpr double leadingControlsWidth = 124;
    static constexpr double trailingInset = 12;
    // The interface runs at desktop points on Linux: no scaling to the window.
    static constexpr double chromeScale = 1.0;

    // The bar height for a compact choice.
    static double height(const WindowTopBarPreferences& preferences);

    WindowTopBar(WindowTopBarEnvironment environment, Binding<bool> showSettings, QWidget* parent = nullptr);
    ~WindowTopBar() override;

    double barHeight() const;
    double leadingInset() const;
    double leadingGroupWidth() const;
    double sidebarWidth() const { return sidebarWidth_; }
    // The width of the Vault sidebar column while it shows, 0 while hidden.
    void setSidebarWidth(double width);
    // The window's chrome from now on (null: none); not owned, outlives the bar.
    void setWindowChrome(VornWindowChroming* chrome) { env_.windowChrome = chrome; }
    VornWindowChroming* windowChrome() const { return env_.windowChrome; }

    const std::optional<QUuid>& draggedTabID() const { return draggedTabID_; }
    bool isDraggingWindow() const { return isDraggingWindow_; }

    CanvasTabStripView* strip() const { return strip_; }
    CanvasTabRenameSession& rename() const { return *rename_; }
    TopBarIconButton* sidebarButton() const { return sidebarButton_; }
    TopBarIconButton* backButton() const { return backButton_; }
    TopBarIconButton* forwardButton() const { return forwardButton_; }
    TopBarIconButton* newTabButton() const { return newTabButton_; }
    TopBarIconButton* syncGlyph() const { return syncGlyph_; }
    TopBarIconButton* settingsButton() const { return settingsButton_; }

    // The context menu of the coloured part (the caller owns it).
    QMenu* makeContextMenu(QWidget* parent);
    // The accessibility action of the bar's empty area and its current name.
    QString accessibilityActionName() const;
    void performAccessibilityAction();

    void publishBarHeight(double height);
    void dragWindow();

signals:
    void heightPublished(double height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void relayout();
    void refreshControls();
    bool isOnBar(QPointF point) const;

    WindowTopBarEnvironment env_;
    Binding<bool> showSettings_;
    double sidebarWidth_ = 0;
    std::optional<QUuid> draggedTabID_;
    bool isDraggingWindow_ = false;
    std::optional<QPointF> windowDragStart_;
    double dividerX_ = 0;
    std::unique_ptr<CanvasTabRenameSession> rename_;
    CanvasTabStripView* strip_ = nullptr;
    TopBarIconButton* sidebarButton_ = nullptr;
    TopBarIconButton* backButton_ = nullptr;
    TopBarIconButton* forwardButton_ = nullptr;
    TopBarIconButton* newTabButton_ = nullptr;
    TopBarIconButton* syncGlyph_ = nullptr;
    TopBarIconButton* settingsButton_ = nullptr;
    QAction* barFormAction_ = nullptr;
};

} // namespace vorn
