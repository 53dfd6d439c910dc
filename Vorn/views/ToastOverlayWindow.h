#pragma once

// The toast's overlay: a raised child of the application window that covers
// it and draws the toast, but takes no pointer input of its own. Only the hit
// region (the toast's frame grown by 4 points while it is shown or sliding
// in) takes clicks, through an invisible sibling placed over that rectangle;
// every other click reaches the widgets below, and once a toast starts to
// slide out nothing of the overlay takes a click. It never takes keyboard
// focus. It stays above its siblings: a widget added to the window later, or
// one the window raises, puts the overlay back on top. Created by
// installToastOverlayWindow and owned by the window it covers; the toast
// manager deletes it with itself. GUI thread only.

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace vorn {

class ToastManager;
class ToastWindowContent;
class ThemeManager;

class ToastOverlayWindow final : public QWidget {
    Q_OBJECT

public:
    ToastOverlayWindow(ToastManager& manager, QWidget* window, ThemeManager& theme);
    ~ToastOverlayWindow() override;

    // In the covered window's coordinates; empty while nothing takes clicks.
    QRect hitRegion() const { return hitRegion_; }
    void setHitRegion(const QRect& region);
    // Whether a click at `point` (window coordinates) belongs to the toast.
    bool hitTest(const QPoint& point) const;

    ToastWindowContent* content() const { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void raiseAboveSiblings();
    // Watches a sibling's z-order changes.
    void watchSibling(QObject* sibling);

    QRect hitRegion_;
    ToastWindowContent* content_ = nullptr;
    QPointer<QWidget> hitArea_;
};

// Creates the overlay of `manager` over `window`, drawn in `theme`, once and
// hands it to the manager; later calls do nothing while it exists. Without a window, the
// active window or else the first visible top-level widget is taken; when
// there is none nothing is created and a later call may succeed.
void installToastOverlayWindow(ToastManager& manager, ThemeManager& theme, QWidget* window = nullptr);
// The overlay installed for `manager`, or nullptr.
ToastOverlayWindow* toastOverlayWindow(const ToastManager& manager);

} // namespace vorn
