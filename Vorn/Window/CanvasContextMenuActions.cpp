#include "Vorn/Window/CanvasContextMenuActions.h"

#include "Vorn/Canvas/Excerpts/ExcerptFlowHandler.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/VornAnimation.h"
#include "Vorn/Window/WindowActions.h"
#include "Vorn/Window/WindowInterfaceState.h"
#include "Vorn/settings/PostHogAnalyticsService.h"
#include "VornCore/Base/Log.h"

namespace vorn {

CanvasContextMenuActions::CanvasContextMenuActions(CanvasState& canvasState, WindowInterfaceState& ui,
                                                   WindowActions& actions, WindowServices services)
    : canvasState_(canvasState), ui_(ui), actions_(actions), services_(services) {
    attachMarkAsExcerpt = [](CanvasState&, QUuid markID, QUuid noteID) -> QCoro::Task<void> {
        Log::print(QStringLiteral("⚠️ ContentView: adding mark ") +
                   markID.toString(QUuid::WithoutBraces) + QStringLiteral(" to note ") +
                   noteID.toString(QUuid::WithoutBraces) + QStringLiteral(" is not available"));
        co_return;
    };
}

// ---- Closing ----

void CanvasContextMenuActions::closeNodeMenu() const {
    withAnimation(VornAnimation::contextMenu(),
                  [this] { canvasState_.requests().setIsContextMenuOpen(false); });
}

void CanvasContextMenuActions::closeNodeMenuAtOnce() const {
    withoutAnimation([this] { canvasState_.requests().setIsContextMenuOpen(false); });
}

void CanvasContextMenuActions::closeGroupMenu() const {
    withAnimation(VornAnimation::contextMenu(),
                  [this] { canvasState_.requests().setIsDiagramPrimitiveContextMenuOpen(false); });
}

void CanvasContextMenuActions::closeLinkMenu() const {
    withAnimation(VornAnimation::contextMenu(),
                  [this] { canvasState_.requests().setLinkContextMenuID(std::nullopt); });
}

void CanvasContextMenuActions::closeMarkMenu() const {
    withAnimation(VornAnimation::contextMenu(),
                  [this] { canvasState_.requests().setIsMarkContextMenuOpen(false); });
}

void CanvasContextMenuActions::closeExcerptMenu() const {
    withoutAnimation([this] { canvasState_.requests().setExcerptContextMenuID(std::nullopt); });
}

// ---- Menus ----

bool CanvasContextMenuActions::canOpenSubcanvas(const std::optional<QString>& reference) const {
    return actions_.existingSubcanvasURL(reference).has_value();
}

NodeContextMenu CanvasContextMenuActions::nodeMenu(const NoteNode& node) const {
    NodeContextMenu menu;
    const auto closing = [this](std::function<void()> effect) {
        return [this, effect = std::move(effect)] {
            closeNodeMenu();
            effect();
        };
    };
    menu.onRename = closing([this, node] {
        ui_.nodeToRename = node;
        ui_.renameText = node.displayTitle();
        ui_.showRenameAlert = true;
        ui_.notifyChanged();
    });
    menu.onChangeAppearance = closing([this, node] {
        ui_.appearancePickerNode = node;
        ui_.notifyChanged();
    });
    menu.onDuplicate = closing([this, node] { (void)actions_.duplicateNode(node); });
    menu.onDelete = closing(
        [this, id = node.id] { canvasState_.deleteNodes({id}, QStringLiteral("Delete Node"), true); });
    menu.onAttachSubcanvas = closing([this, id = node.id] {
        ui_.subcanvasAttachTarget = SubcanvasAttachTarget{id};
        ui_.notifyChanged();
    });
    menu.onOpenSubcanvas =
        closing([this, reference = node.subcanvasRef] { actions_.openSubcanvas(reference, false); });
    menu.onDetachSubcanvas =
        closing([this, id = node.id] { actions_.removeSubcanvas(SubcanvasAttachTarget{id}); });
    menu.isPortal = node.kind == CanvasNodeKind::portal;
    menu.hasSubcanvas = menu.isPortal && node.subcanvasRef.has_value();
    menu.canOpenSubcanvas = canOpenSubcanvas(node.subcanvasRef);
    menu.isResizeLocked = node.isResizeLocked;
    menu.onToggleLock = closing([this, id = node.id] { canvasState_.toggleResizeLock(id, true); });
    menu.onOpenSubcanvasInNewTab = [this, reference = node.subcanvasRef] {
        closeNodeMenuAtOnce();
        actions_.openSubcanvas(reference, true);
    };
    return menu;
}

GroupContextMenu CanvasContextMenuActions::groupMenu(const DiagramPrimitive& primitive) const {
    GroupContextMenu menu;
    menu.kind = primitive.kind;
    menu.onRename = [this, id = primitive.id, title = primitive.title] {
        closeGroupMenu();
        ui_.groupToRenameID = id;
        ui_.groupRenameText = title.value_or(QString());
        ui_.showGroupRenameAlert = true;
        ui_.notifyChanged();
    };
    menu.onDelete = [this, id = primitive.id] {
        closeGroupMenu();
        canvasState_.deleteDiagramPrimitive(id);
    };
    return menu;
}

LinkContextMenu CanvasContextMenuActions::linkMenu(const QUuid& linkID, bool canRemoveFromNote) const {
    LinkContextMenu menu;
    menu.canRemoveFromNote = canRemoveFromNote;
    menu.onDelete = [this, linkID] {
        closeLinkMenu();
        canvasState_.deleteLink(linkID, true);
        services_.analytics.capture(QStringLiteral("canvas_link_deleted"), {});
    };
    menu.onRemoveFromNote = [this, linkID] {
        closeLinkMenu();
        canvasState_.requests().setLinkToRemoveFromNote(linkID);
    };
    return menu;
}

MarkContextMenu CanvasContextMenuActions::markMenu(const QUuid& markID, bool isInk,
                                                   std::vector<NoteNode> notes) const {
    MarkContextMenu menu;
    menu.isInk = isInk;
    menu.notes = std::move(notes);
    menu.onEdit = [this, markID] {
        closeMarkMenu();
        const std::optional<Mark> mark = canvasState_.content().mark(markID);
        if (mark && mark->kind == MarkKind::strokes)
            (void)canvasState_.markStore().recognizeMark(markID);
        else
            canvasState_.beginMarkEdit(markID);
    };
    menu.onDelete = [this, markID] {
        closeMarkMenu();
        const std::optional<Mark> mark = canvasState_.content().mark(markID);
        // Ungrouping an ink mark is deleting the mark without its strokes.
        if (mark && mark->kind == MarkKind::strokes)
            canvasState_.deleteMark(markID, false, true);
        else
            canvasState_.deleteMark(markID, true, true);
    };
    menu.onAddToNote = [this, markID](const QUuid& noteID) {
        closeMarkMenu();
        if (attachMarkAsExcerpt)
            (void)attachMarkAsExcerpt(canvasState_, markID, noteID);
    };
    return menu;
}

CanvasContextMenu CanvasContextMenuActions::excerptMenu(const QUuid& excerptID, bool sourceRemoved) const {
    CanvasContextMenu menu;
    const auto row = [this](QString title, QString symbol, std::function<void()> effect) {
        CanvasContextMenuEntry entry;
        entry.title = std::move(title);
        entry.systemImage = std::move(symbol);
        entry.action = [this, effect = std::move(effect)] {
            closeExcerptMenu();
            effect();
        };
        return entry;
    };
    if (!sourceRemoved) {
        menu.entries.push_back(row(QStringLiteral("Edit text"), QStringLiteral("pencil.line"),
                                   [this, excerptID] { canvasState_.beginExcerptEdit(excerptID); }));
        menu.entries.push_back(
            row(QStringLiteral("Remove from note"), QStringLiteral("doc.badge.minus"), [this, excerptID] {
                ui_.excerptToRemoveFromNote = excerptID;
                ui_.notifyChanged();
            }));
        CanvasContextMenuEntry separator;
        separator.kind = CanvasContextMenuEntry::Kind::separator;
        menu.entries.push_back(separator);
    }
    menu.entries.push_back(
        row(QStringLiteral("Remove from canvas"), QStringLiteral("minus.circle"), [this, excerptID] {
            ExcerptFlowHandler(canvasState_, services_.toastManager()).removeExcerpt(excerptID);
        }));
    return menu;
}

} // namespace vorn
