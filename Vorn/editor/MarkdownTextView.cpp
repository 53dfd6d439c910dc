#include "Vorn/editor/MarkdownTextView.h"

#include "Vorn/editor/MarkdownTableGridView.h"
#include "Vorn/editor/MarkdownTextViewKeyEventDelegate.h"
#include "VornCore/Markdown/MarkdownSerializer.h"
#include "VornCore/Markdown/MarkdownStyler.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

namespace vorn {

namespace text_view_detail {

constexpr double textInset = 16;

TextRange uniteRanges(const std::optional<TextRange>& a, TextRange b) {
    if (!a)
        return b;
    const qsizetype s = std::min(a->location, b.location), e = std::max(a->end(), b.end());
    return {s, e - s};
}

QString documentText(QTextDocument& document, int from, int to) {
    QTextCursor cursor(&document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

} // namespace text_view_detail

using namespace text_view_detail;

MarkdownTextView::MarkdownTextView(QWidget* parent)
    : QTextEdit(parent), storage_(std::make_unique<MarkdownTextStorage>()) {
    storage_->setCurrentMode(EditorMode::writer);
    layoutManager_ = std::make_unique<MarkdownLayoutManager>(*storage_, *document());
    layoutManager_->onInvalidateDisplay = [this] { viewport()->update(); };
    storage_->setEditObserver([this](const MarkdownTextStorage::EditNotification& n) {
        dirtyRange_ = uniteRanges(dirtyRange_, n.editedRange);
    });

    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setUndoRedoEnabled(false);
    document()->setDocumentMargin(0);
    QTextFrameFormat root = document()->rootFrame()->frameFormat();
    root.setTopMargin(textInset);
    root.setBottomMargin(textInset);
    root.setLeftMargin(textInset);
    root.setRightMargin(textInset);
    document()->rootFrame()->setFrameFormat(root);
    document()->setDefaultFont(MarkdownStyler::shared().bodyFont());

    typingAttributes_ = MarkdownStyler::shared().baseAttributesForMode(mode());
    connect(document(), &QTextDocument::contentsChange, this, &MarkdownTextView::documentContentsChanged);
    // A caret the user moves types with the attributes found where it lands.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (mirroring_)
            return;
        if (actionDepth_ == 0)
            undoStack_.closeGroup();
        const qsizetype length = storage_->length();
        const qsizetype at = selectedRange().location;
        if (mode() == EditorMode::writer && length > 0) {
            qsizetype from = std::clamp<qsizetype>(at - 1, 0, length - 1);
            if (at < length && (at == 0 || storage_->string().at(at - 1) == u'\n'))
                from = at;
            AttributeDictionary a = storage_->attributes(from);
            a.remove(PlatformKey::link);
            a.remove(AttributeKey::vornWikiLink);
            a.remove(AttributeKey::vornAnnotationID);
            setTypingAttributes(a);
        }
        refreshFormattingState();
    });
}

MarkdownTextView::~MarkdownTextView() {
    disconnect(document(), nullptr, this, nullptr);
}

// MARK: - Content

void MarkdownTextView::setStyledText(const StyledText& text) {
    undoStack_.removeAllActions();
    loadStyledText(text);
}

void MarkdownTextView::loadStyledText(const StyledText& text) {
    ++mirroring_;
    storage_->replaceCharacters({0, storage_->length()}, text);
    StyledTextFormatAdapter::load(*document(), storage_->styledText(), mode(), columnMargins());
    --mirroring_;
    dirtyRange_.reset();
    refreshTableGrids();
    viewport()->update();
}

void MarkdownTextView::setMarkdown(const QString& markdown) {
    if (mode() == EditorMode::writer) {
        setStyledText(MarkdownSerializer::parse(markdown));
        return;
    }
    undoStack_.removeAllActions();
    ++mirroring_;
    storage_->replaceCharacters({0, storage_->length()},
                                StyledText(markdown, MarkdownStyler::shared().baseAttributesForMode(mode())));
    storage_->applyFullDocumentStyles();
    StyledTextFormatAdapter::load(*document(), storage_->styledText(), mode(), columnMargins());
    --mirroring_;
    dirtyRange_.reset();
    refreshTableGrids();
    viewport()->update();
}

QString MarkdownTextView::markdown() const {
    if (mode() == EditorMode::writer)
        return MarkdownSerializer::serialize(storage_->styledText());
    return storage_->string();
}

void MarkdownTextView::applyMode(EditorMode newMode) {
    if (newMode == mode())
        return;
    const QString md = markdown();
    storage_->setCurrentMode(newMode);
    column_.reset();
    setMarkdown(md);
    resetTypingAttributes(newMode, std::nullopt);
    updateTextColumn();
}

TextRange MarkdownTextView::selectedRange() const {
    const QTextCursor c = textCursor();
    return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
}

void MarkdownTextView::setSelectedRange(TextRange range) {
    QTextCursor c = textCursor();
    const int length = int(storage_->length());
    c.setPosition(std::clamp(int(range.location), 0, length));
    c.setPosition(std::clamp(int(range.end()), 0, length), QTextCursor::KeepAnchor);
    ++mirroring_;
    setTextCursor(c);
    --mirroring_;
}

void MarkdownTextView::setTypingAttributes(AttributeDictionary attributes) {
    attributes.remove(AttributeKey::vornTable);
    attributes.remove(AttributeKey::vornEmptyCodeBlock);
    attributes.remove(AttributeKey::vornUnescapedBlockPrefix);
    const QVariant finalItem = attributes.take(AttributeKey::vornFinalListItem);
    if (finalItem.typeId() == QMetaType::QVariantMap)
        attributes = finalItem.toMap();
    typingAttributes_ = attributes;
}

// MARK: - Edits

void MarkdownTextView::replaceCharacters(TextRange range, const StyledText& replacement) {
    noteWillEdit(range, replacement.length());
    ++mirroring_;
    QTextCursor cursor(document());
    // The new text and its restyled formats reach the document in one edit
    // block: the document then lays itself out once for the edit, not twice.
    cursor.beginEditBlock();
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    if (replacement.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(replacement.string());
    storage_->replaceCharacters(range, replacement);
    if (replacement.isEmpty())
        dirtyRange_ = uniteRanges(dirtyRange_, {range.location, 0});
    const std::optional<TextRange> restyled = applyDirtyFormats();
    cursor.endEditBlock();
    --mirroring_;
    if (restyled)
        formatsApplied(*restyled);
    layoutManager_->adjustBoundRelationLineHighlights(range.location, range.length, replacement.length());
}

void MarkdownTextView::replaceCharactersOutsideHistory(TextRange range, const StyledText& replacement) {
    ++restoringUndo_;
    replaceCharacters(range, replacement);
    --restoringUndo_;
}

void MarkdownTextView::replaceCharacters(TextRange range, const QString& replacement) {
    replaceCharacters(range, StyledText(replacement, typingAttributes_));
}

void MarkdownTextView::addAttributes(const AttributeDictionary& attributes, TextRange range) {
    noteWillEdit(range, range.length);
    storage_->addAttributes(attributes, range);
    dirtyRange_ = uniteRanges(dirtyRange_, range);
    flushFormats();
}

void MarkdownTextView::setAttributes(const AttributeDictionary& attributes, TextRange range) {
    noteWillEdit(range, range.length);
    storage_->setAttributes(attributes, range);
    dirtyRange_ = uniteRanges(dirtyRange_, range);
    flushFormats();
}

void MarkdownTextView::insertPlatformText(const QString& text, const AttributeDictionary& attributes) {
    const TextRange selection = selectedRange();
    replaceCharacters(selection, StyledText(text, attributes));
    setSelectedRange({selection.location + text.size(), 0});
}

void MarkdownTextView::documentContentsChanged(int position, int removed, int added) {
    (void)removed;
    if (mirroring_)
        return;
    // The document may count its closing block separator into a change; the
    // storage's length tells what was really removed.
    const int documentLength = document()->characterCount() - 1;
    position = std::clamp(position, 0, documentLength);
    added = std::clamp(added, 0, documentLength - position);
    const qsizetype storageRemoved = storage_->length() - (documentLength - added);
    if (storageRemoved < 0 || position + storageRemoved > storage_->length()) {
        // Out of step: take the whole document's text.
        const QString all = documentText(*document(), 0, documentLength);
        noteWillEdit({0, storage_->length()}, all.size());
        storage_->replaceCharacters({0, storage_->length()}, StyledText(all, typingAttributes_));
        dirtyRange_ = TextRange{0, storage_->length()};
    } else {
        const QString inserted = documentText(*document(), position, position + added);
        const TextRange replaced{position, storageRemoved};
        if (QStringView(storage_->string()).mid(position, storageRemoved) == inserted)
            return; // a change of formats only
        noteWillEdit(replaced, inserted.size());
        storage_->replaceCharacters(replaced, StyledText(inserted, typingAttributes_));
        dirtyRange_ = uniteRanges(dirtyRange_, {position, inserted.size()});
        layoutManager_->adjustBoundRelationLineHighlights(position, storageRemoved, inserted.size());
    }
    flushFormats();
    emit textChangedByUser();
}

void MarkdownTextView::flushFormats() {
    if (const std::optional<TextRange> range = applyDirtyFormats())
        formatsApplied(*range);
}

std::optional<TextRange> MarkdownTextView::applyDirtyFormats() {
    if (!dirtyRange_)
        return std::nullopt;
    const TextRange range = *dirtyRange_;
    dirtyRange_.reset();
    ++mirroring_;
    StyledTextFormatAdapter::applyFormats(*document(), storage_->styledText(), range, mode(),
                                          columnMargins());
    --mirroring_;
    return range;
}

void MarkdownTextView::formatsApplied(TextRange range) {
    // A table changed its text, or lines above a grid moved it.
    bool touchesTable = false;
    if (mode() == EditorMode::writer && storage_->length() > 0) {
        const qsizetype from = std::clamp<qsizetype>(range.location - 1, 0, storage_->length() - 1);
        const qsizetype to = std::clamp<qsizetype>(range.end() + 1, from, storage_->length());
        storage_->styledText().enumerateAttribute(AttributeKey::vornTable, {from, to - from},
                                                  [&](const QVariant& v, TextRange) {
                                                      if (v.isValid())
                                                          touchesTable = true;
                                                  });
    }
    if (touchesTable || !tableGrids_.isEmpty())
        refreshTableGrids();
    viewport()->update();
}

void MarkdownTextView::reloadDocument() {
    ++mirroring_;
    StyledTextFormatAdapter::applyFormats(*document(), storage_->styledText(), {0, storage_->length()},
                                          mode(), columnMargins());
    --mirroring_;
    dirtyRange_.reset();
}

void MarkdownTextView::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText())
        return;
    QString text = source->text();
    text.replace(u"\r\n"_qs, u"\n"_qs);
    text.replace(u'\r', u'\n');
    insertPlatformText(text, typingAttributes_);
    emit textChangedByUser();
}

