#include "VornCore/Markdown/MarkdownTextStorage.h"

#include "VornCore/Markdown/MarkdownStyler.h"

#include <QRegularExpression>
#include <algorithm>

namespace vorn {

namespace {

const QRegularExpression& codeFencePattern() {
    static const QRegularExpression re(u"(?s)^`{3}(?:.|\\n)*?^`{3}"_qs, QRegularExpression::MultilineOption);
    return re;
}

bool isParagraphTerminator(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar(0x2029);
}

struct Paragraph {
    TextRange substring;
    TextRange enclosing;
};

// Paragraphs touched by range, in order.
QList<Paragraph> paragraphs(const QString& text, TextRange range) {
    QList<Paragraph> out;
    const TextRange whole = MarkdownTextStorage::paragraphRange(text, range);
    qsizetype p = whole.location;
    const qsizetype end = whole.end();
    while (p < end || (p == end && out.isEmpty())) {
        qsizetype e = p;
        while (e < text.size() && !isParagraphTerminator(text.at(e)))
            ++e;
        qsizetype t = e;
        if (t < text.size())
            t += (text.at(t) == u'\r' && t + 1 < text.size() && text.at(t + 1) == u'\n') ? 2 : 1;
        out.push_back({{p, e - p}, {p, t - p}});
        if (t == p)
            break;
        p = t;
    }
    return out;
}

TextRange unionRange(TextRange a, TextRange b) {
    const qsizetype s = std::min(a.location, b.location), e = std::max(a.end(), b.end());
    return {s, e - s};
}

TextRange clipped(TextRange r, qsizetype length) {
    const qsizetype s = std::clamp<qsizetype>(r.location, 0, length);
    const qsizetype e = std::clamp<qsizetype>(r.end(), s, length);
    return {s, e - s};
}

bool startsWithFence(const QString& text, TextRange r) {
    return QStringView(text).mid(r.location, r.length).startsWith(u"```");
}

} // namespace

MarkdownTextStorage::MarkdownTextStorage() = default;

TextRange MarkdownTextStorage::paragraphRange(const QString& text, TextRange range) {
    const qsizetype n = text.size();
    range = clipped(range, n);
    qsizetype s = range.location;
    while (s > 0 && !isParagraphTerminator(text.at(s - 1)))
        --s;
    // A line feed right after a carriage return belongs to the paragraph the carriage return ends.
    if (s > 0 && s < n && text.at(s) == u'\n' && text.at(s - 1) == u'\r') {
        --s;
        while (s > 0 && !isParagraphTerminator(text.at(s - 1)))
            --s;
    }
    qsizetype e = range.end();
    if (range.length > 0 && isParagraphTerminator(text.at(e - 1))) {
        if (text.at(e - 1) == u'\r' && e < n && text.at(e) == u'\n')
            ++e;
        return {s, e - s};
    }
    while (e < n && !isParagraphTerminator(text.at(e)))
        ++e;
    if (e < n)
        e += (text.at(e) == u'\r' && e + 1 < n && text.at(e + 1) == u'\n') ? 2 : 1;
    return {s, e - s};
}

const QString& MarkdownTextStorage::string() const {
    if (!stringSnapshot_)
        stringSnapshot_ = backingStore_.string();
    return *stringSnapshot_;
}

AttributeDictionary MarkdownTextStorage::attributes(qsizetype index, TextRange* effectiveRange) const {
    return backingStore_.attributes(index, effectiveRange);
}

QVariant MarkdownTextStorage::attribute(const QString& key, qsizetype index,
                                        TextRange* effectiveRange) const {
    if (effectiveRange)
        *effectiveRange = backingStore_.effectiveRange(key, index, {0, length()});
    return backingStore_.attribute(key, index);
}

QVariant MarkdownTextStorage::attribute(const QString& key, qsizetype index, TextRange* longest,
                                        TextRange within) const {
    if (longest)
        *longest = backingStore_.effectiveRange(key, index, within);
    return backingStore_.attribute(key, index);
}

void MarkdownTextStorage::replaceCharacters(TextRange range, const QString& text) {
    beginEditing();
    stringSnapshot_.reset();
    noteFenceEdit(range, text);
    backingStore_.replaceCharacters(range, text);
    stringSnapshot_.reset();
    edited(editedCharacters, range, text.size() - range.length);
    endEditing();
}

void MarkdownTextStorage::replaceCharacters(TextRange range, const StyledText& text) {
    beginEditing();
    stringSnapshot_.reset();
    noteFenceEdit(range, text.string());
    backingStore_.replaceCharacters(range, text);
    stringSnapshot_.reset();
    edited(editedCharacters | editedAttributes, range, text.length() - range.length);
    endEditing();
}

void MarkdownTextStorage::setAttributes(const std::optional<AttributeDictionary>& attributes,
                                        TextRange range) {
    beginEditing();
    backingStore_.setAttributes(attributes.value_or(AttributeDictionary()), range);
    edited(editedAttributes, range, 0);
    endEditing();
}

void MarkdownTextStorage::addAttributes(const AttributeDictionary& attributes, TextRange range) {
    beginEditing();
    backingStore_.addAttributes(attributes, range);
    edited(editedAttributes, range, 0);
    endEditing();
}

void MarkdownTextStorage::beginEditing() {
    ++editingDepth_;
}

void MarkdownTextStorage::endEditing() {
    Q_ASSERT(editingDepth_ > 0);
    if (--editingDepth_ == 0 && pending_.mask != 0)
        processEditing();
}

void MarkdownTextStorage::edited(int mask, TextRange range, qsizetype delta) {
    const TextRange after{range.location, std::max<qsizetype>(range.length + delta, 0)};
    if (pending_.mask == 0) {
        pending_.editedRange = after;
    } else {
        TextRange r = pending_.editedRange;
        // Move the collected range through this edit, then cover the edit itself.
        if (r.location >= range.end())
            r.location += delta;
        else if (r.end() >= range.end())
            r.length = std::max<qsizetype>(r.length + delta, 0);
        pending_.editedRange = unionRange(r, after);
    }
    pending_.editedRange = clipped(pending_.editedRange, length());
    pending_.mask |= mask;
    pending_.changeInLength += delta;
    if (editingDepth_ == 0)
        processEditing();
}

void MarkdownTextStorage::processEditing() {
    // Reports made while restyling only widen the pending group.
    ++editingDepth_;
    if (currentMode_ == EditorMode::source && (pending_.mask & editedCharacters))
        restyleEditedRange();
    --editingDepth_;
    const EditNotification done = pending_;
    pending_ = EditNotification{};
    if (observer_)
        observer_(done);
}

void MarkdownTextStorage::noteFenceEdit(TextRange range, const QString& replacement) {
    if (currentMode_ != EditorMode::source || fenceMayHaveChanged_)
        return;
    // The backing store still holds the old text; the string cache is not
    // refilled from it, or it would outlive the replacement.
    const QString& old = backingStore_.string();
    const QStringView replaced = QStringView(old).mid(range.location, range.length);
    if (replaced.contains(u'`') || replaced.contains(u'\n') || replacement.contains(u'`') ||
        replacement.contains(u'\n')) {
        fenceMayHaveChanged_ = true;
        return;
    }
    fenceMayHaveChanged_ = startsWithFence(old, paragraphRange(old, range));
}

QList<TextRange> MarkdownTextStorage::codeBlockRanges() const {
    QList<TextRange> out;
    auto it = codeFencePattern().globalMatch(string());
    while (it.hasNext()) {
        const auto m = it.next();
        out.push_back({m.capturedStart(0), m.capturedLength(0)});
    }
    return out;
}

void MarkdownTextStorage::restyleEditedRange() {
    const TextRange edited = pending_.editedRange;
    const qsizetype delta = pending_.changeInLength;
    const QString text = string();
    // An edit that ends in a line break (return pressed inside a line) also
    // changed the paragraph after it, which the range alone does not reach.
    const TextRange P = unionRange(paragraphRange(text, edited), paragraphRange(text, {edited.end(), 0}));
    if (fenceMayHaveChanged_ || startsWithFence(text, P)) {
        fenceMayHaveChanged_ = false;
        const QList<TextRange> blocks = codeBlockRanges();
        QList<TextRange> kept, touched;
        const qsizetype E = edited.end(), E0 = E - delta;
        for (const TextRange& r : styledCodeBlockRanges_) {
            if (r.end() < edited.location)
                kept.push_back(r);
            else if (r.location <= E0)
                // The old block's text now ends delta further on: restyle all of it.
                touched.push_back({r.location, std::max<qsizetype>(r.length + delta, 0)});
            else
                kept.push_back({r.location + delta, r.length});
        }
        styledCodeBlockRanges_ = blocks;
        QList<TextRange> changed;
        for (const TextRange& r : kept)
            if (!blocks.contains(r))
                changed.push_back(r);
        for (const TextRange& r : blocks)
            if (!kept.contains(r))
                changed.push_back(r);
        std::stable_sort(changed.begin(), changed.end(),
                         [](const TextRange& a, const TextRange& b) { return a.location < b.location; });
        QList<TextRange> work{P};
        for (const QList<TextRange>* list : {&touched, &changed})
            for (const TextRange& r : *list)
                work.push_back(paragraphRange(text, clipped(r, text.size())));
        for (const TextRange& r : work) {
            if (r.length > 0 && r.end() <= length())
                restyleParagraphs(r, blocks);
            if (unionRange(r, pending_.editedRange) != pending_.editedRange)
                this->edited(editedAttributes, r, 0);
        }
        return;
    }
    for (TextRange& b : styledCodeBlockRanges_) {
        if (b.end() < edited.location)
            continue;
        if (edited.location < b.location)
            b.location += delta;
        else
            b.length = std::max<qsizetype>(b.length + delta, 0);
    }
    restyleParagraphs(P, styledCodeBlockRanges_);
}

void MarkdownTextStorage::restyleParagraphs(TextRange range, const QList<TextRange>& blocks) {
    if (range.length <= 0 || range.end() > backingStore_.length())
        return;
    MarkdownStyler& styler = MarkdownStyler::shared();
    const QString text = string();
    qsizetype cursor = 0;
    for (const Paragraph& p : paragraphs(text, range)) {
        while (cursor < blocks.size() && blocks[cursor].end() <= p.enclosing.location)
            ++cursor;
        if (cursor < blocks.size() && blocks[cursor].overlaps(p.enclosing)) {
            backingStore_.setAttributes(styler.baseAttributesForMode(currentMode_), p.enclosing);
            backingStore_.addAttributes(styler.codeBlockAttributes(), p.enclosing);
            continue;
        }
        backingStore_.setAttributes(styler.baseAttributesForMode(currentMode_), p.substring);
        const QString paragraph = text.mid(p.substring.location, p.substring.length);
        applyBlockStyles(paragraph, p.substring);
        applyInlineStyles(paragraph, p.substring.location);
    }
}

void MarkdownTextStorage::applyFullDocumentStyles() {
    if (backingStore_.isEmpty() || currentMode_ == EditorMode::writer)
        return;
    beginEditing();
    styledCodeBlockRanges_ = codeBlockRanges();
    fenceMayHaveChanged_ = false;
    restyleParagraphs({0, length()}, styledCodeBlockRanges_);
    edited(editedAttributes, {0, length()}, 0);
    endEditing();
}

void MarkdownTextStorage::updateColors(const QColor& text, const QColor& syntax, const QColor& link) {
    MarkdownStyler& styler = MarkdownStyler::shared();
    const bool unchanged = styler.overridenTextColor && styler.overridenSyntaxColor &&
                           styler.overridenLinkColor && *styler.overridenTextColor == text &&
                           *styler.overridenSyntaxColor == syntax && *styler.overridenLinkColor == link;
    styler.overridenTextColor = text;
    styler.overridenSyntaxColor = syntax;
    styler.overridenLinkColor = link;
    if (currentMode_ == EditorMode::writer) {
        if (backingStore_.isEmpty())
            return;
        beginEditing();
        QList<std::pair<TextRange, bool>> runs;
        backingStore_.enumerateAttributes({0, length()}, [&](const AttributeDictionary& a, TextRange r) {
            runs.push_back({r, a.contains(PlatformKey::link) || a.contains(AttributeKey::vornWikiLink)});
        });
        for (const auto& [r, isLink] : runs)
            backingStore_.addAttribute(PlatformKey::foregroundColor,
                                       isLink ? styler.linkColor() : styler.textColor(), r);
        edited(editedAttributes, {0, length()}, 0);
        endEditing();
    } else if (!unchanged) {
        applyFullDocumentStyles();
    }
}

} // namespace vorn
