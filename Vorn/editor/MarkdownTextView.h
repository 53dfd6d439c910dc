#pragma once

// The text view a note is edited in: a QTextEdit over a platform document
// that mirrors the engine's MarkdownTextStorage (the model). Edits made by
// the view itself (typing, Return, Backspace, live Markdown, block changes)
// change the storage and the document together; any other edit of the
// document (cut, drop, the platform's own keys) is carried into the storage
// when the document reports it. After each edit the changed lines take their
// formats from the storage again (StyledTextFormatAdapter).
//
// Writer mode shows styled text without Markdown syntax: list markers, task
// boxes, code backgrounds and rules come from the MarkdownLayoutManager and
// tables are grid overlays over their collapsed source. Source mode shows the
// raw Markdown, restyled line by line by the storage.
//
// The mode lives in the storage. GUI thread only.

#include "Vorn/editor/EditorFormatShortcut.h"
#include "Vorn/editor/MarkdownLayoutManager.h"
#include "Vorn/editor/MarkdownTableGridView.h"
#include "Vorn/editor/MarkdownTextUndoStack.h"
#include "Vorn/editor/StyledTextFormatAdapter.h"
#include "Vorn/editor/ToolbarAction.h"
#include "VornCore/Editor/EditorTextColumn.h"
#include "VornCore/Markdown/MarkdownBlockType.h"
#include "VornCore/Markdown/MarkdownTable.h"
#include "VornCore/Markdown/MarkdownTextStorage.h"

#include <QTextEdit>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class MarkdownTableGridView;
class MarkdownTableGridViewDelegate;
class MarkdownTextViewKeyEventDelegate;

class MarkdownTextView : public QTextEdit, public EditorFormatResponder {
    Q_OBJECT
public:
    explicit MarkdownTextView(QWidget* parent = nullptr);
    ~MarkdownTextView() override;

    MarkdownTextStorage& textStorage() { return *storage_; }
    const MarkdownTextStorage& textStorage() const { return *storage_; }
    MarkdownLayoutManager& layoutManager() { return *layoutManager_; }
    EditorMode mode() const { return storage_->currentMode(); }