// MARK: - Theme

void MarkdownTextView::applyThemeColors(const QColor& text, const QColor& syntax, const QColor& link) {
    if (appliedThemeColors_ && std::get<0>(*appliedThemeColors_) == text &&
        std::get<1>(*appliedThemeColors_) == syntax && std::get<2>(*appliedThemeColors_) == link)
        return;
    appliedThemeColors_ = std::make_tuple(text, syntax, link);
    ++themeRestyleCount_;
    QPalette p = palette();
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Highlight, QColor(text.red(), text.green(), text.blue(), 60));
    p.setColor(QPalette::HighlightedText, text);
    setPalette(p);
    storage_->updateColors(text, syntax, link);
    dirtyRange_ = TextRange{0, storage_->length()};
    flushFormats();
    const bool onLink = typingAttributes_.contains(PlatformKey::link) ||
                        typingAttributes_.contains(AttributeKey::vornWikiLink);
    AttributeDictionary typing = typingAttributes_;
    typing.insert(PlatformKey::foregroundColor, onLink ? link : text);
    setTypingAttributes(typing);
}

// MARK: - Geometry

QRectF MarkdownTextView::characterRect(qsizetype position) const {
    const QTextBlock block = document()->findBlock(int(position));
    const QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
    if (!layout || layout->lineCount() == 0)
        return {};
    const int relative = int(position - block.position());
    QTextLine line = layout->lineForTextPosition(relative);
    if (!line.isValid())
        line = layout->lineAt(layout->lineCount() - 1);
    const QPointF origin = layout->position();
    const double x = origin.x() + line.cursorToX(relative);
    return QRectF(x - horizontalScrollBar()->value(), origin.y() + line.y() - verticalScrollBar()->value(), 1,
                  line.height());
}

