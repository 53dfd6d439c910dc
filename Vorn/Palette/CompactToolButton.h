#pragma once

// One tool of the tool palette: the tool's symbol (18-point box, medium
// weight) centred in a 44 × 44 square. The selected tool sits on a tinted
// square (corner radius 13, continuous corners): the label colour at 15 %
// with a 1.5-point border at 30 %, its symbol in the label colour; an
// unselected tool shows only its symbol, in the secondary label colour.
// Selection changes move with the palette spring; the pointer resting on an
// unselected tool tints its square faintly.
//
// The keyboard hint ("P / 2"), when given, is a small badge in the top-right
// corner (9-point bold text padded 6 × 3 on a translucent plate whose
// top-right corner follows the square's), fading in and out over 0.2 s.
//
// The button never takes keyboard focus, so the canvas keeps its shortcuts.
// One press calls `action` once. GUI thread only.

#include "Vorn/Theme/SpringAnimation.h"
#include "VornCore/Canvas/Presentation/DrawingTool.h"

#include <QAbstractButton>
#include <QPointer>
#include <functional>
#include <optional>

namespace vorn {

class ThemeManager;

// The palette's one spring: response 0.25 s, damping fraction 0.82.
inline constexpr double paletteSpringResponse = 0.25;
inline constexpr double paletteSpringDamping = 0.82;

class CompactToolButton final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int side = 44;
    static constexpr double cornerRadius = 13;

    CompactToolButton(DrawingTool tool, bool isSelected, bool showLabel, std::optional<QString> shortcutHint,
                      std::function<void()> action, ThemeManager& theme, QWidget* parent = nullptr);

    DrawingTool tool() const { return tool_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);
    const std::optional<QString>& shortcutHint() const { return shortcutHint_; }
    void setShortcutHint(std::optional<QString> hint);
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    // 0 unselected … 1 selected, as drawn now.
    double selectionProgress() const { return selection_.value(); }
    // The badge's opacity as drawn now.
    double hintOpacity() const { return hintOpacity_; }
    // The badge's frame, in the button's coordinates (empty without a hint).
    QRectF hintBadgeRect() const;
    bool isHovered() const { return hovered_; }

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    DrawingTool tool_;
    bool isSelected_;
    std::optional<QString> shortcutHint_;
    // The text the badge shows while it fades out.
    QString shownHint_;
    std::function<void()> action_;
    ThemeManager& theme_;
    SpringAnimation selection_;
    double hintOpacity_ = 0;
    bool hovered_ = false;
};

} // namespace vorn
