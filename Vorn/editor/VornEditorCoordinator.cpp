#include "Vorn/editor/VornEditorCoordinator.h"

#include "Vorn/Canvas/Presentation/NoteExcerptTransferable.h"
#include "Vorn/editor/BlockHandleController.h"
#include "Vorn/editor/EditorModeManager.h"
#include "Vorn/editor/MarkdownTableGridView.h"
#include "Vorn/editor/MarkdownTextView.h"
#include "Vorn/editor/NoteEditorCanvas.h"
#include "Vorn/views/SymbolImage.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Document/DocumentIdentity.h"
#include "VornCore/Document/Mentions.h"
#include "VornCore/Editor/EditorTextMerge.h"
#include "VornCore/Markdown/AnnotationRangeMapper.h"
#include "VornCore/Markdown/BlockDocument.h"
#include "VornCore/Markdown/MarkdownSerializer.h"
#include "VornCore/Markdown/MarkdownStyler.h"
#include "VornCore/Markdown/SelectionMap.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QMenu>
#include <QThreadPool>

namespace vorn {

namespace editor_coordinator_detail {

// The settle queue: one serial background thread for every editor of the process.
// The thread lives as long as the process: it is not started again after each
// pause in typing, and it is never ending just as the process exits, which the
// exit-time leak check of sanitizer builds does not survive.
QThreadPool& settleQueue() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        p->setObjectName(u"app.vorn.editor.settle"_qs);
        return p;
    }();
    return *pool;
}

bool isLiteralMarkerCharacter(QChar c) {
    return c == u'*' || c == u'_' || c == u'~' || c == QChar(0x60);
}

} // namespace editor_coordinator_detail

using namespace editor_coordinator_detail;

VornEditorCoordinator::VornEditorCoordinator(NoteNode node, EditorModeManager& modes,
                                             NoteEditorCanvas* canvas, QObject* parent)
    : QObject(parent), node_(std::move(node)), modes_(modes), canvas_(canvas),
      document_(DocumentIdentity::body(node_.markdownContent)),
      session_(modes.currentMode(),
               [this](EditorMode mode) {
                   // The shared mode follows the mode this editor rendered last, on a later turn.
                   QTimer::singleShot(0, this, [this, mode] { modes_.setCurrentMode(mode); });
               }),
      lastSyncedBody_(DocumentIdentity::body(node_.markdownContent)) {
    for (QTimer* t : {&updateNodeTimer_, &gutterUpdateTimer_, &linkBindingRefreshTimer_})
        t->setSingleShot(true);
    updateNodeTimer_.setInterval(nodeUpdateDelayMs);
    gutterUpdateTimer_.setInterval(gutterDelayMs);
    linkBindingRefreshTimer_.setInterval(linkBindingDelayMs);
    connect(&updateNodeTimer_, &QTimer::timeout, this, [this] { settle(true); });
    connect(&gutterUpdateTimer_, &QTimer::timeout, this, [this] { refreshGutterAndHandles(); });
    connect(&linkBindingRefreshTimer_, &QTimer::timeout, this, [this] { settle(false); });
}

VornEditorCoordinator::~VornEditorCoordinator() {
    updateNodeTimer_.stop();
    gutterUpdateTimer_.stop();
    linkBindingRefreshTimer_.stop();
    if (textView_ && textView_->keyEventDelegate() == this)
        textView_->setKeyEventDelegate(nullptr);
    if (textView_ && textView_->tableGridDelegate() == this)
        textView_->setTableGridDelegate(nullptr);
}

void VornEditorCoordinator::attach(MarkdownTextView& view, EditorMode mode) {
    textView_ = &view;
    view.setKeyEventDelegate(this);
    view.setTableGridDelegate(this);
    connect(&view, &MarkdownTextView::textChangedByUser, this, &VornEditorCoordinator::textDidChange);
    connect(&view, &QTextEdit::cursorPositionChanged, this, &VornEditorCoordinator::selectionDidChange);
    view.installEventFilter(this);
    if (canvas_) {
        // The hook does nothing once this editor is gone, until another editor replaces it.
        QPointer<VornEditorCoordinator> self(this);
        canvas_->setCommitPendingEditorEdits([self] {
            if (self)
                self->commitIfEditingNode();
        });
    }
    render(mode, false);
    refreshGutterAndHandles();
}

