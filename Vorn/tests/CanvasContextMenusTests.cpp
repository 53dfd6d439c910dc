// The canvas context menus of a node (ordinary and portal), a link, a mark
// and a group or line: their entries, order, texts, symbols, tints, which
// rows do something, the heights, and that each row calls its own callback.
// A menu prints one line per entry, so each case compares one dump.

#include "Vorn/Inspectors/CanvasContextMenus.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>

namespace vorn {
namespace canvas_context_menus_tests {

std::string dump(const CanvasContextMenu& menu) {
    std::ostringstream out;
    out << menu;
    return out.str();
}

// Records which callback ran.
struct Calls {
    std::vector<std::string> log;
    std::function<void()> make(const std::string& name) {
        return [this, name] { log.push_back(name); };
    }
};

NodeContextMenu nodeMenu(Calls& calls, bool portal, bool canOpen, bool locked, bool newTab,
                         bool attach = true) {
    NodeContextMenu m;
    m.onRename = calls.make("rename");
    m.onChangeAppearance = calls.make("appearance");
    m.onDuplicate = calls.make("duplicate");
    m.onDelete = calls.make("delete");
    if (attach)
        m.onAttachSubcanvas = calls.make("attach");
    m.onOpenSubcanvas = calls.make("open");
    m.onDetachSubcanvas = calls.make("detach");
    m.isPortal = portal;
    m.hasSubcanvas = portal;
    m.canOpenSubcanvas = canOpen;
    m.isResizeLocked = locked;
    m.onToggleLock = calls.make("lock");
    if (newTab)
        m.onOpenSubcanvasInNewTab = calls.make("newTab");
    return m;
}

TEST(CanvasContextMenusTests, NodeMenus) {
    struct Row {
        std::string name;
        bool portal, canOpen, locked, newTab, attach;
        std::string expected;
        double height;
    };
    const std::vector<Row> rows{
        {"ordinary node", false, false, false, true, true,
         "row Rename pencil.line\nseparator\nrow Change Appearance… square.on.circle\nseparator\n"
         "row Convert to Subcanvas arrow.up.forward.square\nseparator\nrow Lock Ratio lock\nseparator\n"
         "row Duplicate doc.on.doc\nseparator\nrow! Remove Node minus.circle.fill\n",
         266.5},
        {"locked node without attach", false, false, true, false, false,
         "row Rename pencil.line\nseparator\nrow Change Appearance… square.on.circle\nseparator\n"
         "row Convert to Subcanvas arrow.up.forward.square (does nothing)\nseparator\nrow Unlock Ratio "
         "lock.open\n"
         "separator\nrow Duplicate doc.on.doc\nseparator\nrow! Remove Node minus.circle.fill\n",
         266.5},
        {"portal with new tabs", true, true, false, true, true,
         "row Rename pencil.line\nseparator\nrow Change Appearance… square.on.circle\nseparator\n"
         "row Open Subcanvas arrow.up.forward.square\nrow Open in New Tab plus.square.on.square\nseparator\n"
         "row Change Subcanvas square.on.square\nseparator\nrow! Delete Portal minus.circle.fill\n",
         266},
        {"portal without tabs", true, true, false, false, true,
         "row Rename pencil.line\nseparator\nrow Change Appearance… square.on.circle\nseparator\n"
         "row Open Subcanvas arrow.up.forward.square\nseparator\nrow Change Subcanvas square.on.square\n"
         "separator\nrow! Delete Portal minus.circle.fill\n",
         222},
        {"portal whose subcanvas is gone", true, false, false, true, false,
         "row Rename pencil.line\nseparator\nrow Change Appearance… square.on.circle\nseparator\n"
         "row! Subcanvas Missing exclamationmark.triangle (does nothing)\nseparator\n"
         "row Change Subcanvas square.on.square (does nothing)\nseparator\n"
         "row! Delete Portal minus.circle.fill\n",
         222},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Calls calls;
        const CanvasContextMenu menu =
            nodeMenu(calls, row.portal, row.canOpen, row.locked, row.newTab, row.attach).menu();
        EXPECT_EQ(dump(menu), row.expected);
        EXPECT_EQ(menu.height(), row.height);
        EXPECT_EQ(menu.backdrop, CanvasContextMenuBackdrop::glass);
        for (const CanvasContextMenuEntry& entry : menu.entries)
            if (entry.action)
                entry.action();
        EXPECT_EQ(std::count(calls.log.begin(), calls.log.end(), "detach"), 0) << "no row detaches";
    }
}

TEST(CanvasContextMenusTests, EachNodeRowCallsItsOwnCallback) {
    Calls calls;
    const CanvasContextMenu menu = nodeMenu(calls, false, false, false, false).menu();
    std::vector<std::string> pressed;
    for (const CanvasContextMenuEntry& entry : menu.entries)
        if (entry.kind == CanvasContextMenuEntry::Kind::row) {
            calls.log.clear();
            entry.action();
            ASSERT_EQ(calls.log.size(), 1u) << entry.title.toStdString();
            pressed.push_back(calls.log[0]);
        }
    EXPECT_EQ(pressed,
              (std::vector<std::string>{"rename", "appearance", "attach", "lock", "duplicate", "delete"}));
}

TEST(CanvasContextMenusTests, GroupLinkAndMarkMenus) {
    Calls calls;
    NoteNode alpha = NoteNode::make(QUuid::createUuid(), "alpha", Rect{0, 0, 10, 10});
    NoteNode fromFile = NoteNode::fromRef("Notes/Beta plan.md", Rect{0, 0, 10, 10});
    NoteNode portal = NoteNode::portal("A portal", QString("Canvases/x.json"), Rect{0, 0, 10, 10});
    NoteNode zed = NoteNode::make(QUuid::createUuid(), "Zed", Rect{0, 0, 10, 10});
    const std::vector<NoteNode> notes = MarkContextMenu::candidateNotes({zed, portal, fromFile, alpha});

    struct Row {
        std::string name;
        CanvasContextMenu menu;
        std::string expected;
        double height;
        CanvasContextMenuBackdrop backdrop;
    };
    const std::vector<Row> rows{
        {"group",
         GroupContextMenu{DiagramPrimitiveKind::group, calls.make("rename"), calls.make("delete")}.menu(),
         "row Rename pencil.line\nseparator\nrow! Delete Group minus.circle.fill\n", 88.5,
         CanvasContextMenuBackdrop::glass},
        {"line",
         GroupContextMenu{DiagramPrimitiveKind::line, calls.make("rename"), calls.make("delete")}.menu(),
         "row Rename pencil.line\nseparator\nrow! Delete Line minus.circle.fill\n", 88.5,
         CanvasContextMenuBackdrop::glass},
        {"link", LinkContextMenu{false, calls.make("delete"), calls.make("removeFromNote")}.menu(),
         "row! Remove from Canvas trash\n", 44, CanvasContextMenuBackdrop::panelSurface},
        {"mentioned relation",
         LinkContextMenu{true, calls.make("delete"), calls.make("removeFromNote")}.menu(),
         "row! Remove from Canvas trash\nseparator\nrow! Remove from Note text.badge.minus\n", 88.5,
         CanvasContextMenuBackdrop::panelSurface},
        {"ink mark, no notes", MarkContextMenu{true, calls.make("edit"), calls.make("delete"), {}, {}}.menu(),
         "row Recognize Ink pencil.line\nseparator\nrow! Ungroup Ink minus.circle.fill\n", 88.5,
         CanvasContextMenuBackdrop::glass},
        {"typed mark with notes",
         MarkContextMenu{false, calls.make("edit"), calls.make("delete"), notes, [](const QUuid&) {}}.menu(),
         "row Edit Text pencil.line\nseparator\nnotes Add to note [alpha, Beta plan, Zed]\nseparator\n"
         "row! Delete Text minus.circle.fill\n",
         133, CanvasContextMenuBackdrop::glass},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dump(row.menu), row.expected);
        EXPECT_EQ(row.menu.height(), row.height);
        EXPECT_EQ(row.menu.backdrop, row.backdrop);
    }

    // "Add to note" hands over the chosen note's id; without a callback nothing happens.
    std::vector<QUuid> added;
    MarkContextMenu mark{false, {}, {}, notes, [&](const QUuid& id) { added.push_back(id); }};
    const CanvasContextMenu menu = mark.menu();
    menu.entries[2].onPickNote(notes[1].id);
    EXPECT_EQ(added, std::vector<QUuid>{fromFile.id});
    MarkContextMenu{false, {}, {}, notes, {}}.menu().entries[2].onPickNote(notes[0].id);

    Link relation = Link::nodeToNode(QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid());
    const std::vector<Mention> none;
    const std::vector<Mention> one{Mention{}};
    EXPECT_FALSE(LinkContextMenu::canRemove(relation, none));
    EXPECT_TRUE(LinkContextMenu::canRemove(relation, one));
    relation.type = LinkType::annotation;
    EXPECT_FALSE(LinkContextMenu::canRemove(relation, one));
}

} // namespace canvas_context_menus_tests
} // namespace vorn
