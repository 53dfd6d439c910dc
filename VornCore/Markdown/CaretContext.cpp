#include "VornCore/Markdown/CaretContext.h"

#include "VornCore/Markdown/MarkdownSemantics.h"
#include "VornCore/Markdown/MarkdownTextStorage.h"

#include <QFont>
#include <QRegularExpression>

namespace vorn {

namespace {

bool isBetweenDelimiterPair(const QString& d, qsizetype at, const QString& text) {
    const qsizetype k = d.size();
    return at - k >= 0 && at + k <= text.size() && QStringView(text).mid(at - k, 2 * k) == d + d;
}

bool groupTouchesSelection(const QRegularExpression& re, TextRange sel, const QString& text) {
    const qsizetype from = std::clamp<qsizetype>(sel.location, 0, text.size());
    const qsizetype to = std::clamp<qsizetype>(sel.end(), from, text.size());
    const TextRange para =
        MarkdownTextStorage::paragraphRange(text, {std::min(text.size(), sel.location), to - from});
    const QString scope = text.mid(para.location, para.length);
    auto it = re.globalMatch(scope);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.lastCapturedIndex() < 1)
            continue;
        int group = 1;
        while (group <= m.lastCapturedIndex() && m.capturedStart(group) < 0)
            ++group;
        if (group > m.lastCapturedIndex() || m.capturedLength(group) == 0)
            continue;
        const qsizetype g = para.location + m.capturedStart(group);
        const qsizetype h = m.capturedLength(group);
        if (sel.length > 0) {
            if (TextRange{g, h}.overlaps(sel))
                return true;
        } else if (g <= sel.location && sel.location <= g + h) {
            return true;
        }
    }
    return false;
}

} // namespace

AttributeDictionary CaretContextResolver::resolveEffectiveAttributes(const StyledText& text,
                                                                     const AttributeDictionary& typing,
                                                                     TextRange sel) const {
    if (text.isEmpty())
        return typing;
    const qsizetype i = std::clamp<qsizetype>(sel.location, 0, text.length());
    return text.attributes(i > 0 ? i - 1 : 0);
}

FormattingToolbarSnapshot FormattingStateEngine::fontSnapshot(const AttributeDictionary& attributes,
                                                              const AttributeDictionary& fallback) {
    FormattingToolbarSnapshot s;
    const QVariant own = attributes.value(PlatformKey::font);
    const QVariant other = fallback.value(PlatformKey::font);
    std::optional<QFont> font;
    if (own.typeId() == QMetaType::QFont)
        font = own.value<QFont>();
    else if (other.typeId() == QMetaType::QFont)
        font = other.value<QFont>();
    if (font) {
        s.isBold = font->bold();
        s.isItalic = font->italic();
    }
    const QVariant strike = attributes.value(PlatformKey::strikethroughStyle);
    if (strike.typeId() == QMetaType::Int || strike.typeId() == QMetaType::LongLong)
        s.isStrike = (strike.toLongLong() & 1) != 0;
    return s;
}

FormattingToolbarSnapshot FormattingStateEngine::markerSnapshot(const QString& text, TextRange sel) {
    FormattingToolbarSnapshot s;
    if (text.isEmpty())
        return s;
    if (sel.length == 0 && sel.location <= 0)
        sel.location = 0;
    if (groupTouchesSelection(MarkdownSemantics::boldItalicRegex(), sel, text)) {
        s.isBold = s.isItalic = true;
    } else {
        s.isBold = groupTouchesSelection(MarkdownSemantics::boldRegex(), sel, text);
        s.isItalic = groupTouchesSelection(MarkdownSemantics::italicRegex(), sel, text);
    }
    s.isStrike = groupTouchesSelection(MarkdownSemantics::strikethroughRegex(), sel, text);
    return s;
}

FormattingToolbarSnapshot FormattingStateEngine::resolveSnapshot(const StyledText& text,
                                                                 const AttributeDictionary& typing,
                                                                 TextRange sel,
                                                                 std::optional<EditorMode> mode,
                                                                 const MarkdownTextStorage* storage) const {
    const EditorMode effective = mode ? *mode : storage ? storage->currentMode() : EditorMode::source;
    if (effective == EditorMode::writer) {
        const AttributeDictionary a =
            sel.length == 0 ? typing : resolver.resolveEffectiveAttributes(text, typing, sel);
        return fontSnapshot(a, typing);
    }
    if (sel.length == 0) {
        for (const char* d : {"**", "~~", "*"}) {
            if (isBetweenDelimiterPair(QString::fromLatin1(d), sel.location, text.string()))
                return fontSnapshot(typing, typing);
        }
    }
    const FormattingToolbarSnapshot a =
        fontSnapshot(resolver.resolveEffectiveAttributes(text, typing, sel), typing);
    const FormattingToolbarSnapshot m = markerSnapshot(text.string(), sel);
    return {a.isBold || m.isBold, a.isItalic || m.isItalic, a.isStrike || m.isStrike};
}

} // namespace vorn