void VornEditorCoordinator::commitIfEditingNode() {
    if (canvas_ && canvas_->isMarkdownEditorOpen() && canvas_->editingNodeID() == node_.id)
        flushPendingEdits();
}

void VornEditorCoordinator::update(const NoteNode& node, EditorMode mode) {
    node_ = node;
    if (!textView_)
        return;
    const QString body = DocumentIdentity::body(node.markdownContent);
    // Unsaved typing counts as editing even without focus: it must merge, never be replaced.
    if (textView_->hasFocus() || writerBufferDirty_ || updateNodeTimer_.isActive()) {
        if (mergeOutsideChange(body, mode))
            return;
        if (!renderedMode_ || *renderedMode_ != mode) {
            render(mode, renderedMode_.has_value());
            refreshGutterAndHandles();
        }
        return;
    }
    lastSyncedBody_ = body;
    bool needsRender = false;
    if (document_.rawMarkdown() != body) {
        document_.replaceRawMarkdown(body);
        needsRender = true;
    } else if (!renderedMode_ || *renderedMode_ != mode) {
        needsRender = true;
    } else if (mode == EditorMode::source) {
        needsRender = textView_->textStorage().string() != document_.rawMarkdown();
    }
    if (needsRender) {
        render(mode, false);
        refreshGutterAndHandles();
    }
}

bool VornEditorCoordinator::eventFilter(QObject* watched, QEvent* event) {
    // Editing ends: what was typed reaches the node at once.
    if (watched == textView_ && event->type() == QEvent::FocusOut &&
        (updateNodeTimer_.isActive() || writerBufferDirty_))
        flushPendingEdits();
    return QObject::eventFilter(watched, event);
}

// MARK: - Rendering

void VornEditorCoordinator::render(EditorMode mode, bool placeCaretFlag) {
    if (!textView_)
        return;
    MarkdownTextView& view = *textView_;
    commitTableEditBaseline();
    activeTableCell_.reset();
    for (MarkdownTableGridView* grid : view.tableGrids())
        grid->endEditing(false);
    const std::optional<EditorMode> previous = renderedMode_;
    const EditorMode from = previous.value_or(mode);
    const TextRange selection = view.selectedRange();
    const bool restoring = isRestoringDocument_;
    isRestoringDocument_ = true;
    session_.setMode(mode);
    if (previous && *previous != mode) {
        syncDocumentFromText(*previous);
        if (canvas_)
            canvas_->relinkRelations({{node_.id, document_.rawMarkdown()}});
    }
    std::optional<qsizetype> caret;
    if (placeCaretFlag) {
        const StyledText writerText = view.textStorage().snapshot();
        caret = document_.caretLocation(from, mode, selection.location,
                                        from == EditorMode::writer ? &writerText : nullptr, false);
    }
    if (view.mode() != mode)
        view.textStorage().setCurrentMode(mode);
    view.setMarkdown(document_.rawMarkdown());
    view.resetTypingAttributes(mode, std::nullopt);
    view.updateTextColumn();
    if (caret)
        view.setSelectedRange({std::max<qsizetype>(0, *caret), 0});
    else
        view.setSelectedRange({std::min(selection.location, view.textStorage().length()), 0});
    renderedMode_ = mode;
    writerBufferDirty_ = false;
    lastSelection_ = view.selectedRange().location;
    refreshBoundRelationHighlights();
    isRestoringDocument_ = restoring;
}

void VornEditorCoordinator::syncDocumentFromText(EditorMode mode) {
    if (!textView_)
        return;
    if (mode == EditorMode::source) {
        if (textView_->textStorage().string() != document_.rawMarkdown())
            document_.replaceRawMarkdown(textView_->textStorage().string());
        return;
    }
    if (writerBufferDirty_ || document_.hasPendingWriterText()) {
        document_.replaceRawMarkdown(MarkdownSerializer::serialize(textView_->textStorage().styledText()));
        writerBufferDirty_ = false;
    }
}

// MARK: - Edit tracking

