#pragma once

// The entries of the canvas's context menus, as plain values: the menus of
// a diagram primitive (group or line), a link, a mark and a node. A menu is
// a list of rows, separators and, in the mark menu, the "Add to note"
// pull-down; each view draws the list (CanvasContextMenuView) and runs the
// action of the pressed row. The menus hold no state and never close
// themselves; closing is the presenter's job. Rows 44 points high,
// separators 0.5, panels 250 wide.
//
// A row whose optional callback is absent is still shown; pressing it does
// nothing (`isEnabled` false, drawn like the others).

#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/Mentions.h"
#include "VornCore/Document/NoteNode.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <iosfwd>
#include <vector>

namespace vorn {

struct CanvasContextMenuNote {
    QUuid id;
    QString title;
    friend bool operator==(const CanvasContextMenuNote&, const CanvasContextMenuNote&) = default;
};

struct CanvasContextMenuEntry {
    enum class Kind { row, separator, noteMenu };
    Kind kind = Kind::row;
    QString title;
    QString systemImage;
    // Drawn in the platform's red instead of the primary colour.
    bool isRed = false;
    std::function<void()> action;
    // The notes of the "Add to note" pull-down, in the order given.
    std::vector<CanvasContextMenuNote> notes;
    std::function<void(const QUuid&)> onPickNote;

    bool isEnabled() const { return kind == Kind::noteMenu ? !notes.empty() : static_cast<bool>(action); }
    double height() const { return kind == Kind::separator ? 0.5 : 44; }
};

enum class CanvasContextMenuBackdrop {
    glass,        // the group, mark and node menus: glass with a black shadow
    panelSurface, // the link menu
};

struct CanvasContextMenu {
    std::vector<CanvasContextMenuEntry> entries;
    CanvasContextMenuBackdrop backdrop = CanvasContextMenuBackdrop::glass;

    static constexpr double width = 250;
    double height() const;
};

// One line per entry ("row Rename pencil.line", "separator", "row! Delete
// Group minus.circle.fill" for a red row, "notes Add to note [a, b]").
std::ostream& operator<<(std::ostream& os, const CanvasContextMenu& menu);

struct GroupContextMenu {
    DiagramPrimitiveKind kind = DiagramPrimitiveKind::group;
    std::function<void()> onRename;
    std::function<void()> onDelete;
    CanvasContextMenu menu() const;
};

struct LinkContextMenu {
    bool canRemoveFromNote = false;
    std::function<void()> onDelete;
    std::function<void()> onRemoveFromNote;
    CanvasContextMenu menu() const;
    // A relation between two notes whose target the source note mentions.
    static bool canRemove(const Link& link, const std::vector<Mention>& mentions);
};

struct MarkContextMenu {
    bool isInk = false;
    std::function<void()> onEdit;
    std::function<void()> onDelete;
    std::vector<NoteNode> notes;
    std::function<void(const QUuid&)> onAddToNote;
    CanvasContextMenu menu() const;
    // The canvas's notes a mark can go to: portals left out, sorted by
    // display title with the locale's standard comparison.
    static std::vector<NoteNode> candidateNotes(const std::vector<NoteNode>& nodes);
};

struct NodeContextMenu {
    std::function<void()> onRename;
    std::function<void()> onChangeAppearance;
    std::function<void()> onDuplicate;
    std::function<void()> onDelete;
    std::function<void()> onAttachSubcanvas;
    std::function<void()> onOpenSubcanvas;
    std::function<void()> onDetachSubcanvas; // carried for the presenter; no row calls it
    bool isPortal = false;
    bool hasSubcanvas = false; // carried for the presenter; no row reads it
    bool canOpenSubcanvas = false;
    bool isResizeLocked = false;
    std::function<void()> onToggleLock;
    std::function<void()> onOpenSubcanvasInNewTab; // absent where tabs are not offered
    CanvasContextMenu menu() const;
};

} // namespace vorn