QFont MarkdownTextView::fontAt(qsizetype position) const {
    if (storage_->length() > 0) {
        const qsizetype at = std::clamp<qsizetype>(position, 0, storage_->length() - 1);
        const QVariant font = storage_->attribute(PlatformKey::font, at);
        if (font.canConvert<QFont>())
            return font.value<QFont>();
    }
    if (const auto it = typingAttributes_.find(PlatformKey::font);
        it != typingAttributes_.end() && it->canConvert<QFont>())
        return it->value<QFont>();
    return MarkdownStyler::shared().bodyFont();
}

std::optional<qsizetype> MarkdownTextView::taskCheckboxIndex(const QPointF& viewportPoint) const {
    if (mode() == EditorMode::source || storage_->length() == 0)
        return std::nullopt;
    const qsizetype length = storage_->length();
    const QPointF point =
        viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int hit = document()->documentLayout()->hitTest(point, Qt::FuzzyHit);
    if (hit < 0)
        return std::nullopt;
    const QString& text = storage_->string();
    qsizetype s;
    AttributeDictionary attributes;
    if (hit >= length && text.at(length - 1) == u'\n' &&
        !storage_->attributes(length - 1).contains(AttributeKey::vornSoftBreak)) {
        // The empty line after a final line feed.
        s = length;
        attributes = storage_->attributes(length - 1);
        if (const QVariant final = attributes.value(AttributeKey::vornFinalListItem);
            final.typeId() == QMetaType::QVariantMap)
            attributes = final.toMap();
    } else {
        s = lineRange(std::min<qsizetype>(hit, length - 1)).location;
        if (s >= length || MarkdownLayoutManager::followsSoftBreak(s, storage_->styledText()))
            return std::nullopt;
        attributes = storage_->attributes(s);
    }
    const auto marker = MarkdownLayoutManager::listMarker(attributes);
    if (!marker || marker->kind != ListMarker::Kind::task)
        return std::nullopt;
    const QRectF glyph = characterRect(s);
    if (glyph.isNull())
        return std::nullopt;
    const QRectF box(glyph.left() - MarkdownStyler::listMarkerWidth, glyph.top(),
                     MarkdownStyler::listMarkerWidth, glyph.height());
    return box.contains(viewportPoint) ? std::optional<qsizetype>(s) : std::nullopt;
}