void VornEditorCoordinator::textDidChange() {
    if (isRestoringDocument_ || !textView_)
        return;
    MarkdownTextView& view = *textView_;
    const EditorMode mode = effectiveMode();
    // The state before the run of typing: the document has not taken this edit yet.
    session_.registerTextEdit([&] {
        qsizetype caret = lastSelection_;
        if (mode == EditorMode::writer)
            caret = document_.caretLocation(EditorMode::writer, EditorMode::source, lastSelection_, nullptr,
                                            false);
        return EditorStructuralSnapshot{document_.rawMarkdown(), {caret, 0}};
    });
    if (mode == EditorMode::source) {
        document_.replaceRawMarkdown(view.textStorage().string());
    } else {
        QPointer<MarkdownTextView> guard(&view);
        document_.writerTextChanged([guard] {
            return guard ? MarkdownSerializer::serialize(guard->textStorage().styledText()) : QString();
        });
        writerBufferDirty_ = true;
        ++writerEditVersion_;
    }
    if (blockHandles)
        blockHandles->handleMenuIsStale = true;
    scheduleGutterUpdate();
    scheduleNodeUpdate();
    scheduleLinkBindingRefresh();
}

void VornEditorCoordinator::selectionDidChange() {
    if (!textView_)
        return;
    lastSelection_ = textView_->selectedRange().location;
    if (blockHandles)
        blockHandles->scheduleRefresh();
    // A caret that enters a table in writer mode goes on in the table's cell editor.
    if (!isRestoringDocument_ && textView_->hasFocus() && textView_->selectedRange().length == 0 &&
        effectiveMode() == EditorMode::writer)
        if (const auto cell = tableCellAtTextOffset(textView_->selectedRange().location))
            focusTableCell(cell->first, cell->second.row, cell->second.column);
}

void VornEditorCoordinator::adoptWriterText() {
    // The view changed attributes only; the text change notification follows.
    writerBufferDirty_ = true;
}

// MARK: - Settling and write-back

void VornEditorCoordinator::scheduleNodeUpdate() {
    updateNodeTimer_.start();
}
void VornEditorCoordinator::scheduleLinkBindingRefresh() {
    linkBindingRefreshTimer_.start();
}
void VornEditorCoordinator::scheduleGutterUpdate() {
    gutterUpdateTimer_.start();
}

void VornEditorCoordinator::refreshGutterAndHandles() {
    if (onRefreshGutterAndHandles)
        onRefreshGutterAndHandles();
}

void VornEditorCoordinator::settle(bool flush) {
    auto continuation = [this, flush] {
        if (flush)
            flushPendingEdits();
        else
            refreshLinkBindings();
    };
    if (!document_.hasPendingWriterText() || !textView_) {
        continuation();
        return;
    }
    const int version = writerEditVersion_;
    StyledText snapshot = textView_->textStorage().snapshot();
    QPointer<VornEditorCoordinator> self(this);
    settleQueue().start([self, version, snapshot = std::move(snapshot), continuation]() {
        const QString markdown = MarkdownSerializer::serialize(snapshot);
        BlockDocument blocks = BlockDocument::parse(markdown, snapshot.string());
        QMetaObject::invokeMethod(
            qApp,
            [self, version, blocks = std::move(blocks), continuation]() {
                if (!self || version != self->writerEditVersion_)
                    return; // a newer edit restarted the timers and brings its own result
                if (self->document_.hasPendingWriterText())
                    self->document_.adoptWriterSerialization(blocks);
                continuation();
                self->refreshGutterAndHandles();
            },
            Qt::QueuedConnection);
    });
}

void VornEditorCoordinator::flushPendingEdits() {
    updateNodeTimer_.stop();
    gutterUpdateTimer_.stop();
    linkBindingRefreshTimer_.stop();
    refreshGutterAndHandles();
    if (textView_ && renderedMode_)
        syncDocumentFromText(*renderedMode_);
    const QString raw = document_.rawMarkdown();
    const QString content =
        DocumentIdentity::frontmatterBlock(node_.markdownContent).value_or(QString()) + raw;
    lastSyncedBody_ = raw;
    if (content == node_.markdownContent)
        return;
    node_.markdownContent = content;
    if (canvas_ && canvas_->node(node_.id))
        canvas_->updateNode(node_, true);
    else if (onNodeChange)
        onNodeChange(node_);
}

