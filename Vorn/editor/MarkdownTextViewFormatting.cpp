// Inline formatting and the toolbar's actions of the note text view.

#include "Vorn/editor/MarkdownTextView.h"
#include "Vorn/editor/MarkdownTextViewKeyEventDelegate.h"
#include "VornCore/Markdown/MarkdownStyler.h"

namespace vorn {

namespace text_view_formatting_detail {

const QString& styleKey(MarkdownTextView::InlineStyle style) {
    switch (style) {
    case MarkdownTextView::InlineStyle::bold:
        return AttributeKey::vornInlineBold;
    case MarkdownTextView::InlineStyle::italic:
        return AttributeKey::vornInlineItalic;
    case MarkdownTextView::InlineStyle::strike:
        return AttributeKey::vornInlineStrike;
    }
    return AttributeKey::vornInlineBold;
}

QString styleMarker(MarkdownTextView::InlineStyle style) {
    switch (style) {
    case MarkdownTextView::InlineStyle::bold:
        return u"**"_qs;
    case MarkdownTextView::InlineStyle::italic:
        return u"*"_qs;
    case MarkdownTextView::InlineStyle::strike:
        return u"~~"_qs;
    }
    return {};
}

bool flagSet(const AttributeDictionary& a, const QString& key) {
    const auto it = a.find(key);
    return it != a.end() && it->typeId() == QMetaType::Bool && it->toBool();
}

// The attributes with one inline style set or cleared, the font following.
AttributeDictionary styled(AttributeDictionary a, MarkdownTextView::InlineStyle style, bool on) {
    if (on)
        a.insert(styleKey(style), true);
    else
        a.remove(styleKey(style));
    if (style == MarkdownTextView::InlineStyle::strike) {
        if (on)
            a.insert(PlatformKey::strikethroughStyle, 1);
        else
            a.remove(PlatformKey::strikethroughStyle);
        return a;
    }
    QFont font = a.value(PlatformKey::font).canConvert<QFont>() ? a.value(PlatformKey::font).value<QFont>()
                                                                : MarkdownStyler::shared().bodyFont();
    if (style == MarkdownTextView::InlineStyle::bold)
        font.setBold(on);
    else
        font.setItalic(on);
    a.insert(PlatformKey::font, font);
    return a;
}

} // namespace text_view_formatting_detail

using namespace text_view_formatting_detail;

bool MarkdownTextView::isInlineStyleActive(InlineStyle style) const {
    const TextRange selection = selectedRange();
    if (mode() == EditorMode::writer) {
        if (selection.length == 0)
            return flagSet(typingAttributes_, styleKey(style));
        bool all = true;
        storage_->styledText().enumerateAttribute(styleKey(style), selection,
                                                  [&](const QVariant& v, TextRange) {
                                                      if (!(v.typeId() == QMetaType::Bool && v.toBool()))
                                                          all = false;
                                                  });
        return all;
    }
    const QString marker = styleMarker(style);
    const QString& s = storage_->string();
    return selection.location >= marker.size() && selection.end() + marker.size() <= s.size() &&
           QStringView(s).mid(selection.location - marker.size(), marker.size()) == marker &&
           QStringView(s).mid(selection.end(), marker.size()) == marker;
}

void MarkdownTextView::toggleInlineStyle(InlineStyle style) {
    const TextRange selection = selectedRange();
    const bool active = isInlineStyleActive(style);
    if (mode() == EditorMode::writer) {
        if (selection.length == 0) {
            setTypingAttributes(styled(typingAttributes_, style, !active));
        } else {
            noteWillEdit(selection, selection.length);
            storage_->beginEditing();
            for (const auto& run : storage_->styledText().runs(selection))
                storage_->setAttributes(styled(run.attributes, style, !active), run.range);
            storage_->endEditing();
            flushFormats();
            if (keyEventDelegate_)
                keyEventDelegate_->adoptWriterText();
            emit textChangedByUser();
        }
        refreshFormattingState();
        return;
    }
    const QString marker = styleMarker(style);
    const qsizetype m = marker.size();
    if (active) {
        replaceCharacters({selection.end(), m}, QString());
        replaceCharacters({selection.location - m, m}, QString());
        setSelectedRange({selection.location - m, selection.length});
    } else {
        replaceCharacters({selection.end(), 0}, marker);
        replaceCharacters({selection.location, 0}, marker);
        setSelectedRange({selection.location + m, selection.length});
    }
    emit textChangedByUser();
    refreshFormattingState();
}

void MarkdownTextView::refreshFormattingState() {
    if (onFormattingStateChange)
        onFormattingStateChange(isInlineStyleActive(InlineStyle::bold),
                                isInlineStyleActive(InlineStyle::italic),
                                isInlineStyleActive(InlineStyle::strike));
}

void MarkdownTextView::toggleLinePrefix(const QString& prefix) {
    const TextRange line = lineRange(selectedRange().location);
    const qsizetype caret = selectedRange().location;
    if (QStringView(storage_->string()).mid(line.location).startsWith(prefix)) {
        replaceCharacters({line.location, prefix.size()}, QString());
        setSelectedRange({std::max(line.location, caret - prefix.size()), 0});
    } else {
        replaceCharacters({line.location, 0}, prefix);
        setSelectedRange({caret + prefix.size(), 0});
    }
    emit textChangedByUser();
}

void MarkdownTextView::performToolbarAction(ToolbarAction action) {
    MarkdownTextViewEditAction edit(*this, MarkdownTextUndoStack::EditKind::other);
    const bool writer = mode() == EditorMode::writer;
    auto insertWithCaret = [&](const QString& text, qsizetype caretFromStart) {
        const TextRange selection = selectedRange();
        replaceCharacters(selection, text);
        setSelectedRange({selection.location + caretFromStart, 0});
        emit textChangedByUser();
    };
    switch (action) {
    case ToolbarAction::undo:
        performUndo();
        break;
    case ToolbarAction::redo:
        performRedo();
        break;
    case ToolbarAction::bold:
        toggleInlineStyle(InlineStyle::bold);
        break;
    case ToolbarAction::italic:
        toggleInlineStyle(InlineStyle::italic);
        break;
    case ToolbarAction::strike:
        toggleInlineStyle(InlineStyle::strike);
        break;
    case ToolbarAction::heading1:
        if (writer)
            setBlockType(blockType(selectedRange().location) == VornBlockType::heading1
                             ? VornBlockType::paragraph
                             : VornBlockType::heading1,
                         std::nullopt);
        else
            toggleLinePrefix(u"# "_qs);
        emit textChangedByUser();
        break;
    case ToolbarAction::paragraph:
        if (writer) {
            setBlockType(VornBlockType::paragraph, std::nullopt);
            emit textChangedByUser();
        }
        break;
    case ToolbarAction::link:
        insertSnippet(u"[[]]"_qs, 2);
        break;
    case ToolbarAction::image:
        insertSnippet(u"![]()"_qs, 3);
        break;
    case ToolbarAction::codeBlock:
        if (writer) {
            setBlockType(VornBlockType::codeBlock, std::nullopt);
            emit textChangedByUser();
        } else {
            insertWithCaret(u"```\n\n```"_qs, 4);
        }
        break;
    case ToolbarAction::dismissKeyboard:
        clearFocus();
        break;
    case ToolbarAction::space:
        insertText(u" "_qs);
        break;
    case ToolbarAction::toggleMode:
        applyMode(writer ? EditorMode::source : EditorMode::writer);
        break;
    }
}

} // namespace vorn
