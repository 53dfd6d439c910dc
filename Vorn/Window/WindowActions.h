#pragma once

// The window-level actions that the window's dialogs, sheets, inspectors,
// menus and the editor panel start. They change the live model only through
// the canvas state's operations (which register their own undo steps), ask
// for an immediate canvas save after renaming, adding, removing or
// re-pointing nodes, and report failures as 2.5-second warning toasts.
//
// The actions keep the window's interface state (WindowInterfaceState) and
// call its notifyChanged() whenever they changed it. Asynchronous actions
// are coroutines on the GUI thread; the ones a button starts without waiting
// are started as tasks of their own. Everything here holds the canvas state,
// the window's layout and the interface state by reference: all three
// outlive the actions and what they start (the root view holds them
// together). GUI thread only.
//
// Source files: WindowActionsDialogs.cpp (rename and remove-from-note
// dialogs), WindowActionsSubcanvas.cpp (appearance, subcanvas attach,
// removal, lookup and opening), WindowActionsInspectors.cpp (link style
// editor, line editor and diagram inspector), WindowActionsNodes.cpp
// (duplication, repair overlay), WindowActionsEditor.cpp (editor panel,
// excerpt placement).

#include "Vorn/Window/SubcanvasAttachTarget.h"
#include "Vorn/Window/WindowInterfaceState.h"
#include "Vorn/Window/WindowServices.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/Mentions.h"
#include "VornCore/Document/NodeAppearance.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Markdown/NoteExcerptSelection.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vorn {

class CanvasState;
struct CanvasWindowLayout;
struct VornDialogAction;

// A broken reference as the repair sheet works on it.
struct RepairSheetSubject {
    enum class RepairOption { locate, create };
    NoteNode node;
    QUrl canvasPath;
    // Where the node's file should be; empty when its reference names no
    // place inside the Vault (then nothing may be created for it).
    QString expectedPath;
    QDateTime detectedAt;
    std::optional<RepairOption> repairOption;
};

class WindowActions {
public:
    WindowActions(CanvasState& canvasState, CanvasWindowLayout& windowLayout, WindowInterfaceState& ui,
                  WindowServices services);

    CanvasState& canvasState() const { return canvasState_; }
    CanvasWindowLayout& windowLayout() const { return windowLayout_; }
    WindowInterfaceState& ui() const { return ui_; }
    const WindowServices& services() const { return services_; }

    // Operations of the excerpt and relation subsystems. Until a subsystem
    // installs its own, each refuses with a warning toast of the text below.
    static constexpr const char* removeExcerptUnavailable =
        "Removing excerpt text from its note isn't available yet.";
    static constexpr const char* useLinkLabelUnavailable =
        "Using a link label in the note isn't available yet.";
    std::function<QCoro::Task<void>(CanvasState&, QUuid)> removeExcerptFromNote;
    std::function<void(CanvasState&, QUuid linkID, int mentionIndex)> useLinkLabelInNote;
    // The stand-alone note editor of the Vault coordinator (the services'
    // coordinator unless a test replaces these).
    std::function<QCoro::Task<void>(QString title, CanvasState&)> renameStandaloneNoteFile;
    std::function<void(const NoteNode&)> saveStandaloneNoteEdit;
    std::function<std::optional<NoteNode>()> standaloneEditorNode;

    // ---- Rename and remove-from-note dialogs ----
    static constexpr const char* renameFailedFallback = "Couldn't rename the note.";
    bool canCommitNodeRename() const;
    void cancelNodeRename();
    // Starts the rename task (the name as typed), then clears the dialog.
    void commitNodeRename();
    // The task the Rename button starts: renames, saves the canvas, and on
    // failure shows a warning toast with the reason.
    QCoro::Task<void> renameNode(QUuid nodeID, QString name);
    void cancelDiagramRename();
    void commitDiagramRename();
    std::vector<VornDialogAction> linkRemovalActions();
    void cancelExcerptRemoval();
    void removeExcerptText();

    // ---- Appearance and subcanvas ----
    void applyPickedAppearance(const NoteNode& node, NodeAppearance appearance);
    // False when no Vault is open or the canvas lies outside it.
    bool attachExistingSubcanvas(const QUrl& canvasURL, const SubcanvasAttachTarget& target);
    QCoro::Task<bool> createAndAttachSubcanvas(QString name, SubcanvasAttachTarget target);
    void removeSubcanvas(const SubcanvasAttachTarget& target);
    std::optional<QUrl> existingSubcanvasURL(const std::optional<QString>& reference) const;
    void openSubcanvas(const std::optional<QString>& reference, bool inNewTab);

    // ---- Inspectors ----
    void deleteInspectedLink(const QUuid& linkID);
    void removeInspectedLinkFromNote(const QUuid& linkID);
    void closeLinkStyleEditor();
    void confirmRemoveLinkFromNote(const QUuid& linkID, const std::optional<Mention>& mention);
    void selectedLinkDidChange(const std::optional<QUuid>& newValue);
    void linkStyleInspectorDidChange(const std::optional<QUuid>& newValue);
    void selectedDiagramPrimitiveDidChange(const std::optional<QUuid>& newValue);
    std::optional<QUuid> inspectedLinkID() const;
    std::optional<DiagramPrimitive> inspectedDiagramPrimitive() const;
    void changeLink(const Link& link);
    void changeLinkLabel(const QUuid& linkID, const std::optional<QString>& label);
    void flipInspectedLink(const QUuid& linkID);
    void changeLine(const DiagramPrimitive& line);
    void commitLine(const DiagramPrimitive& before, const DiagramPrimitive& after);
    void changeDiagramPrimitive(const DiagramPrimitive& primitive);
    void commitDiagramPrimitive(const DiagramPrimitive& before, const DiagramPrimitive& after);
    void removeLineRelationFromNote(const QUuid& primitiveID);
    void deleteInspectedPrimitive(const QUuid& primitiveID);
    void closePrimitiveInspector();
    // Whether the line's start is the end shown on the left.
    static bool lineSourceIsLeft(const DiagramPrimitive& line);

    // ---- Nodes ----
    static constexpr const char* duplicateFailedFallback = "Cannot duplicate this node.";
    QCoro::Task<void> duplicateNode(NoteNode node);
    // The repair sheet's subject while the repair overlay shows, else nothing.
    std::optional<RepairSheetSubject> repairSubject() const;
    void dismissRepairSheet();

    // ---- Editor panel and excerpt placement ----
    static constexpr const char* editedNoteGoneNotice = "The note left the canvas; the editor was closed.";
    // The node the editor shows now (the canvas's copy, else the standalone
    // node, else the copy captured when the editor opened).
    NoteNode editorNode(const NoteNode& captured) const;
    // Writes an edit of the editor back to the note it belongs to.
    void writeEditorNode(const NoteNode& captured, const NoteNode& edited);
    // The width the docked editor now reserves on the trailing side.
    void reservedWidthDidChange(double width);
    // Moves ui().reservedDockedWidth to `to` with the docking spring and
    // calls `completion` when the move no longer affects the layout. The
    // default sets it at once and completes at once.
    std::function<void(double to, std::function<void()> completion)> animateReservedWidth;
    void editingNodeDidChange(const std::optional<QUuid>& nodeID);
    void showSelection(const NoteExcerptSelection& selection);
    // Places the pending excerpt at the view point; false when none waits.
    bool placeExcerpt(Point viewPoint);
    void cancelExcerptPlacement();

private:
    CanvasState& canvasState_;
    CanvasWindowLayout& windowLayout_;
    WindowInterfaceState& ui_;
    WindowServices services_;
};

} // namespace vorn