void VornEditorCoordinator::refreshBoundRelationHighlights() {
    if (!textView_)
        return;
    MarkdownLayoutManager& layout = textView_->layoutManager();
    const EditorMode mode = effectiveMode();
    const MarkdownTextStorage& storage = textView_->textStorage();
    if (!canvas_ || storage.length() == 0) {
        layout.setBoundRelationLineHighlights({});
        return;
    }
    const QString& raw = document_.rawMarkdown();
    const std::vector<RelationMentionHighlight> found = canvas_->relationMentionHighlights(node_, raw);
    layout.resetWikiLinkColors(mode);
    layout.setBoundRelationLineHighlights({});
    if (found.empty())
        return;
    const QString visible = storage.string();
    const qsizetype rawLength = raw.size();
    QList<BoundRelationLineHighlight> kept;
    for (const RelationMentionHighlight& h : found) {
        qsizetype start = 0;
        qsizetype end = 0;
        if (mode == EditorMode::source) {
            start = std::clamp<qsizetype>(h.location, 0, rawLength);
            end = std::min(rawLength, h.location + h.length);
        } else {
            start = SelectionMap::visibleOffset(raw, visible, h.location);
            end = SelectionMap::visibleOffset(raw, visible, h.location + h.length);
        }
        const qsizetype length = std::max<qsizetype>(end - start, 0);
        if (length > 0 && start + length <= storage.length())
            kept.append({{start, length}, h.color});
    }
    layout.applyBoundRelationLineHighlights(kept);
    textView_->refreshFromStorage();
}

void VornEditorCoordinator::refreshLinkBindings() {
    refreshBoundRelationHighlights();
    if (!canvas_)
        return;
    std::set<QString> targets;
    for (const auto& token : Mentions::tokens(document_.rawMarkdown()))
        targets.insert(token.target.toLower());
    if (lastDerivedTargets_ && *lastDerivedTargets_ == targets)
        return;
    lastDerivedTargets_ = targets;
    canvas_->relinkRelations({{node_.id, document_.rawMarkdown()}});
}

bool VornEditorCoordinator::mergeOutsideChange(const QString& body, EditorMode mode) {
    if (body == lastSyncedBody_ || !textView_)
        return false;
    commitTableEditBaseline();
    const EditorMode effective = renderedMode_.value_or(mode);
    syncDocumentFromText(effective);
    const QString local = document_.rawMarkdown();
    const QString merged = EditorTextMerge::threeWayMerge(lastSyncedBody_, local, body);
    lastSyncedBody_ = body;
    if (merged == local)
        return false;
    qsizetype caret = textView_->selectedRange().location;
    if (effective == EditorMode::writer) {
        const StyledText writerText = textView_->textStorage().snapshot();
        caret = document_.caretLocation(EditorMode::writer, EditorMode::source, caret, &writerText, false);
    }
    const qsizetype newCaret = EditorTextMerge::transformCaret(caret, local, merged);
    document_.replaceRawMarkdown(merged);
    isRestoringDocument_ = true;
    render(effective, false);
    session_.resetHistory();
    textView_->undoStack().removeAllActions();
    placeCaret(newCaret);
    refreshGutterAndHandles();
    if (merged != body)
        scheduleNodeUpdate();
    isRestoringDocument_ = false;
    return true;
}

// MARK: - Structural edits

EditorStructuralSnapshot VornEditorCoordinator::structuralSnapshot(EditorMode mode) {
    qsizetype caret = 0;
    if (textView_) {
        caret = textView_->selectedRange().location;
        if (mode == EditorMode::writer) {
            const StyledText writerText = textView_->textStorage().snapshot();
            caret =
                document_.caretLocation(EditorMode::writer, EditorMode::source, caret, &writerText, false);
        }
    }
    return {document_.rawMarkdown(), {caret, 0}};
}

qsizetype VornEditorCoordinator::rawCaretLocation() {
    return textView_ ? structuralSnapshot(effectiveMode()).selection.location : 0;
}

