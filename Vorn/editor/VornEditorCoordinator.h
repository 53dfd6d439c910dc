#pragma once

// The note editor's coordinator: owns the open note's document model and
// editing session, is the text view's key-event delegate, and writes the
// edited Markdown back into the note node.
//
// Typing changes only the document model. 0.5 s after the last edit (sooner
// on flushPendingEdits) the front matter of the node plus the edited body go
// into the node: through the canvas (which saves the note file) when it holds
// the node, else through `onNodeChange`. Writer-mode text is serialised on
// one shared background thread from an immutable snapshot; the result is
// taken only when no edit came in since. A body that changes underneath the
// editor merges three-way into the open text.
//
// Block edits (Tab, format commands, task taps, Backspace at a block's start)
// are structural edits of the document, recorded on the session's structural
// history; the view's typing history is emptied after each of them.
//
// Tables in writer mode are edited cell by cell in their grids; the
// coordinator is the grids' delegate. A changed cell is written into the text
// storage and the document at once; the whole edit of one cell, however many
// keystrokes, becomes one structural undo step when the cell is left.
// GUI thread only; the canvas is not owned and must outlive the coordinator.

#include "Vorn/editor/BlockHandleHost.h"
#include "Vorn/editor/MarkdownTableGridViewDelegate.h"
#include "Vorn/editor/MarkdownTextViewKeyEventDelegate.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Editor/EditorDocumentModel.h"
#include "VornCore/Editor/EditorSession.h"
#include "VornCore/Markdown/NoteExcerptSelection.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>

class QMenu;
class QMimeData;