TextRange MarkdownTextView::lineRange(qsizetype location) const {
    return MarkdownTextStorage::paragraphRange(storage_->string(), {location, 0});
}

QString MarkdownTextView::lineText(TextRange line) const {
    QString text = storage_->string().mid(line.location, line.length);
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

// MARK: - Text column

StyledTextFormatAdapter::ColumnMargins MarkdownTextView::columnMargins() const {
    if (!column_)
        return {};
    return {column_->proseOffset, column_->proseWidth, column_->wideBlockWidth(), column_->columnWidth};
}

void MarkdownTextView::updateTextColumn() {
    const double width = viewport()->width();
    if (width <= 0)
        return;
    MarkdownStyler& styler = MarkdownStyler::shared();
    const bool source = mode() == EditorMode::source;
    const QFont font = source ? styler.sourceFont() : styler.bodyFont();
    double characterWidth;
    if (characterWidthCache_ && characterWidthCache_->first == font) {
        characterWidth = characterWidthCache_->second;
    } else {
        characterWidth = EditorTextColumn::averageCharacterWidth(font);
        characterWidthCache_ = std::make_pair(font, characterWidth);
    }
    const EditorTextColumn column(width, usesFullScreenColumn, characterWidth, !source);
    if (column_ && *column_ == column)
        return;
    column_ = column;
    QTextFrameFormat root = document()->rootFrame()->frameFormat();
    root.setLeftMargin(column.leadingInset);
    root.setRightMargin(column.trailingInset);
    ++mirroring_;
    document()->rootFrame()->setFrameFormat(root);
    --mirroring_;
    layoutManager_->setWideBlockColumn(column.proseOffset, column.wideBlockWidth());
    reloadDocument();
    layoutTableGrids();
    if (onTextColumnChange)
        onTextColumnChange(column);
}

// MARK: - Tables

QList<std::pair<TextRange, MarkdownTable>> MarkdownTextView::tableRanges() const {
    QList<std::pair<TextRange, MarkdownTable>> out;
    if (mode() == EditorMode::source || storage_->length() == 0)
        return out;
    storage_->styledText().enumerateAttribute(
        AttributeKey::vornTable, {0, storage_->length()}, [&](const QVariant& value, TextRange run) {
            if (!value.isValid())
                return;
            QString source = storage_->string().mid(run.location, run.length);
            const qsizetype index = out.size();
            if (index < tableGrids_.size() && tableGrids_.at(index)->table().source() == source) {
                out.push_back({run, tableGrids_.at(index)->table()});
                return;
            }
            if (auto table = MarkdownTable::parse(source))
                out.push_back({run, *table});
        });
    return out;
}

void MarkdownTextView::refreshTableGrids() {
    const auto tables = tableRanges();
    QList<MarkdownTableGridView*> grids;
    QList<TextRange> ranges;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        MarkdownTableGridView* grid;
        if (i < tableGrids_.size()) {
            grid = tableGrids_.at(i);
            if (grid->table().source() != tables.at(i).second.source())
                grid->update(tables.at(i).second, false);
        } else {
            grid = new MarkdownTableGridView(tables.at(i).second, viewport());
            grid->applyTheme(tableGridColors_);
            grid->show();
        }
        grid->ordinal = int(i);
        grid->delegate = tableGridDelegate_;
        grids.push_back(grid);
        ranges.push_back(tables.at(i).first);
    }
    for (qsizetype i = tables.size(); i < tableGrids_.size(); ++i) {
        tableGrids_.at(i)->delegate = nullptr;
        tableGrids_.at(i)->endEditing(true);
        tableGrids_.at(i)->hide();
        tableGrids_.at(i)->deleteLater();
    }
    tableGrids_ = grids;
    tableGridRanges_ = ranges;
    layoutTableGrids();
}