    // Replaces the whole text. In source mode the text is raw Markdown and is
    // styled in full; in writer mode it is the parsed writer text.
    void setStyledText(const StyledText& text);
    // Parses (writer) or styles (source) the Markdown and shows it.
    void setMarkdown(const QString& markdown);
    // The note's Markdown: the serialised writer text, or the raw source.
    QString markdown() const;
    // Switches the storage's mode and shows the same note in it.
    void applyMode(EditorMode mode);

    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);

    const AttributeDictionary& typingAttributes() const { return typingAttributes_; }
    // Drops the table and empty-code-block keys; a final-list-item dictionary replaces the whole set.
    void setTypingAttributes(AttributeDictionary attributes);

    // Replaces characters of the storage and the document together; the caret is left alone.
    void replaceCharacters(TextRange range, const StyledText& replacement);
    void replaceCharacters(TextRange range, const QString& replacement);
    // A change its owner records in its own history (a table cell's edit): kept out of the typing history.
    void replaceCharactersOutsideHistory(TextRange range, const StyledText& replacement);
    // Attribute changes of the storage that the document must show.
    void addAttributes(const AttributeDictionary& attributes, TextRange range);
    void setAttributes(const AttributeDictionary& attributes, TextRange range);

    void setKeyEventDelegate(MarkdownTextViewKeyEventDelegate* delegate) { keyEventDelegate_ = delegate; }
    MarkdownTextViewKeyEventDelegate* keyEventDelegate() const { return keyEventDelegate_; }

    // Theme: text, syntax and link colours; equal colours change nothing.
    void applyThemeColors(const QColor& text, const QColor& syntax, const QColor& link);
    int themeRestyleCount() const { return themeRestyleCount_; }

    // Table grids, one per table of the writer text, in text order.
    QList<std::pair<TextRange, MarkdownTable>> tableRanges() const;
    void refreshTableGrids();
    void layoutTableGrids();
    const QList<MarkdownTableGridView*>& tableGrids() const { return tableGrids_; }
    const QList<TextRange>& tableGridRanges() const { return tableGridRanges_; }
    // The owner the grids report to (not owned; cleared by the owner before it goes).
    void setTableGridDelegate(MarkdownTableGridViewDelegate* delegate);
    MarkdownTableGridViewDelegate* tableGridDelegate() const { return tableGridDelegate_; }
    // Colours of every grid, now and later.
    void setTableGridColors(const TableGridColors& colors);

    // The text column; told whenever a layout computes a different one.
    bool usesFullScreenColumn = false;
    std::function<void(const EditorTextColumn&)> onTextColumnChange;
    const std::optional<EditorTextColumn>& textColumn() const { return column_; }
    void updateTextColumn();

    // The character index of the task box under a viewport point, if any.
    std::optional<qsizetype> taskCheckboxIndex(const QPointF& viewportPoint) const;
    QFont fontAt(qsizetype position) const;
    // Where a character lies, in viewport coordinates.
    QRectF characterRect(qsizetype position) const;

    // Typing (what the keyboard sends). Return is a single line feed.
    void insertText(const QString& text);
    void deleteBackward();
    std::optional<QString> sourceListContinuation() const;
    void handleWriterReturn();
    std::optional<AttributeDictionary> codeBlockTypingAttributes() const;

    // Block types of writer lines.
    static QFont blockFont(VornBlockType type);
    void setBlockType(VornBlockType type, const std::optional<QString>& listPrefix);
    void applyBlockTypeAtCaret(VornBlockType type, const std::optional<QString>& listPrefix,
                               std::optional<int> listDepth);
    void applyBlockAttributes(VornBlockType type, const std::optional<QString>& listPrefix, TextRange range,
                              std::optional<int> listDepth);
    void applyBlockTypingAttributes(VornBlockType type, const std::optional<QString>& listPrefix,
                                    std::optional<int> listDepth);
    int listDepth(const std::optional<QString>& prefix, qsizetype location) const;
    VornBlockType blockType(qsizetype index) const;
    // The typing attributes of a mode's plain text, with the block type of the caret's line.
    void resetTypingAttributes(EditorMode mode, std::optional<qsizetype> location);

    // Live Markdown of the caret's line (writer mode).
    void applyLiveMarkdown();
    QString maskedLineSource(TextRange range) const;
    // Empty when a masked run's placeholders are missing from the parsed text:
    // the conversion is then abandoned rather than letting placeholders in.
    std::optional<StyledText> restoreMaskedRuns(const StyledText& parsed, TextRange range) const;

    // Inline formatting and toolbar actions. Writer mode sets and clears the
    // style over the selection (or in the typing attributes at a caret);
    // source mode wraps or unwraps the selection in the style's markers.
    enum class InlineStyle { bold, italic, strike };
    void toggleInlineStyle(InlineStyle style);
    bool isInlineStyleActive(InlineStyle style) const;
    void performToolbarAction(ToolbarAction action);
    void toggleLinePrefix(const QString& prefix);
    // Told after each change of the caret's formatting state (bold, italic, strike).
    std::function<void(bool, bool, bool)> onFormattingStateChange;
    void refreshFormattingState();

    // Line range of the storage (including its terminator).
    TextRange lineRange(qsizetype location) const;

    // Key commands. Undo and redo ask the owner first and fall back to the
    // view's typing history; Tab asks the owner and inserts a tab character
    // only in source mode; Shift-Return is a soft line break.
    MarkdownTextUndoStack& undoStack() { return undoStack_; }
    const MarkdownTextUndoStack& undoStack() const { return undoStack_; }
    void performUndo();
    void performRedo();
    bool canUndoAction() const;
    bool canRedoAction() const;
    void performTab();
    void insertSoftLineBreak();
    // Inserts through the view's own typing and leaves a caret that many characters before the snippet's end.
    void insertSnippet(const QString& snippet, qsizetype caretOffsetFromEnd);

    // Format commands (the Format menu and its shortcuts). Editable views take all of them.
    bool canPerformFormatAction(EditorFormatAction action) const override;
    void performFormatAction(EditorFormatAction action) override;
    // Writer mode inside code: no inline or block formatting applies.
    bool isInlineFormattingBlocked() const;
    void toggleWrap(const QString& prefix, const QString& suffix);
    void removeInlineCode(TextRange range);
    std::optional<TextRange> linkRange(TextRange selection) const;
    void formatInlineCode();
    void formatWikiLink();

    // Clipboard: Markdown through the owner, else the platform's behaviour.
    void performCopy();
    void performCut();
    void performPaste();

    // Shows attribute changes made on the storage directly (the layout manager's link colours).
    void refreshFromStorage() { flushFormats(); }

    // A link at a storage index, if any.
    std::optional<QUrl> linkAt(qsizetype index) const;
    // Hands a link to the owner; one the owner leaves to the desktop opens
    // only when it is a web or mail link (anything else, such as file: or a
    // custom scheme from synced text, is refused and logged).
    void activateLink(const QUrl& url);
    static bool isExternallyOpenable(const QUrl& url);
    // Opens an allowed link; the desktop's handler by default.
    std::function<void(const QUrl&)> openExternalLink;

