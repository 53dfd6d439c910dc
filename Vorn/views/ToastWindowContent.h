#pragma once

// Slides the current toast in from above the window's top edge and out again.
// It watches the identifier of the manager's current toast: a new toast jumps
// to the hidden offset and springs to rest `topInset` below the top; a toast
// taken away springs back up, and only when that slide has settled, with no
// new toast in the meantime, is it dropped. The spring (response 0.4 s,
// damping 0.82) is retargeted mid-flight, so a dismissal during the slide-in
// turns around at once. The hit region follows the toast's frame. GUI thread.

#include "Vorn/Toasts/ToastData.h"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace vorn {

class SpringAnimation;
class ThemeManager;
class ToastManager;
class ToastOverlayWindow;
class ToastView;

class ToastWindowContent final : public QWidget {
    Q_OBJECT

public:
    static constexpr double topInset = 12;
    // Where the 50-point toast sits wholly above the top edge.
    static constexpr double hiddenOffset = -(topInset + 50 + 56);

    ToastWindowContent(ToastManager& manager, ThemeManager& theme, ToastOverlayWindow& overlay);

    const std::optional<ToastData>& visibleToast() const { return visibleToast_; }
    ToastView* toastView() const { return view_; }
    double slideOffset() const;
    // The offset the slide is heading for (equal to slideOffset() at rest).
    double slideTarget() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void currentToastChanged();
    void hideFinished();
    void layoutToast();
    void updateHitRegion();

    ToastManager& manager_;
    ThemeManager& theme_;
    ToastOverlayWindow& overlay_;
    std::optional<ToastData> visibleToast_;
    std::optional<QUuid> watchedID_;
    QPointer<ToastView> view_;
    SpringAnimation* slide_ = nullptr;
};

} // namespace vorn