void MarkdownTextView::setTableGridDelegate(MarkdownTableGridViewDelegate* delegate) {
    tableGridDelegate_ = delegate;
    for (MarkdownTableGridView* grid : tableGrids_)
        grid->delegate = delegate;
}

void MarkdownTextView::setTableGridColors(const TableGridColors& colors) {
    tableGridColors_ = colors;
    for (MarkdownTableGridView* grid : tableGrids_)
        grid->applyTheme(colors);
}

void MarkdownTextView::layoutTableGrids() {
    if (tableGrids_.isEmpty())
        return;
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    const double available = column_ ? std::max(0.0, column_->columnWidth - 2 * column_->proseOffset)
                                     : viewport()->width() - root.leftMargin() - root.rightMargin();
    for (qsizetype i = 0; i < tableGrids_.size(); ++i) {
        const TextRange range = tableGridRanges_.at(i);
        if (range.location >= storage_->length())
            continue;
        const QTextBlock block = document()->findBlock(int(range.location));
        const QRectF rect = document()->documentLayout()->blockBoundingRect(block);
        const double x =
            root.leftMargin() + (column_ ? column_->proseOffset : 0) - horizontalScrollBar()->value();
        const double y = rect.top() - verticalScrollBar()->value();
        const double height = StyledTextFormatAdapter::tableGridHeight(tableGrids_.at(i)->table().rowCount());
        tableGrids_.at(i)->setGeometry(QRectF(x, y, std::max(0.0, available), height).toRect());
    }
}

