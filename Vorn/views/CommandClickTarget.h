#pragma once

// Command-click for any widget, and the placement of hover previews.
//
// `CommandClickTarget` sits behind the widget it serves, as a child of that
// widget's host, and takes no input itself. While it is in a window it
// watches its host: a click with a real mouse or trackpad (not a finger, a
// pen or a synthesised click) with the Command key held (Ctrl on Linux),
// inside the target's bounds, fires `action` when released and is not seen
// by the host. Any other click is left to the host's own handling. It follows
// its host when reparented and stops watching once it leaves the window.
// GUI thread only.

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>

namespace vorn {

class CommandClickTarget final : public QWidget {
    Q_OBJECT

public:
    explicit CommandClickTarget(std::function<void()> action, QWidget* host = nullptr);
    ~CommandClickTarget() override;

    // The update with a new value: only the action changes.
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // The widget being watched, if any.
    QWidget* watchedHost() const { return watched_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    bool begins(const QMouseEvent& event) const;

    std::function<void()> action_;
    QPointer<QWidget> watched_;
    bool pressed_ = false;
};

// The frame of a floating preview of `preferredSize` beside `anchor`, inside
// `container`: 18 points right of the anchor (or left of it near the right
// edge), its bottom 10 points above it, kept 18 points clear of the edges.
QRectF hoverPreviewFrame(QPointF anchor, QSizeF preferredSize, QRectF container);

} // namespace vorn