void VornEditorCoordinator::placeCaret(qsizetype rawOffset) {
    if (!textView_)
        return;
    const qsizetype offset = std::clamp<qsizetype>(rawOffset, 0, document_.rawMarkdown().size());
    qsizetype at = offset;
    if (effectiveMode() == EditorMode::source)
        at = std::min(offset, textView_->textStorage().length());
    else
        at = document_.caretLocation(EditorMode::source, EditorMode::writer, offset, nullptr, false);
    textView_->setSelectedRange({std::max<qsizetype>(0, at), 0});
    lastSelection_ = textView_->selectedRange().location;
}

bool VornEditorCoordinator::performStructuralEdit(const BlockEdit& edit,
                                                  const std::optional<BlockAddress>& address) {
    if (!textView_)
        return false;
    const EditorMode mode = effectiveMode();
    commitTableEditBaseline();
    const bool cellWasActive = activeTableCell_.has_value();
    syncDocumentFromText(mode);
    EditorStructuralSnapshot before = structuralSnapshot(mode);
    if (cellWasActive)
        if (const auto caret = rawCaretOffset(activeTableCell_->ordinal, activeTableCell_->cell))
            before.selection = {*caret, 0};
    const auto result =
        document_.perform(edit, address.value_or(BlockAddress::rawOffset(before.selection.location)));
    if (!result)
        return false;
    isRestoringDocument_ = true;
    session_.registerStructuralEdit(before, textView_->undoStack().canUndo());
    render(mode, false);
    textView_->undoStack().removeAllActions();
    placeCaret(result->selection.location);
    refreshGutterAndHandles();
    scheduleNodeUpdate();
    scheduleLinkBindingRefresh();
    isRestoringDocument_ = false;
    const bool touchesTable = address && address->kind == BlockAddress::Kind::table;
    syncTableFocus(cellWasActive, cellWasActive || touchesTable);
    return true;
}

void VornEditorCoordinator::toggleTask(qsizetype writerLocation) {
    if (!textView_)
        return;
    const EditorMode mode = effectiveMode();
    syncDocumentFromText(mode);
    qsizetype raw = writerLocation;
    if (mode == EditorMode::writer) {
        const StyledText writerText = textView_->textStorage().snapshot();
        raw = document_.caretLocation(EditorMode::writer, EditorMode::source, writerLocation, &writerText,
                                      false);
    }
    performStructuralEdit(BlockEdit::toggleTask(), BlockAddress::rawOffset(raw));
}

bool VornEditorCoordinator::handleEscape() {
    if (blockHandles && blockHandles->isDraggingBlock()) {
        blockHandles->endBlockDrag(false);
        return true;
    }
    if (onEscape) {
        flushPendingEdits();
        onEscape();
        return true;
    }
    if (canvas_ && canvas_->isMarkdownEditorOpen()) {
        flushPendingEdits();
        canvas_->setMarkdownEditorOpen(false);
        return true;
    }
    return false;
}

bool VornEditorCoordinator::handleTab(MarkdownTextView& view, bool outdent) {
    (void)view;
    syncDocumentFromText(effectiveMode());
    const qsizetype caret = rawCaretLocation();
    const auto block = document_.block(BlockAddress::rawOffset(caret));
    if (!block || !block->kind.isListItem())
        return false;
    performStructuralEdit(outdent ? BlockEdit::outdent() : BlockEdit::indent(),
                          BlockAddress::rawOffset(caret));
    return true;
}

bool VornEditorCoordinator::toggleBlockKind(MarkdownTextView& view, const BlockKind& kind) {
    (void)view;
    syncDocumentFromText(effectiveMode());
    const auto block = document_.block(BlockAddress::rawOffset(rawCaretLocation()));
    if (block && block->kind.kind == BlockKind::Case::table)
        return false;
    performStructuralEdit(BlockEdit::toggleKind(kind), std::nullopt);
    return true;
}