// MARK: - Events

void MarkdownTextView::paintEvent(QPaintEvent* event) {
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRectF area = QRectF(event->rect()).translated(offset);
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-offset);
        layoutManager_->drawBackground(painter, area);
    }
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-offset);
    layoutManager_->drawForeground(painter, area);
}

void MarkdownTextView::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    updateTextColumn();
    layoutTableGrids();
}

void MarkdownTextView::scrollContentsBy(int dx, int dy) {
    QTextEdit::scrollContentsBy(dx, dy);
    layoutTableGrids();
}

void MarkdownTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const auto index = taskCheckboxIndex(event->position())) {
            if (keyEventDelegate_)
                keyEventDelegate_->toggleTask(*index);
            event->accept();
            return;
        }
        // Ctrl-click follows a link; a plain click places the caret in it.
        if (event->modifiers() & Qt::ControlModifier) {
            const int at = document()->documentLayout()->hitTest(
                event->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()),
                Qt::ExactHit);
            if (at >= 0) {
                if (const auto url = linkAt(at)) {
                    activateLink(*url);
                    event->accept();
                    return;
                }
            }
        }
    }
    QTextEdit::mousePressEvent(event);
}

bool MarkdownTextView::event(QEvent* event) {
    // The view's own commands win over application shortcuts while it has focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (EditorFormatShortcut::matching(key->keyCombination()) || key->matches(QKeySequence::Undo) ||
            key->matches(QKeySequence::Redo) || key->matches(QKeySequence::Copy) ||
            key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Paste)) {
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void MarkdownTextView::keyPressEvent(QKeyEvent* event) {
    using Kind = MarkdownTextUndoStack::EditKind;
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (const auto* shortcut = EditorFormatShortcut::matching(event->keyCombination())) {
        if (canPerformFormatAction(shortcut->action))
            performFormatAction(shortcut->action);
        return;
    }
    if (event->matches(QKeySequence::Undo)) {
        performUndo();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        performRedo();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        performCopy();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        performCut();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        performPaste();
        return;
    }
    if (isReadOnly()) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (modifiers & Qt::AltModifier) {
            // A new paragraph after the block, whatever the caret's place: the owner's edit only.
            if (keyEventDelegate_)
                keyEventDelegate_->performStructuralEdit(BlockEdit::insertParagraphAfter(), std::nullopt);
            return;
        }
        MarkdownTextViewEditAction action(*this, Kind::other);
        if (modifiers & Qt::ShiftModifier)
            insertSoftLineBreak();
        else
            insertText(u"\n"_qs);
        ensureCursorVisible();
        return;
    }
    case Qt::Key_Backspace:
        if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) {
            MarkdownTextViewEditAction action(*this, Kind::deleting);
            deleteBackward();
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const bool outdent = event->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
        if (outdent) {
            if (keyEventDelegate_)
                keyEventDelegate_->handleTab(*this, true);
            return;
        }
        performTab();
        return;
    }
    case Qt::Key_Escape:
        if (keyEventDelegate_)
            keyEventDelegate_->handleEscape();
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier)) && text.at(0).isPrint()) {
        MarkdownTextViewEditAction action(*this, Kind::typing);
        insertText(text);
        ensureCursorVisible();
        return;
    }
    MarkdownTextViewEditAction action(*this, Kind::other);
    QTextEdit::keyPressEvent(event);
}

} // namespace vorn
