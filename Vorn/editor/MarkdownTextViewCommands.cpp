// Key commands, format commands, the clipboard and link activation of the
// note text view, and its typing history.

#include "Vorn/editor/MarkdownTextView.h"
#include "Vorn/editor/MarkdownTextViewKeyEventDelegate.h"
#include "VornCore/Markdown/MarkdownSerializer.h"
#include "VornCore/Markdown/MarkdownStyler.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>
#include <cstdio>
#include <memory>

namespace vorn {

namespace text_view_commands_detail {

bool isCodeBlockCharacter(const AttributeDictionary& a) {
    return attributeFlag(a, AttributeKey::vornCodeBlock) &&
           attributeText(a, AttributeKey::vornBlockType) == u"codeBlock"_qs;
}

std::optional<BlockKind> blockKindOf(EditorFormatAction action) {
    switch (action) {
    case EditorFormatAction::formatHeading1:
        return BlockKind::heading(1);
    case EditorFormatAction::formatHeading2:
        return BlockKind::heading(2);
    case EditorFormatAction::formatHeading3:
        return BlockKind::heading(3);
    case EditorFormatAction::formatParagraph:
        return BlockKind::paragraph();
    case EditorFormatAction::formatBulletList:
        return BlockKind::bulletListItem();
    case EditorFormatAction::formatNumberedList:
        return BlockKind::orderedListItem();
    case EditorFormatAction::formatTaskList:
        return BlockKind::taskListItem(false);
    case EditorFormatAction::formatQuote:
        return BlockKind::blockquote();
    case EditorFormatAction::formatCodeBlock:
        return BlockKind::codeBlock(std::nullopt, true);
    default:
        return std::nullopt;
    }
}

void logKeyboard(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace text_view_commands_detail

using namespace text_view_commands_detail;

// MARK: - Typing history

MarkdownTextViewEditAction::MarkdownTextViewEditAction(MarkdownTextView& view,
                                                       MarkdownTextUndoStack::EditKind kind)
    : view_(view) {
    if (view_.actionDepth_++ == 0) {
        view_.actionKind_ = kind;
        view_.actionRecorded_ = false;
        if (kind == MarkdownTextUndoStack::EditKind::other)
            view_.undoStack_.closeGroup();
    }
}

MarkdownTextViewEditAction::~MarkdownTextViewEditAction() {
    if (--view_.actionDepth_ == 0) {
        if (view_.actionKind_ == MarkdownTextUndoStack::EditKind::other)
            view_.undoStack_.closeGroup();
        view_.actionKind_ = MarkdownTextUndoStack::EditKind::other;
    }
}

void MarkdownTextView::noteWillEdit(TextRange range, qsizetype newLength) {
    if (restoringUndo_)
        return;
    undoStack_.willEdit(actionDepth_ > 0 ? actionKind_ : MarkdownTextUndoStack::EditKind::other,
                        actionDepth_ > 0 && actionRecorded_, range, newLength, storage_->styledText(),
                        selectedRange(), mode());
    if (actionDepth_ > 0)
        actionRecorded_ = true;
    else
        undoStack_.closeGroup();
}

MarkdownTextUndoStack::Group MarkdownTextView::applyHistoryGroup(const MarkdownTextUndoStack::Group& group) {
    MarkdownTextUndoStack::Group inverse{{}, selectedRange(), mode()};
    ++restoringUndo_;
    for (auto it = group.replacements.crbegin(); it != group.replacements.crend(); ++it) {
        TextRange range = it->range;
        range.location = std::clamp<qsizetype>(range.location, 0, storage_->length());
        range.length = std::clamp<qsizetype>(range.length, 0, storage_->length() - range.location);
        inverse.replacements.append(
            {{range.location, it->text.length()}, storage_->styledText().substring(range)});
        replaceCharacters(range, it->text);
    }
    // Recorded in the order applied: undoing them again runs from the last, the first applied goes last.
    setSelectedRange(group.selection);
    resetTypingAttributes(mode(), group.selection.location);
    --restoringUndo_;
    ensureCursorVisible();
    emit textChangedByUser();
    return inverse;
}

bool MarkdownTextView::canUndoAction() const {
    if (keyEventDelegate_ && keyEventDelegate_->hasUndoTarget(undoStack_.canUndo()))
        return true;
    return undoStack_.canUndo();
}

bool MarkdownTextView::canRedoAction() const {
    if (keyEventDelegate_ && keyEventDelegate_->hasRedoTarget(undoStack_.canRedo()))
        return true;
    return undoStack_.canRedo();
}

void MarkdownTextView::performUndo() {
    if (keyEventDelegate_ && keyEventDelegate_->handleUndo())
        return;
    if (auto group = undoStack_.takeUndo()) {
        if (group->mode != mode()) {
            undoStack_.removeAllActions();
            return;
        }
        undoStack_.pushRedo(applyHistoryGroup(*group));
    }
}

void MarkdownTextView::performRedo() {
    if (keyEventDelegate_ && keyEventDelegate_->handleRedo())
        return;
    if (auto group = undoStack_.takeRedo()) {
        if (group->mode != mode()) {
            undoStack_.removeAllActions();
            return;
        }
        undoStack_.pushUndo(applyHistoryGroup(*group));
    }
}

// MARK: - Keys

void MarkdownTextView::performTab() {
    if (keyEventDelegate_ && keyEventDelegate_->handleTab(*this, false))
        return;
    if (mode() == EditorMode::source) {
        MarkdownTextViewEditAction action(*this, MarkdownTextUndoStack::EditKind::typing);
        insertText(u"\t"_qs);
    }
}

void MarkdownTextView::insertSoftLineBreak() {
    MarkdownTextViewEditAction action(*this, MarkdownTextUndoStack::EditKind::other);
    if (mode() == EditorMode::source || codeBlockTypingAttributes()) {
        insertText(u"\n"_qs);
        return;
    }
    const qsizetype length = storage_->length();
    const qsizetype at = selectedRange().location;
    AttributeDictionary context;
    if (length > 0) {
        const qsizetype probe = at < length && at >= 0 ? at : (at < 2 ? 0 : at - 1);
        context = storage_->attributes(std::clamp<qsizetype>(probe, 0, length - 1));
    }
    const VornBlockType type =
        blockType(std::clamp<qsizetype>(at < length ? at : at - 1, 0, std::max<qsizetype>(0, length - 1)));
    if (isHeadingType(type)) {
        insertText(u"\n"_qs);
        return;
    }
    const std::optional<QString> prefix = attributeText(context, AttributeKey::vornListPrefix);
    insertPlatformText(u"\n"_qs, typingAttributes_);
    applyBlockTypingAttributes(type, prefix, std::nullopt);
    const qsizetype caret = selectedRange().location;
    if (caret >= 1 && caret <= storage_->length()) {
        AttributeDictionary lf = storage_->attributes(caret - 1);
        lf.insert(AttributeKey::vornBlockType, context.value(AttributeKey::vornBlockType, u"paragraph"_qs));
        if (prefix)
            lf.insert(AttributeKey::vornListPrefix, *prefix);
        else
            lf.remove(AttributeKey::vornListPrefix);
        lf.insert(AttributeKey::vornSoftBreak, true);
        setAttributes(lf, {caret - 1, 1});
    }
    emit textChangedByUser();
}

void MarkdownTextView::insertSnippet(const QString& snippet, qsizetype caretOffsetFromEnd) {
    MarkdownTextViewEditAction action(*this, MarkdownTextUndoStack::EditKind::other);
    const qsizetype start = selectedRange().location;
    insertText(snippet);
    // The typing behaviour may have changed the text around the snippet; the end is where the caret is.
    const qsizetype end = std::max(start, selectedRange().location);
    setSelectedRange({std::max<qsizetype>(start, end - caretOffsetFromEnd), 0});
}

// MARK: - Format commands

bool MarkdownTextView::canPerformFormatAction(EditorFormatAction action) const {
    (void)action;
    return !isReadOnly();
}

void MarkdownTextView::performFormatAction(EditorFormatAction action) {
    if (isInlineFormattingBlocked())
        return;
    MarkdownTextViewEditAction edit(*this, MarkdownTextUndoStack::EditKind::other);
    switch (action) {
    case EditorFormatAction::toggleBoldface:
        toggleInlineStyle(InlineStyle::bold);
        return;
    case EditorFormatAction::toggleItalics:
        toggleInlineStyle(InlineStyle::italic);
        return;
    case EditorFormatAction::formatStrikethrough:
        toggleInlineStyle(InlineStyle::strike);
        return;
    case EditorFormatAction::formatInlineCode:
        formatInlineCode();
        return;
    case EditorFormatAction::formatWikiLink:
        formatWikiLink();
        return;
    default:
        break;
    }
    if (const auto kind = blockKindOf(action); kind && keyEventDelegate_)
        keyEventDelegate_->toggleBlockKind(*this, *kind);
}

bool MarkdownTextView::isInlineFormattingBlocked() const {
    if (mode() == EditorMode::source)
        return false;
    const qsizetype length = storage_->length();
    const TextRange selection = selectedRange();
    if (selection.length == 0) {
        const qsizetype c = selection.location;
        if (c > 0 && c <= length) {
            const AttributeDictionary before = storage_->attributes(c - 1);
            if (isCodeBlockCharacter(before))
                return true;
            if (storage_->string().at(c - 1) != u'\n')
                return false;
        }
        return c < length && isCodeBlockCharacter(storage_->attributes(c));
    }
    return selection.location < length &&
           attributeFlag(storage_->attributes(selection.location), AttributeKey::vornCodeBlock);
}

void MarkdownTextView::toggleWrap(const QString& prefix, const QString& suffix) {
    const TextRange selection = selectedRange();
    const QString& t = storage_->string();
    const qsizetype p = prefix.size(), s = suffix.size();
    const qsizetype L = selection.location, N = selection.length;
    if (mode() == EditorMode::source && L >= p && t.size() >= L + N + s &&
        QStringView(t).mid(L - p, p) == prefix && QStringView(t).mid(L + N, s) == suffix) {
        const QString inner = t.mid(L, N);
        replaceCharacters({L - p, p + N + s}, inner);
        setSelectedRange({L - p, N});
        emit textChangedByUser();
        return;
    }
    if (N > 0) {
        const QString selected = t.mid(L, N);
        replaceCharacters(selection, QString());
        setSelectedRange({L, 0});
        const QString wrapped = prefix + selected + suffix;
        for (const QChar c : wrapped)
            insertText(QString(c));
        const qsizetype found = storage_->string().indexOf(selected, L);
        if (found >= 0)
            setSelectedRange({found, N});
        return;
    }
    insertText(prefix + suffix);
    setSelectedRange({L + p, 0});
}

void MarkdownTextView::removeInlineCode(TextRange range) {
    if (range.length <= 0 || range.end() > storage_->length())
        return;
    AttributeDictionary a = storage_->attributes(range.location);
    for (const QString& key : {AttributeKey::vornInlineCode, AttributeKey::vornInlineCodePadding,
                               AttributeKey::vornInlineCodeDelimiterWidth, PlatformKey::backgroundColor})
        a.remove(key);
    a.insert(PlatformKey::font, blockFont(blockType(range.location)));
    setAttributes(a, range);
    if (keyEventDelegate_)
        keyEventDelegate_->adoptWriterText();
    emit textChangedByUser();
}

void MarkdownTextView::formatInlineCode() {
    if (isInlineFormattingBlocked())
        return;
    const QString tick(QChar(0x60));
    const TextRange selection = selectedRange();
    if (mode() == EditorMode::writer && selection.length > 0 && selection.end() <= storage_->length()) {
        bool all = true;
        storage_->styledText().enumerateAttribute(AttributeKey::vornInlineCode, selection,
                                                  [&](const QVariant& v, TextRange) {
                                                      if (!(v.typeId() == QMetaType::Bool && v.toBool()))
                                                          all = false;
                                                  });
        if (all) {
            removeInlineCode(selection);
            return;
        }
    }
    toggleWrap(tick, tick);
}

void MarkdownTextView::formatWikiLink() {
    if (isInlineFormattingBlocked())
        return;
    if (mode() == EditorMode::writer) {
        if (const auto link = linkRange(selectedRange())) {
            if (keyEventDelegate_)
                keyEventDelegate_->removeLinkFormatting(*this, *link);
            return;
        }
    }
    toggleWrap(u"[["_qs, u"]]"_qs);
}

std::optional<TextRange> MarkdownTextView::linkRange(TextRange selection) const {
    const qsizetype length = storage_->length();
    for (const qsizetype index : {selection.location, selection.location - 1}) {
        if (index < 0 || index >= length)
            continue;
        for (const QString& key :
             {AttributeKey::vornMarkdownLinkID, AttributeKey::vornMarkdownLink, AttributeKey::vornWikiLink}) {
            TextRange effective;
            const QVariant v = storage_->attribute(key, index, &effective, {0, length});
            if (v.isValid() && !v.isNull())
                return effective;
        }
    }
    return std::nullopt;
}

// MARK: - Clipboard

void MarkdownTextView::performCopy() {
    if (keyEventDelegate_ && keyEventDelegate_->copySelection())
        return;
    const TextRange selection = selectedRange();
    if (selection.length > 0)
        QApplication::clipboard()->setText(storage_->string().mid(selection.location, selection.length));
}

void MarkdownTextView::performCut() {
    const TextRange selection = selectedRange();
    if (keyEventDelegate_ && keyEventDelegate_->copySelection()) {
        if (selection.length > 0) {
            MarkdownTextViewEditAction action(*this, MarkdownTextUndoStack::EditKind::other);
            replaceCharacters(selection, QString());
            setSelectedRange({selection.location, 0});
            emit textChangedByUser();
        }
        return;
    }
    if (selection.length == 0 || isReadOnly())
        return;
    QApplication::clipboard()->setText(storage_->string().mid(selection.location, selection.length));
    MarkdownTextViewEditAction action(*this, MarkdownTextUndoStack::EditKind::other);
    replaceCharacters(selection, QString());
    setSelectedRange({selection.location, 0});
    emit textChangedByUser();
}

void MarkdownTextView::performPaste() {
    if (isReadOnly())
        return;
    MarkdownTextViewEditAction action(*this, MarkdownTextUndoStack::EditKind::other);
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty() && keyEventDelegate_ && keyEventDelegate_->pasteMarkdown(*this, text))
        return;
    if (const QMimeData* data = QApplication::clipboard()->mimeData())
        insertFromMimeData(data);
}

// MARK: - Links

std::optional<QUrl> MarkdownTextView::linkAt(qsizetype index) const {
    if (index < 0 || index >= storage_->length())
        return std::nullopt;
    const QVariant v = storage_->attribute(PlatformKey::link, index);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    QUrl url = v.typeId() == QMetaType::QUrl ? v.toUrl() : QUrl(v.toString());
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool MarkdownTextView::isExternallyOpenable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"mailto");
}

void MarkdownTextView::activateLink(const QUrl& url) {
    if (keyEventDelegate_ && !keyEventDelegate_->handleURLInteraction(url))
        return;
    if (!isExternallyOpenable(url)) {
        logKeyboard(u"⚠️ Refused to open link with scheme '"_qs + url.scheme() + u"'"_qs);
        return;
    }
    if (openExternalLink)
        openExternalLink(url);
    else
        QDesktopServices::openUrl(url);
}

// MARK: - Text drag and the edit menu

void MarkdownTextView::mouseMoveEvent(QMouseEvent* event) {
    mayDragText_ = (event->buttons() & Qt::LeftButton) != 0;
    QTextEdit::mouseMoveEvent(event);
    mayDragText_ = false;
}

QMimeData* MarkdownTextView::createMimeDataFromSelection() const {
    if (mayDragText_ && keyEventDelegate_)
        if (QMimeData* data = keyEventDelegate_->mimeDataForDrag(selectedRange()))
            return data;
    return QTextEdit::createMimeDataFromSelection();
}

void MarkdownTextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* suggested = createStandardContextMenu(event->pos());
    QMenu* menu = keyEventDelegate_ ? keyEventDelegate_->contextMenu(selectedRange(), suggested) : suggested;
    std::unique_ptr<QMenu> owned(menu);
    if (menu != suggested)
        delete suggested;
    menu->exec(event->globalPos());
    event->accept();
}

} // namespace vorn