void VornEditorCoordinator::removeLinkFormatting(MarkdownTextView& view, TextRange range) {
    if (range.end() > view.textStorage().length())
        return;
    if (writerBufferDirty_)
        document_.replaceRawMarkdown(MarkdownSerializer::serialize(view.textStorage().styledText()));
    const EditorStructuralSnapshot before = structuralSnapshot(EditorMode::writer);
    isRestoringDocument_ = true;
    for (const auto& run : view.textStorage().styledText().runs(range)) {
        AttributeDictionary a = run.attributes;
        for (const QString& key :
             {AttributeKey::vornMarkdownLink, AttributeKey::vornMarkdownLinkID, AttributeKey::vornWikiLink,
              AttributeKey::vornWikiLinkSource, PlatformKey::link, PlatformKey::underlineStyle})
            a.remove(key);
        a.insert(PlatformKey::foregroundColor, MarkdownStyler::shared().textColor());
        view.setAttributes(a, run.range);
    }
    isRestoringDocument_ = false;
    writerBufferDirty_ = true;
    document_.replaceRawMarkdown(MarkdownSerializer::serialize(view.textStorage().styledText()));
    writerBufferDirty_ = false;
    if (document_.rawMarkdown() != before.rawMarkdown) {
        session_.registerStructuralEdit(before, view.undoStack().canUndo());
        view.undoStack().removeAllActions();
        scheduleNodeUpdate();
        scheduleLinkBindingRefresh();
    }
}

void VornEditorCoordinator::registerTextUndoPoint(MarkdownTextView& view, TextRange range,
                                                  bool literalMarkers) {
    if (!literalMarkers) {
        if (session_.textRunBaseline())
            session_.registerStructuralEdit(*session_.textRunBaseline(), false);
        return;
    }
    StyledText copy = view.textStorage().snapshot();
    const QString& s = copy.string();
    for (qsizetype i = std::max<qsizetype>(0, range.location); i < std::min(range.end(), copy.length()); ++i)
        if (isLiteralMarkerCharacter(s.at(i)))
            copy.addAttributes({{AttributeKey::vornLiteralMarker, true}}, {i, 1});
    const qsizetype caretAt = std::min(copy.length(), view.selectedRange().location);
    const qsizetype rawCaret = MarkdownSerializer::serialize(copy.substring({0, caretAt})).size();
    session_.registerStructuralEdit({MarkdownSerializer::serialize(copy), {rawCaret, 0}},
                                    view.undoStack().canUndo());
}

bool VornEditorCoordinator::hasUndoTarget(bool textCanUndo) {
    return session_.undoTarget(textCanUndo).has_value();
}

bool VornEditorCoordinator::hasRedoTarget(bool textCanRedo) {
    return session_.redoTarget(textCanRedo).has_value();
}

bool VornEditorCoordinator::handleUndo() {
    if (!textView_)
        return false;
    commitTableEditBaseline();
    const bool t = textView_->undoStack().canUndo();
    const auto target = session_.undoTarget(t);
    if (!target)
        return false;
    if (*target == EditorEditKind::structural)
        return structuralUndo(textView_->undoStack().canRedo());
    session_.willUndoText(structuralSnapshot(effectiveMode()), textView_->undoStack().canRedo());
    return false;
}

bool VornEditorCoordinator::handleRedo() {
    if (!textView_)
        return false;
    commitTableEditBaseline();
    const auto target = session_.redoTarget(textView_->undoStack().canRedo());
    if (target == EditorEditKind::structural)
        return structuralRedo();
    return false;
}

bool VornEditorCoordinator::structuralUndo(bool textCanRedo) {
    if (!textView_)
        return false;
    commitTableEditBaseline();
    const bool cellWasActive = activeTableCell_.has_value();
    const EditorMode mode = effectiveMode();
    syncDocumentFromText(mode);
    const auto target = session_.undoStructural(structuralSnapshot(mode), textCanRedo);
    if (!target)
        return false;
    restoreStructuralSnapshot(*target, mode, cellWasActive);
    return true;
}

void VornEditorCoordinator::restoreStructuralSnapshot(const EditorStructuralSnapshot& target, EditorMode mode,
                                                      bool cellWasActive) {
    isRestoringDocument_ = true;
    document_.replaceRawMarkdown(target.rawMarkdown);
    render(mode, false);
    textView_->undoStack().removeAllActions();
    placeCaret(target.selection.location);
    refreshGutterAndHandles();
    scheduleNodeUpdate();
    scheduleLinkBindingRefresh();
    isRestoringDocument_ = false;
    syncTableFocus(cellWasActive, true);
}