signals:
    // After every change of the text (typed or made by the view).
    void textChangedByUser();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // A drag of selected text carries the owner's data (an excerpt of the note).
    void mouseMoveEvent(QMouseEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void documentContentsChanged(int position, int removed, int added);
    void flushFormats();
    // The two halves of flushFormats: the dirty range's formats into the
    // document (answers the range, absent when nothing was dirty), then the
    // table grids and the repaint, which need the document laid out.
    std::optional<TextRange> applyDirtyFormats();
    void formatsApplied(TextRange range);
    void reloadDocument();
    StyledTextFormatAdapter::ColumnMargins columnMargins() const;
    void insertPlatformText(const QString& text, const AttributeDictionary& attributes);
    QString lineText(TextRange line) const;

    std::unique_ptr<MarkdownTextStorage> storage_;
    std::unique_ptr<MarkdownLayoutManager> layoutManager_;
    AttributeDictionary typingAttributes_;
    MarkdownTextViewKeyEventDelegate* keyEventDelegate_ = nullptr;
    QList<MarkdownTableGridView*> tableGrids_;
    QList<TextRange> tableGridRanges_;
    MarkdownTableGridViewDelegate* tableGridDelegate_ = nullptr;
    TableGridColors tableGridColors_;
    std::optional<EditorTextColumn> column_;
    std::optional<std::pair<QFont, double>> characterWidthCache_;
    std::optional<std::tuple<QColor, QColor, QColor>> appliedThemeColors_;
    int themeRestyleCount_ = 0;
    // Lines whose formats the document has not taken yet.
    std::optional<TextRange> dirtyRange_;
    // Set while the view changes the document itself.
    int mirroring_ = 0;
    // Set while a press-and-move may start a text drag.
    bool mayDragText_ = false;

    // Typing history: one group per user action (see MarkdownTextUndoStack).
    friend class MarkdownTextViewEditAction;
    // Before `range` of the storage is replaced by `newLength` units (attribute changes keep the length).
    void noteWillEdit(TextRange range, qsizetype newLength);
    // Applies a history step and returns the step that takes it back.
    MarkdownTextUndoStack::Group applyHistoryGroup(const MarkdownTextUndoStack::Group& group);
    void loadStyledText(const StyledText& text);
    MarkdownTextUndoStack undoStack_;
    MarkdownTextUndoStack::EditKind actionKind_ = MarkdownTextUndoStack::EditKind::other;
    int actionDepth_ = 0;
    bool actionRecorded_ = false;
    int restoringUndo_ = 0;
};

// One user action of the view for its typing history: the first change
// inside it records the state before. Nested actions belong to the outer one.
class MarkdownTextViewEditAction {
public:
    MarkdownTextViewEditAction(MarkdownTextView& view, MarkdownTextUndoStack::EditKind kind);
    ~MarkdownTextViewEditAction();
    MarkdownTextViewEditAction(const MarkdownTextViewEditAction&) = delete;
    MarkdownTextViewEditAction& operator=(const MarkdownTextViewEditAction&) = delete;

private:
    MarkdownTextView& view_;
};

} // namespace vorn
