// Typing behaviour of the note text view: text, Return and Backspace in both
// modes, list continuation, code blocks, and the block types of writer lines.

#include "Vorn/editor/MarkdownTextView.h"
#include "Vorn/editor/MarkdownTextViewKeyEventDelegate.h"
#include "VornCore/Markdown/MarkdownSemantics.h"
#include "VornCore/Markdown/MarkdownSerializer.h"
#include "VornCore/Markdown/MarkdownStyler.h"

#include <QRegularExpression>
#include <QTextCursor>

namespace vorn {

namespace text_view_typing_detail {

bool attributeIsTrue(const AttributeDictionary& a, const QString& key) {
    const auto it = a.find(key);
    return it != a.end() && it->typeId() == QMetaType::Bool && it->toBool();
}

VornBlockType blockTypeOf(const AttributeDictionary& a) {
    const auto it = a.find(AttributeKey::vornBlockType);
    if (it == a.end() || it->typeId() != QMetaType::QString)
        return VornBlockType::paragraph;
    return vornBlockTypeFromRawValue(it->toString()).value_or(VornBlockType::paragraph);
}

QString nextOrderedPrefix(const QString& prefix) {
    static const QRegularExpression ordered(u"^\\s*\\d+\\.\\s$"_qs);
    if (!ordered.match(prefix).hasMatch())
        return prefix;
    const QString indent = MarkdownSemantics::leadingIndent(prefix);
    QString number = prefix.mid(indent.size()).trimmed();
    number.chop(1);
    bool ok = false;
    const qlonglong n = number.toLongLong(&ok);
    if (!ok)
        return prefix;
    return indent + QString::number(n + 1) + u". "_qs;
}

} // namespace text_view_typing_detail

using namespace text_view_typing_detail;

VornBlockType MarkdownTextView::blockType(qsizetype index) const {
    if (storage_->length() == 0)
        return VornBlockType::paragraph;
    return blockTypeOf(storage_->attributes(std::clamp<qsizetype>(index, 0, storage_->length() - 1)));
}

void MarkdownTextView::insertText(const QString& text) {
    if (mode() == EditorMode::writer) {
        if (const auto code = codeBlockTypingAttributes()) {
            AttributeDictionary typing = *code;
            typing.remove(AttributeKey::vornSoftBreak);
            setTypingAttributes(typing);
            insertPlatformText(text, typingAttributes_);
        } else if (text == u"\n") {
            handleWriterReturn();
        } else {
            typingAttributes_.remove(AttributeKey::vornLiteralMarker);
            insertPlatformText(text, typingAttributes_);
            applyLiveMarkdown();
        }
        emit textChangedByUser();
        return;
    }
    std::optional<QString> continuation;
    if (text == u"\n")
        continuation = sourceListContinuation();
    insertPlatformText(text, typingAttributes_);
    if (text == u"\n") {
        if (continuation)
            insertPlatformText(*continuation, typingAttributes_);
        // A heading's style must not leak into the next line.
        typingAttributes_ = MarkdownStyler::shared().baseAttributesForMode(mode());
    }
    emit textChangedByUser();
}

std::optional<QString> MarkdownTextView::sourceListContinuation() const {
    const qsizetype c = selectedRange().location;
    if (c == 0 || c > storage_->length())
        return std::nullopt;
    const QString line = lineText(lineRange(c - 1));
    static const QRegularExpression emptyOrdered(u"^\\d+\\.\\s*$"_qs);
    static const QStringList emptyItems{u"- "_qs,     u"* "_qs,     u"+ "_qs,
                                        u"- [ ] "_qs, u"- [x] "_qs, u"- [X] "_qs};
    if (emptyItems.contains(line) || emptyOrdered.match(line).hasMatch())
        return std::nullopt;
    if (line.startsWith(u"- [ ] ") || line.startsWith(u"- [x] ") || line.startsWith(u"- [X] "))
        return u"- [ ] "_qs;
    for (const auto* bullet : {u"- ", u"* ", u"+ "})
        if (line.startsWith(QStringView(bullet)))
            return QString::fromUtf16(bullet);
    static const QRegularExpression ordered(u"^(\\d+)\\.\\s"_qs);
    if (const auto m = ordered.match(line); m.hasMatch()) {
        bool ok = false;
        const qlonglong n = m.captured(1).toLongLong(&ok);
        if (ok)
            return QString::number(n + 1) + u". "_qs;
    }
    return std::nullopt;
}

void MarkdownTextView::handleWriterReturn() {
    const qsizetype length = storage_->length();
    const qsizetype c = selectedRange().location;
    const TextRange line = lineRange(std::min(length, c));
    const QString text = lineText(line);
    AttributeDictionary current;
    if (length > 0) {
        current = storage_->attributes(std::min(line.location, length - 1));
        if (c == length) {
            if (const QVariant final = current.value(AttributeKey::vornFinalListItem);
                final.typeId() == QMetaType::QVariantMap)
                current = final.toMap();
        }
    }
    const VornBlockType type = blockTypeOf(current);
    const QVariant prefixValue = current.value(AttributeKey::vornListPrefix);
    const std::optional<QString> prefix = prefixValue.typeId() == QMetaType::QString
                                              ? std::optional<QString>(prefixValue.toString())
                                              : std::nullopt;
    const QVariant depthValue = current.value(AttributeKey::vornListDepth);
    const std::optional<int> depth = depthValue.canConvert<int>() && depthValue.isValid()
                                         ? std::optional<int>(depthValue.toInt())
                                         : std::nullopt;

    insertPlatformText(u"\n"_qs, typingAttributes_);

    VornBlockType next = type;
    std::optional<QString> nextPrefix;
    if (isHeadingType(type)) {
        next = VornBlockType::paragraph;
    } else if (isListType(type)) {
        if (text.isEmpty()) {
            next = VornBlockType::paragraph;
        } else if (type == VornBlockType::orderedList) {
            nextPrefix = prefix ? std::optional<QString>(nextOrderedPrefix(*prefix)) : std::nullopt;
        } else if (type == VornBlockType::taskListChecked) {
            next = VornBlockType::taskList;
            nextPrefix = MarkdownSemantics::leadingIndent(prefix) + u"- [ ] "_qs;
        } else {
            nextPrefix = prefix;
        }
    }
    applyBlockTypeAtCaret(next, nextPrefix, isListType(next) ? depth : std::nullopt);
}

std::optional<AttributeDictionary> MarkdownTextView::codeBlockTypingAttributes() const {
    const qsizetype length = storage_->length();
    auto codeAt = [&](qsizetype i) -> std::optional<AttributeDictionary> {
        if (i < 0 || i >= length)
            return std::nullopt;
        AttributeDictionary a = storage_->attributes(i);
        if (a.contains(AttributeKey::vornCodeBlock) && blockTypeOf(a) == VornBlockType::codeBlock) {
            a.remove(AttributeKey::vornSoftBreak);
            return a;
        }
        return std::nullopt;
    };
    const TextRange selection = selectedRange();
    if (selection.length == 0) {
        const qsizetype c = selection.location;
        if (auto a = codeAt(c - 1))
            return a;
        if (c == 0 || (c <= length && storage_->string().at(c - 1) == u'\n'))
            return codeAt(c);
        return std::nullopt;
    }
    if (selection.end() > length)
        return std::nullopt;
    bool all = true;
    storage_->styledText().enumerateAttribute(AttributeKey::vornCodeBlock, selection,
                                              [&](const QVariant& v, TextRange) {
                                                  if (!(v.typeId() == QMetaType::Bool && v.toBool()))
                                                      all = false;
                                              });
    return all ? codeAt(selection.location) : std::nullopt;
}

void MarkdownTextView::deleteBackward() {
    const TextRange selection = selectedRange();
    auto platformDelete = [&] {
        TextRange range = selectedRange();
        if (range.length == 0) {
            if (range.location == 0)
                return;
            QTextCursor probe(document());
            probe.setPosition(int(range.location));
            probe.movePosition(QTextCursor::PreviousCharacter);
            range = {probe.position(), range.location - probe.position()};
        }
        replaceCharacters(range, QString());
        setSelectedRange({range.location, 0});
        emit textChangedByUser();
    };
    if (mode() == EditorMode::source || selection.length > 0) {
        platformDelete();
        return;
    }
    const qsizetype c = selection.location;
    const qsizetype length = storage_->length();
    if (c > 0 && attributeIsTrue(storage_->attributes(c - 1), AttributeKey::vornThematicBreak)) {
        const TextRange line = lineRange(c - 1);
        setSelectedRange({line.location, lineText(line).size()});
        platformDelete();
        return;
    }
    if (length > 0 && lineRange(std::min(c, length)).location == c) {
        const VornBlockType t = blockType(std::min(length - 1, c));
        if (c >= 1 && storage_->attributes(c - 1).contains(AttributeKey::vornSoftBreak)) {
            platformDelete();
            return;
        }
        const bool joinsCode =
            t == VornBlockType::codeBlock && c >= 1 && blockType(c - 1) == VornBlockType::codeBlock;
        if (!joinsCode && t != VornBlockType::paragraph) {
            if (keyEventDelegate_ &&
                keyEventDelegate_->performStructuralEdit(BlockEdit::unwrapAtStart(), std::nullopt))
                return;
            if (lineText(lineRange(std::min(c, length))).isEmpty()) {
                setBlockType(VornBlockType::paragraph, std::nullopt);
                emit textChangedByUser();
                return;
            }
        }
    }
    platformDelete();
}

// MARK: - Block types

QFont MarkdownTextView::blockFont(VornBlockType type) {
    MarkdownStyler& s = MarkdownStyler::shared();
    switch (type) {
    case VornBlockType::heading1:
        return s.h1Font();
    case VornBlockType::heading2:
        return s.h2Font();
    case VornBlockType::heading3:
        return s.h3Font();
    case VornBlockType::heading4:
        return s.h4Font();
    case VornBlockType::heading5:
        return s.h5Font();
    case VornBlockType::heading6:
        return s.h6Font();
    case VornBlockType::blockquote:
        return s.quoteFont();
    case VornBlockType::codeBlock:
        return s.codeFont();
    default:
        return s.bodyFont();
    }
}

int MarkdownTextView::listDepth(const std::optional<QString>& prefix, qsizetype location) const {
    if (!prefix)
        return 0;
    const int indent = MarkdownSemantics::indentColumns(prefix);
    if (indent <= 0)
        return 0;
    qsizetype at = std::clamp<qsizetype>(location, 0, storage_->length());
    TextRange line = lineRange(at);
    while (line.location > 0) {
        line = lineRange(line.location - 1);
        const AttributeDictionary a = storage_->attributes(line.location);
        const QVariant p = a.value(AttributeKey::vornListPrefix);
        if (!isListType(blockTypeOf(a)) || p.typeId() != QMetaType::QString)
            return 0;
        const QString other = p.toString();
        if (indent >= MarkdownSemantics::contentColumns(other))
            return a.value(AttributeKey::vornListDepth).toInt() + 1;
        if (indent >= MarkdownSemantics::indentColumns(other))
            return a.value(AttributeKey::vornListDepth).toInt();
    }
    return 0;
}

void MarkdownTextView::applyBlockAttributes(VornBlockType type, const std::optional<QString>& listPrefix,
                                            TextRange range, std::optional<int> depth) {
    const int d = depth.value_or(listDepth(listPrefix, range.location));
    const ParagraphStyle style = isListType(type) ? MarkdownStyler::shared().listParagraphStyle(d)
                                                  : MarkdownSerializer::paragraphStyle(type);
    const QFont font = blockFont(type);
    noteWillEdit(range, range.length);
    storage_->beginEditing();
    for (const auto& run : storage_->styledText().runs(range)) {
        AttributeDictionary a = run.attributes;
        a.insert(AttributeKey::vornBlockType, rawValue(type));
        if (listPrefix)
            a.insert(AttributeKey::vornListPrefix, *listPrefix);
        else
            a.remove(AttributeKey::vornListPrefix);
        if (isListType(type))
            a.insert(AttributeKey::vornListDepth, d);
        else
            a.remove(AttributeKey::vornListDepth);
        a.insert(PlatformKey::paragraphStyle, QVariant::fromValue(style));
        QFont f = font;
        if (attributeIsTrue(a, AttributeKey::vornInlineBold))
            f.setBold(true);
        if (attributeIsTrue(a, AttributeKey::vornInlineItalic))
            f.setItalic(true);
        a.insert(PlatformKey::font, f);
        if (type == VornBlockType::codeBlock) {
            a.insert(AttributeKey::vornCodeBlock, true);
        } else {
            a.remove(AttributeKey::vornCodeBlock);
            a.remove(AttributeKey::vornCodeBlockLanguage);
            a.remove(AttributeKey::vornCodeBlockFence);
            a.remove(AttributeKey::vornEmptyCodeBlock);
        }
        storage_->setAttributes(a, run.range);
    }
    storage_->endEditing();
    dirtyRange_ = TextRange{range.location, range.length};
    flushFormats();
}

void MarkdownTextView::applyBlockTypingAttributes(VornBlockType type,
                                                  const std::optional<QString>& listPrefix,
                                                  std::optional<int> depth) {
    AttributeDictionary a = typingAttributes_;
    const int d = depth.value_or(listDepth(listPrefix, selectedRange().location));
    a.insert(PlatformKey::font, blockFont(type));
    a.insert(PlatformKey::paragraphStyle,
             QVariant::fromValue(isListType(type) ? MarkdownStyler::shared().listParagraphStyle(d)
                                                  : MarkdownSerializer::paragraphStyle(type)));
    if (listPrefix)
        a.insert(AttributeKey::vornListPrefix, *listPrefix);
    else
        a.remove(AttributeKey::vornListPrefix);
    if (isListType(type))
        a.insert(AttributeKey::vornListDepth, d);
    else
        a.remove(AttributeKey::vornListDepth);
    a.insert(AttributeKey::vornBlockType, rawValue(type));
    setTypingAttributes(a);
}

void MarkdownTextView::setBlockType(VornBlockType type, const std::optional<QString>& listPrefix) {
    const TextRange selection = selectedRange();
    const qsizetype length = storage_->length();
    TextRange line = MarkdownTextStorage::paragraphRange(storage_->string(), selection);
    if (line.length == 0 && selection.location > 0 &&
        attributeIsTrue(storage_->attributes(selection.location - 1), AttributeKey::vornEmptyCodeBlock))
        line = lineRange(selection.location - 1);
    if (line.length > 0 && line.end() <= length)
        applyBlockAttributes(type, listPrefix, line, std::nullopt);
    applyBlockTypingAttributes(type, listPrefix, std::nullopt);
}

void MarkdownTextView::applyBlockTypeAtCaret(VornBlockType type, const std::optional<QString>& listPrefix,
                                             std::optional<int> depth) {
    const TextRange selection = selectedRange();
    const qsizetype length = storage_->length();
    TextRange line = selection.location == length && length > 0
                         ? TextRange{length - 1, 1}
                         : MarkdownTextStorage::paragraphRange(storage_->string(), selection);
    if (line.length > 0)
        applyBlockAttributes(type, listPrefix, line, depth);
    applyBlockTypingAttributes(type, listPrefix, depth);
    viewport()->update();
}

void MarkdownTextView::resetTypingAttributes(EditorMode forMode, std::optional<qsizetype> location) {
    AttributeDictionary base = MarkdownStyler::shared().baseAttributesForMode(forMode);
    setTypingAttributes(base);
    if (forMode != EditorMode::writer)
        return;
    const qsizetype at = location.value_or(selectedRange().location);
    if (storage_->length() == 0)
        return;
    const AttributeDictionary a =
        storage_->attributes(std::clamp<qsizetype>(at - (at > 0 ? 1 : 0), 0, storage_->length() - 1));
    const VornBlockType type = blockTypeOf(a);
    if (type != VornBlockType::paragraph) {
        const QVariant prefix = a.value(AttributeKey::vornListPrefix);
        applyBlockTypingAttributes(
            type,
            prefix.typeId() == QMetaType::QString ? std::optional<QString>(prefix.toString()) : std::nullopt,
            std::nullopt);
    }
}

} // namespace vorn
