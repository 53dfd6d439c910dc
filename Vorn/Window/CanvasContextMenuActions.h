#pragma once

// The callbacks of the canvas context menus. Each one first closes its menu
// and then acts:
//
//   node    rename (the rename dialog, pre-filled with the display title),
//           change appearance (the picker), duplicate (a task), delete (one
//           undo step "Delete Node"), attach / open / open in a new tab /
//           detach a subcanvas, lock or unlock resizing
//   group   rename (the diagram rename dialog, empty without a title), delete
//   link    delete (then "canvas_link_deleted", no properties), remove from
//           note (asks the window to confirm)
//   mark    edit (recognise an ink mark, else edit the text), delete (an ink
//           mark is ungrouped and its strokes stay as loose ink; a text mark
//           or a mark gone meanwhile is deleted), add to a note (a task)
//   excerpt "Edit text", "Remove from note" (asks to confirm), "Remove
//           from canvas"
//
// Menus close with the context menus' 0.2-second ease-in-out, except that
// opening a subcanvas in a new tab and every excerpt row close at once. The
// node menu leaves the node selected; the mark menu leaves the mark
// selected.
//
// A node's `subcanvasRef` may come from sync or from an agent: it is only
// ever resolved through the window's subcanvas lookup (WindowActions, which
// uses the application's one checked reference resolver), so a reference
// that leaves the Vault is "missing" and nothing is opened for it.
//
// The canvas state, the window's interface state and its actions outlive
// these callbacks, which hold them by reference. GUI thread only.

#include "Vorn/Inspectors/CanvasContextMenus.h"
#include "Vorn/Window/WindowServices.h"
#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/NoteNode.h"

#include <QUuid>
#include <functional>
#include <qcoro/qcorotask.h>

namespace vorn {

class CanvasState;
class WindowActions;
class WindowInterfaceState;

class CanvasContextMenuActions {
public:
    CanvasContextMenuActions(CanvasState& canvasState, WindowInterfaceState& ui, WindowActions& actions,
                             WindowServices services);

    // Attaching a mark to a note as an excerpt belongs to the excerpt flow,
    // which installs it; until then the choice is only logged.
    std::function<QCoro::Task<void>(CanvasState&, QUuid markID, QUuid noteID)> attachMarkAsExcerpt;

    NodeContextMenu nodeMenu(const NoteNode& node) const;
    GroupContextMenu groupMenu(const DiagramPrimitive& primitive) const;
    LinkContextMenu linkMenu(const QUuid& linkID, bool canRemoveFromNote) const;
    MarkContextMenu markMenu(const QUuid& markID, bool isInk, std::vector<NoteNode> notes) const;
    // The excerpt menu's rows: "Edit text", "Remove from note" and a
    // separator unless the excerpt's source is gone, then "Remove from canvas".
    CanvasContextMenu excerptMenu(const QUuid& excerptID, bool sourceRemoved) const;

    // Whether the reference names an existing canvas file inside the Vault.
    bool canOpenSubcanvas(const std::optional<QString>& reference) const;

    // The closing steps of the five menus, as their tap catchers run them.
    void closeNodeMenu() const;
    void closeNodeMenuAtOnce() const;
    void closeGroupMenu() const;
    void closeLinkMenu() const;
    void closeMarkMenu() const;
    void closeExcerptMenu() const;

private:
    CanvasState& canvasState_;
    WindowInterfaceState& ui_;
    WindowActions& actions_;
    WindowServices services_;
};

} // namespace vorn