namespace vorn {

class BlockHandleController;
class EditorModeManager;
class MarkdownTextView;
class NoteEditorCanvas;

class VornEditorCoordinator : public QObject,
                              public MarkdownTextViewKeyEventDelegate,
                              public MarkdownTableGridViewDelegate,
                              public BlockHandleHost {
    Q_OBJECT
public:
    static constexpr int gutterDelayMs = 50;
    static constexpr int linkBindingDelayMs = 150;
    static constexpr int nodeUpdateDelayMs = 500;

    VornEditorCoordinator(NoteNode node, EditorModeManager& modes, NoteEditorCanvas* canvas,
                          QObject* parent = nullptr);
    // Stops the timers; writes nothing (the host flushes before it lets go).
    ~VornEditorCoordinator() override;

    // Takes the view (not owned), makes this its delegate and renders the note in `mode`.
    void attach(MarkdownTextView& view, EditorMode mode);
    MarkdownTextView* textView() const { return textView_; }

    // The panel's update: the node as its holder now has it and the chosen mode.
    void update(const NoteNode& node, EditorMode mode);
    const NoteNode& node() const { return node_; }
    EditorDocumentModel& document() { return document_; }
    EditorSession& session() { return session_; }
    EditorMode effectiveMode() const { return renderedMode_.value_or(session_.effectiveMode()); }
    const QString& lastSyncedBody() const { return lastSyncedBody_; }

    // The node binding, written when the canvas does not hold the node.
    std::function<void(const NoteNode&)> onNodeChange;
    // Escape with this set writes back and calls it instead of closing the panel.
    std::function<void()> onEscape;
    // After the gutter and handles should follow the text.
    std::function<void()> onRefreshGutterAndHandles;

    void render(EditorMode mode, bool placeCaret);
    // The canvas's request for current text: writes back when this note is the one open.
    void commitIfEditingNode();
    void flushPendingEdits();
    bool mergeOutsideChange(const QString& body, EditorMode mode);
    void syncDocumentFromText(EditorMode mode) override;
    bool isWriteBackPending() const { return updateNodeTimer_.isActive(); }
    int writerEditVersion() const { return writerEditVersion_; }

    // Structural edits.
    EditorStructuralSnapshot structuralSnapshot(EditorMode mode);
    qsizetype rawCaretLocation();
    bool structuralUndo(bool textCanRedo);
    bool structuralRedo();
    // Puts a structural undo or redo step's text and caret back as one restore.
    void restoreStructuralSnapshot(const EditorStructuralSnapshot& target, EditorMode mode,
                                   bool cellWasActive);

    // A passage of the note leaving the editor (a drag, "Show on canvas"):
    // the range of the text view's text mapped to the note's stored Markdown,
    // after the note was written, so the range fits the node's text. Nothing
    // for a note without a note identity, or a range that is empty, beyond the
    // text or covers only hidden syntax.
    std::optional<NoteExcerptSelection> noteExcerptSelection(TextRange range);
    // The drag data of a passage (the excerpt and its plain text); null without an excerpt.
    QMimeData* dragMimeData(TextRange range);
    // The text view's context menu: "Show on canvas" first where the panel can show it.
    QMenu* editMenu(TextRange range, QMenu* suggested);
    void showSelectionOnCanvas(TextRange range);
    // The panel's "show this passage on the canvas" (none: no such action).
    std::function<void(const NoteExcerptSelection&)> onShowSelection;

    // Wiki-link mentions bound to relations of this note take the relation's colour.
    void refreshBoundRelationHighlights();

    // Wiki-link taps: true leaves the URL to the text view (and the desktop).
    bool handleURLInteractionImpl(const QUrl& url);
    // Delay before the canvas reopens the editor on a tapped link's node, and after the pan.
    static constexpr int wikiLinkCloseDelayMs = 450;
    static constexpr int wikiLinkOpenDelayMs = 350;

    // MarkdownTextViewKeyEventDelegate
    void toggleTask(qsizetype writerLocation) override;
    bool performStructuralEdit(const BlockEdit& edit, const std::optional<BlockAddress>& address) override;
    bool handleEscape() override;
    bool handleTab(MarkdownTextView& view, bool outdent) override;
    bool handleUndo() override;
    bool handleRedo() override;
    void registerTextUndoPoint(MarkdownTextView& view, TextRange range, bool literalMarkers) override;
    void adoptWriterText() override;
    bool toggleBlockKind(MarkdownTextView& view, const BlockKind& kind) override;
    void removeLinkFormatting(MarkdownTextView& view, TextRange range) override;
    bool hasUndoTarget(bool textCanUndo) override;
    bool hasRedoTarget(bool textCanRedo) override;
    bool copySelection() override;
    bool pasteMarkdown(MarkdownTextView& view, const QString& text) override;
    bool handleURLInteraction(const QUrl& url) override { return handleURLInteractionImpl(url); }
    QMimeData* mimeDataForDrag(TextRange range) override { return dragMimeData(range); }
    QMenu* contextMenu(TextRange range, QMenu* suggested) override { return editMenu(range, suggested); }

    // Tables: the cell being edited, addressed by the table's ordinal.
    struct ActiveTableCell {
        qsizetype ordinal = 0;
        TableCellPosition cell;
        friend bool operator==(const ActiveTableCell&, const ActiveTableCell&) = default;
    };
    const std::optional<ActiveTableCell>& activeTableCell() const { return activeTableCell_; }
    void focusTableCell(qsizetype ordinal, qsizetype row, qsizetype column);
    // Closes the current cell edit as one undo step.
    void commitTableEditBaseline();
    void syncTableFocus(bool leaveIfOutside, bool enterAtCaret);
    // The table cell at a writer offset (a table's end counts as inside it).
    std::optional<std::pair<qsizetype, TableCellPosition>> tableCellAtTextOffset(qsizetype offset) const;
    // The raw offset right after a cell's content.
    std::optional<qsizetype> rawCaretOffset(qsizetype ordinal, TableCellPosition cell);
    std::optional<TextRange> rawRangeOfTable(qsizetype ordinal, const QString& source);

    // The block handle (not owned; set by the view that owns it).
    QPointer<BlockHandleController> blockHandles;

    // BlockHandleHost
    EditorDocumentModel& handleDocument() override { return document_; }
    MarkdownTextView* handleTextView() const override { return textView_; }
    EditorMode handleMode() const override { return effectiveMode(); }
    std::optional<std::pair<qsizetype, TableCellPosition>> handleActiveTableCell() const override;

    // MarkdownTableGridViewDelegate
    void tableGridDidFocusCell(MarkdownTableGridView& grid, qsizetype row, qsizetype column) override;
    void tableGridDidEditCell(MarkdownTableGridView& grid, qsizetype row, qsizetype column,
                              const QString& raw) override;
    void tableGridDidEndEditing(MarkdownTableGridView& grid) override;
    void exitTableGrid(MarkdownTableGridView& grid, bool forward, bool allowInsert) override;
    bool undoCommand() override;
    bool redoCommand() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textDidChange();
    void selectionDidChange();
    void placeCaret(qsizetype rawOffset);
    void refreshGutterAndHandles();
    void scheduleNodeUpdate();
    void scheduleLinkBindingRefresh();
    void scheduleGutterUpdate();
    void settle(bool flush);
    void refreshLinkBindings();
    QCoro::Task<> reportMissingWikiLinkTarget(QString title);

    NoteNode node_;
    EditorModeManager& modes_;
    NoteEditorCanvas* canvas_;
    QPointer<MarkdownTextView> textView_;
    EditorDocumentModel document_;
    EditorSession session_;
    std::optional<EditorMode> renderedMode_;
    QString lastSyncedBody_;
    std::optional<std::set<QString>> lastDerivedTargets_;
    bool writerBufferDirty_ = false;
    bool isRestoringDocument_ = false;
    int writerEditVersion_ = 0;
    qsizetype lastSelection_ = 0;
    std::optional<ActiveTableCell> activeTableCell_;
    std::optional<EditorStructuralSnapshot> tableCellEditBaseline_;
    bool tableEditCarriesTextRun_ = false;
    void applyTableSource(TextRange range, qsizetype ordinal, const QString& source);
    QTimer updateNodeTimer_;
    QTimer gutterUpdateTimer_;
    QTimer linkBindingRefreshTimer_;
};

} // namespace vorn
