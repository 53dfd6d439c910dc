#pragma once

// Draws one canvas context menu (CanvasContextMenus.h) and runs the action
// of the pressed row. Rows are 44 points high with the symbol in a 24-point
// frame 16 from the leading edge and the title 12 after it; separators are
// 0.5-point hairlines inset 52 (under the titles). The glass backdrop of the
// group, mark and node menus throws a black shadow at 33 % (radius 18), so
// the widget keeps `shadowMargin` free around the panel: the panel itself
// is `panelRect()`, 250 wide. The "Add to note" entry opens a pop-up menu
// of the notes. GUI thread only.

#include "Vorn/Inspectors/CanvasContextMenus.h"
#include "Vorn/Theme/ThemeManager.h"

#include <QWidget>

class QMenu;

namespace vorn {

class CanvasContextMenuView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int shadowMargin = 24;

    CanvasContextMenuView(CanvasContextMenu menu, ThemeManager& theme, QWidget* parent = nullptr);

    const CanvasContextMenu& menu() const { return menu_; }
    QRectF panelRect() const;
    // The entry's frame in the widget's coordinates.
    QRectF entryRect(std::size_t index) const;
    // The entry under a point, or -1 (separators and the margin count as none).
    int entryAt(QPointF point) const;
    // Presses the entry as a click would.
    void press(std::size_t index);
    // The pop-up of the last "Add to note" press, while it is open.
    QMenu* notesMenu() const { return notesMenu_; }

    // The platform's red, as the rows draw it in this scheme.
    static QColor systemRed(ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CanvasContextMenu menu_;
    ThemeManager& theme_;
    int pressed_ = -1;
    QMenu* notesMenu_ = nullptr;
};

} // namespace vorn
