#pragma once

// The Vault sidebar as the window docks it at its leading edge: a layer
// framed to the whole window that shows the Vault browser in a panel of the
// current width and lets everything outside that panel through to the
// layers below (its mask is the panel and its resize handle). The panel's
// trailing edge can be dragged to resize it (240 to 480 points; 320 at
// first); it collapses and comes back when the coordinator hides or shows
// the Vault browser (toggleVaultBrowser), sliding with the browser's
// spring. `onWidthChanged` reports the width the canvas must keep clear:
// the panel's while shown, 0 while collapsed.
//
// GUI thread only; every collaborator outlives the sidebar.

#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace vorn {

class AuthState;
class CanvasFilter;
class CanvasState;
class ThemeManager;
class VaultBrowserView;
class VaultBrowserViewModel;
class VaultCoordinator;
class VaultDirectory;

class VaultSidebar final : public QWidget {
    Q_OBJECT

public:
    static constexpr double defaultWidth = 320;
    static constexpr double minimumWidth = 240;
    static constexpr double maximumWidth = 480;
    // The grip beyond the panel's trailing edge.
    static constexpr double handleWidth = 6;

    VaultSidebar(VaultBrowserViewModel& viewModel, VaultCoordinator& coordinator, CanvasState& canvasState,
                 ThemeManager& theme, CanvasFilter& filter, VaultDirectory& directory, AuthState& auth,
                 QWidget* parent = nullptr);

    VaultBrowserView* browser() const { return browser_; }
    // The width the panel takes when shown.
    double panelWidth() const { return panelWidth_; }
    void setPanelWidth(double width);
    // The width now on screen: 0 when collapsed, the panel's when shown
    // (in between while it slides).
    double visibleWidth() const { return visibleWidth_; }
    bool isCollapsed() const { return !shown_; }
    // Shows or collapses; `animated` false jumps to the end.
    void setShown(bool shown, bool animated = true);

    std::function<void(double width)> onWidthChanged;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setVisibleWidth(double width);
    void layoutPanel();
    bool onHandle(QPointF point) const;

    VaultCoordinator& coordinator_;
    VaultBrowserView* browser_ = nullptr;
    QVariantAnimation* slide_ = nullptr;
    double panelWidth_ = defaultWidth;
    double visibleWidth_ = defaultWidth;
    bool shown_ = true;
    bool resizing_ = false;
};

} // namespace vorn
