#pragma once

// The canvas's context menus as one layer of the window (z-index 300): up
// to five menus, in this order, later ones above earlier ones: the node
// menu, the group menu (lines and regions), the link menu, the mark menu
// and the excerpt menu. The layer keeps no state of its own; whenever the
// canvas state changes it derives which menus are open, what they hold and
// where they sit:
//
//   node     isContextMenuOpen, selectedNodeID names a node whose reference
//            is not broken; placed against the node's top or bottom edge
//   group    isDiagramPrimitiveContextMenuOpen and a selected primitive;
//            at the menu anchor, else at the primitive's title anchor
//   link     linkContextMenuID names a link and an anchor is set
//   mark     isMarkContextMenuOpen, selectedMarkID names a mark, an anchor
//   excerpt  excerptContextMenuID names an excerpt and an anchor is set
//
// Placement: with the menu's height estimate h and the anchor's y, the menu
// goes above when y > h + 76 (its centre h/2 + 16 above), else below (h/2 +
// 16 below); its centre x is the anchor's x. Nothing is clamped to the
// window. Heights: node 186 (230 for a card note or an unknown appearance),
// group 88, link 88 or 44, mark 132 or 88, excerpt 132 or 44.
//
// Under each menu lies a tap catcher covering the window: a press anywhere
// outside the menu runs that menu's closing step; with two menus open the
// later one's catcher is on top and takes the first press. Menus fade in and
// out (0.2 s). While no menu is open the layer is hidden and takes no input.
//
// The canvas state, the theme and the actions outlive the layer. GUI thread.

#include "Vorn/Inspectors/CanvasContextMenus.h"

#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace vorn {

class CanvasContextMenuActions;
class CanvasContextMenuView;
class CanvasState;
class ThemeManager;
struct NoteNode;

class CanvasContextMenuLayer final : public QWidget {
    Q_OBJECT

public:
    enum class Member { node, group, link, mark, excerpt };

    struct Placement {
        QPointF center;
        // Above its target: the menu grows from its bottom edge.
        bool above = false;
        friend bool operator==(const Placement&, const Placement&) = default;
    };

    // One open menu as the layer shows it.
    struct Shown {
        Member member = Member::node;
        QUuid target;
        double heightEstimate = 0;
        Placement placement;
        CanvasContextMenu menu;
        std::function<void()> close;
    };

    // The placement rule: above when anchorY > h + 76.
    static Placement place(double anchorX, double anchorY, double heightEstimate);
    // The node menu's rule, against the node's top and bottom edges.
    static Placement placeNode(double x, double top, double bottom, double heightEstimate);
    static double nodeMenuHeight(const NoteNode& node);

    CanvasContextMenuLayer(CanvasState& canvasState, ThemeManager& theme, CanvasContextMenuActions& actions,
                           QWidget* parent = nullptr);

    // The open menus, bottom to top, as the canvas state says now.
    std::vector<Shown> shownMenus() const;
    // The menu views on screen now, bottom to top (leaving ones excluded).
    std::vector<CanvasContextMenuView*> menuViews() const;
    CanvasContextMenuView* menuView(Member member) const;
    // A press outside every menu: the topmost menu's catcher.
    void tapCatcher();
    // Reads the canvas state again (changes arrive coalesced).
    void sync();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Live {
        Member member;
        QString identity;
        QPointer<CanvasContextMenuView> view;
        std::function<void()> close;
    };
    void fade(CanvasContextMenuView* view, double from, double to, bool deleteAfter);

    CanvasState& canvasState_;
    ThemeManager& theme_;
    CanvasContextMenuActions& actions_;
    std::vector<Live> live_;
    QTimer syncTimer_;
};

} // namespace vorn
