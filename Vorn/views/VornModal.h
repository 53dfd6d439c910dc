#pragma once

// The kit's modal presentation: over the whole window a backdrop (black at
// 25 %, which takes clicks but does not close anything) and, centred, a
// rounded panel on the surface colour holding the presented view. The panel
// is min(window width − 32, `width`) wide and exactly as high as its content
// up to the window height − 32, past which the content scrolls inside it.
// Presenting builds the view with `presented`; taking the modal away
// destroys it after a short cross-fade.
//
// Sheets close themselves through `presentationDismiss(widget)`, the modal's
// dismiss action found from any widget inside it; while `dismissalDisabled`
// is set that action does nothing. `VornItemModal` drives a modal by an
// optional item. The modal is a child of the window it covers and is raised
// above its siblings when presented. GUI thread only.

#include "Vorn/Theme/ThemeManager.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QVariantAnimation;

namespace vorn {

// The panel surface that floating inspector panels share with the modal
// panel: a rounded rectangle (radius 18) on the surface colour with a hairline.
void paintVornPanelSurface(QPainter& painter, const QRectF& rect, const ThemeProtocol& theme);

// A container that draws the panel surface behind its children.
class VornPanelSurface final : public QWidget {
    Q_OBJECT

public:
    explicit VornPanelSurface(ThemeManager& theme, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeManager& theme_;
};

class VornModal final : public QWidget {
    Q_OBJECT

public:
    VornModal(QWidget* window, double width, bool dismissalDisabled, std::function<QWidget*()> presented,
              ThemeManager& theme);

    bool isPresented() const { return presented_; }
    void setPresented(bool presented);
    // Builds the presented view again (a presented item changed).
    void rebuild();
    bool dismissalDisabled() const { return dismissalDisabled_; }
    void setDismissalDisabled(bool disabled) { dismissalDisabled_ = disabled; }

    // The modal's dismiss action: takes the modal away unless dismissal is disabled.
    void dismiss();
    // The dismiss action of the modal that `widget` is presented in; empty outside a modal.
    static std::function<void()> presentationDismiss(const QWidget* widget);

    QWidget* content() const { return content_; }
    // The panel's frame in the modal's (= the window's) coordinates.
    QRect panelRect() const { return panelRect_; }
    // The last measured height of the content; none before the first measure.
    std::optional<int> contentHeight() const { return contentHeight_; }

signals:
    void presentedChanged(bool presented);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layoutPanel();
    void measureContent();
    void fadeTo(double opacity);

    double width_;
    bool dismissalDisabled_;
    std::function<QWidget*()> builder_;
    ThemeManager& theme_;
    bool presented_ = false;
    double opacity_ = 0;
    QPointer<QWidget> content_;
    QScrollArea* scroll_ = nullptr;
    std::optional<int> contentHeight_;
    QRect panelRect_;
    QVariantAnimation* fade_ = nullptr;
};

// A modal shown while an item is present: setting the item presents the view
// the builder makes of it; a dismissal clears the item. Dismissal is never
// disabled. The presenter owns the item; GUI thread only.
template <typename Item>
class VornItemModal {
public:
    VornItemModal(QWidget* window, double width, std::function<QWidget*(const Item&)> presented,
                  ThemeManager& theme)
        : modal_(new VornModal(
              window, width, false,
              [this, presented = std::move(presented)]() -> QWidget* {
                  return item_ ? presented(*item_) : nullptr;
              },
              theme)) {
        QObject::connect(modal_, &VornModal::presentedChanged, modal_, [this](bool shown) {
            if (!shown)
                item_.reset();
        });
    }
    VornItemModal(const VornItemModal&) = delete;
    VornItemModal& operator=(const VornItemModal&) = delete;
    ~VornItemModal() { delete modal_.data(); }

    const std::optional<Item>& item() const { return item_; }
    void setItem(std::optional<Item> item) {
        const bool wasShown = modal_ && modal_->isPresented();
        item_ = std::move(item);
        if (!modal_)
            return;
        if (wasShown && item_)
            modal_->rebuild();
        else
            modal_->setPresented(item_.has_value());
    }
    VornModal* modal() const { return modal_; }

private:
    std::optional<Item> item_;
    QPointer<VornModal> modal_;
};

} // namespace vorn