bool VornEditorCoordinator::structuralRedo() {
    if (!textView_)
        return false;
    commitTableEditBaseline();
    const bool cellWasActive = activeTableCell_.has_value();
    const EditorMode mode = effectiveMode();
    syncDocumentFromText(mode);
    const auto target = session_.redoStructural(structuralSnapshot(mode));
    if (!target)
        return false;
    restoreStructuralSnapshot(*target, mode, cellWasActive);
    return true;
}

// MARK: - Clipboard

bool VornEditorCoordinator::copySelection() {
    if (!textView_)
        return false;
    const TextRange selection = textView_->selectedRange();
    if (selection.length == 0)
        return false;
    QString markdown;
    if (effectiveMode() == EditorMode::source) {
        markdown = textView_->textStorage().string().mid(selection.location, selection.length);
    } else {
        syncDocumentFromText(EditorMode::writer);
        markdown = document_.markdownForWriterSelection(selection, textView_->textStorage().styledText());
    }
    if (markdown.isEmpty())
        return false;
    QApplication::clipboard()->setText(markdown);
    return true;
}

bool VornEditorCoordinator::pasteMarkdown(MarkdownTextView& view, const QString& text) {
    QString normalized = text;
    normalized.replace(u"\r\n"_qs, u"\n"_qs);
    normalized.replace(u'\r', u'\n');
    const TextRange selection = view.selectedRange();
    if (effectiveMode() == EditorMode::source) {
        view.replaceCharacters(selection, normalized);
        view.setSelectedRange({selection.location + normalized.size(), 0});
        emit view.textChangedByUser();
        return true;
    }
    QList<TextRange> tables;
    for (const auto& [range, table] : view.tableRanges())
        tables.append(range);
    if (!MarkdownTable::allowsWriterEdit(selection, normalized, view.textStorage().string(), tables))
        return true;
    const StyledText styled = MarkdownSerializer::parse(normalized);
    view.replaceCharacters(selection, styled);
    view.setSelectedRange({selection.location + styled.length(), 0});
    emit view.textChangedByUser();
    return true;
}

// MARK: - Note text leaving the editor

std::optional<NoteExcerptSelection> VornEditorCoordinator::noteExcerptSelection(TextRange r) {
    if (!textView_ || !node_.noteId)
        return std::nullopt;
    MarkdownTextView& view = *textView_;
    if (r.length < 1 || r.location < 0 || r.end() > view.textStorage().length())
        return std::nullopt;
    const EditorMode mode = effectiveMode();
    syncDocumentFromText(mode);
    const QString raw = document_.rawMarkdown();
    const QString front = DocumentIdentity::frontmatterBlock(node_.markdownContent).value_or(QString());
    qsizetype rawStart = 0;
    qsizetype rawLength = 0;
    QString selected;
    if (mode == EditorMode::source) {
        rawStart = r.location;
        rawLength = r.length;
        selected = raw.mid(r.location, r.length);
    } else {
        const DocumentProjection projection = AnnotationRangeMapper::makeProjection(raw);
        const QString visible = view.textStorage().string();
        const auto toRaw = [&](qsizetype visibleOffset, bool atEnd) {
            const qsizetype p =
                SelectionMap::rawOffset(projection.visibleWriterText, visible, visibleOffset, false);
            for (const ProjectionSegment& segment : projection.segments) {
                const qsizetype end = segment.visibleUpperBound();
                if (atEnd ? end >= p : end > p)
                    return segment.rawRange.location +
                           std::max<qsizetype>(0, p - segment.visibleRange.location);
            }
            return raw.size();
        };
        rawStart = toRaw(r.location, false);
        rawLength = toRaw(r.end(), true) - rawStart;
        StyledText passage = view.textStorage().styledText().substring(r);
        passage.removeAttribute(AttributeKey::vornAnnotationID, {0, passage.length()});
        passage.removeAttribute(AttributeKey::vornAnnotationIDs, {0, passage.length()});
        selected = MarkdownSerializer::serialize(passage);
        if (rawLength < 1)
            return std::nullopt;
    }
    if (rawStart < 0 || rawStart + rawLength > raw.size())
        return std::nullopt;
    const TextRange rawRange{front.size() + rawStart, rawLength};
    const QString captured = (front + raw).mid(rawRange.location, rawRange.length);
    // The node now holds front + raw, so the range fits its text.
    flushPendingEdits();
    return NoteExcerptSelection(*node_.noteId, rawRange, captured, selected);
}

