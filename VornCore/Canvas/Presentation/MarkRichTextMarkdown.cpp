#include "VornCore/Canvas/Presentation/MarkRichText.h"

#include "VornCore/Canvas/Presentation/MarkTextLayout.h"
#include "VornCore/Markdown/MarkdownAttributeKeys.h"
#include "VornCore/Markdown/MarkdownSerializer.h"
#include "VornCore/Markdown/MarkdownStyler.h"

#include <QList>
#include <utility>

namespace vorn::MarkRichText {

namespace {

const QString& inlineKey(MarkTextStyle style) {
    switch (style) {
    case MarkTextStyle::bold:
        return AttributeKey::vornInlineBold;
    case MarkTextStyle::italic:
        return AttributeKey::vornInlineItalic;
    case MarkTextStyle::highlight:
        return AttributeKey::vornInlineHighlight;
    case MarkTextStyle::strikethrough:
        return AttributeKey::vornInlineStrike;
    case MarkTextStyle::code:
        return AttributeKey::vornInlineCode;
    }
    return AttributeKey::vornInlineBold;
}

// Characters the Markdown writer would otherwise read as syntax.
bool isSyntaxCharacter(QChar c) {
    static const QString listed = QStringLiteral("\\*_~`[]<>#+-!=");
    return listed.contains(c);
}

} // namespace

QString markdown(const StyledText& text) {
    StyledText copy = text;
    const TextRange whole{0, copy.length()};
    for (MarkTextStyle style : {MarkTextStyle::bold, MarkTextStyle::italic, MarkTextStyle::highlight,
                                MarkTextStyle::strikethrough, MarkTextStyle::code})
        copy.removeAttribute(inlineKey(style), whole);
    QList<std::pair<TextRange, std::vector<MarkTextStyle>>> styled;
    copy.enumerateAttributes(whole, [&](const StyledText::Attributes& a, TextRange r) {
        styled.push_back({r, styles(a)});
    });
    for (const auto& [range, list] : styled)
        for (MarkTextStyle style : list)
            copy.addAttribute(inlineKey(style), true, range);
    const QString& string = copy.string();
    for (qsizetype i = 0; i < string.size(); ++i) {
        const QChar c = string.at(i);
        if (c.isSurrogate() || !isSyntaxCharacter(c))
            continue;
        if (attributeFlag(copy.attributes(i), AttributeKey::vornInlineCode))
            continue;
        copy.addAttribute(AttributeKey::vornLiteralMarker, true, {i, 1});
    }
    return MarkdownSerializer::serialize(copy);
}

QString markdown(const Mark& mark) {
    const QFont font = MarkTextLayout::uiFont(1, 17);
    return markdown(attributedText(mark, font, MarkdownStyler::labelColor(), QColor(Qt::transparent)));
}

} // namespace vorn::MarkRichText