QMimeData* VornEditorCoordinator::dragMimeData(TextRange range) {
    const auto selection = noteExcerptSelection(range);
    if (!selection)
        return nullptr;
    return NoteExcerptTransferable{*selection}.makeItemProvider();
}

QMenu* VornEditorCoordinator::editMenu(TextRange range, QMenu* suggested) {
    if (!onShowSelection || !node_.noteId || range.length < 1)
        return suggested;
    auto* show = new QAction(u"Show on canvas"_qs, suggested);
    show->setIcon(symbolIcon(u"arrow.up.right.square"_qs, suggested->palette().color(QPalette::Text)));
    QPointer<VornEditorCoordinator> self(this);
    connect(show, &QAction::triggered, this, [self, range] {
        if (self)
            self->showSelectionOnCanvas(range);
    });
    QAction* first = suggested->actions().isEmpty() ? nullptr : suggested->actions().first();
    suggested->insertAction(first, show);
    if (first)
        suggested->insertSeparator(first);
    return suggested;
}

void VornEditorCoordinator::showSelectionOnCanvas(TextRange range) {
    if (!onShowSelection)
        return;
    const auto selection = noteExcerptSelection(range);
    if (!selection)
        return;
    if (textView_)
        textView_->clearFocus();
    onShowSelection(*selection);
}

// MARK: - Wiki links

bool VornEditorCoordinator::handleURLInteractionImpl(const QUrl& url) {
    if (url.scheme() != u"vorn" || url.host() != u"wikilink")
        return true;
    QString title = QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8());
    while (title.startsWith(u'/'))
        title.remove(0, 1);
    while (title.endsWith(u'/'))
        title.chop(1);
    Log::print(u"🔗 Wiki link tapped: '"_qs + title + u"'"_qs);
    if (!canvas_) {
        Log::print("⚠️ No canvas state available");
        return false;
    }
    const auto found = canvas_->firstNodeTitled(title);
    if (!found) {
        Log::print(u"⚠️ Node '"_qs + title + u"' not found on canvas"_qs);
        reportMissingWikiLinkTarget(title);
        return false;
    }
    const Rect b = found->bounds;
    Log::print(
        u"✅ Found node '"_qs + found->title +
        u"' at (%1, %2, %3, %4)"_qs.arg(b.origin.x).arg(b.origin.y).arg(b.size.width).arg(b.size.height));
    flushPendingEdits();
    // Closing removes this editor before the navigation runs: it must not hold the editor.
    std::function<void()> navigate = canvas_->navigationToNode(found->id, wikiLinkOpenDelayMs);
    if (canvas_->isMarkdownEditorOpen())
        canvas_->setMarkdownEditorOpen(false);
    QTimer::singleShot(wikiLinkCloseDelayMs, qApp, std::move(navigate));
    return false;
}

QCoro::Task<> VornEditorCoordinator::reportMissingWikiLinkTarget(QString title) {
    QPointer<VornEditorCoordinator> self(this);
    if (!canvas_)
        co_return;
    NoteEditorCanvas* canvas = canvas_;
    const WikiLinkVaultLookup lookup = co_await canvas->lookupVaultItem(title);
    if (!self)
        co_return;
    switch (lookup) {
    case WikiLinkVaultLookup::found:
        canvas->showWikiLinkMessage(u"'"_qs + title + u"' not on canvas"_qs);
        break;
    case WikiLinkVaultLookup::listingFailed:
        canvas->logWikiLinkWarning(u"Could not find '"_qs + title + u"'"_qs);
        break;
    case WikiLinkVaultLookup::noVault:
    case WikiLinkVaultLookup::notFound:
        canvas->logWikiLinkWarning(u"'"_qs + title + u"' not created yet"_qs);
        break;
    }
}

} // namespace vorn
