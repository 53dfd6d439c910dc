#include "VornCore/Canvas/Presentation/MarkRichText.h"

#include "VornCore/Canvas/Presentation/MarkTextLayout.h"
#include "VornCore/Markdown/MarkdownAttributeKeys.h"
#include "VornCore/Markdown/MarkdownSerializer.h"
#include "VornCore/Text/TextAttributeKeys.h"

#include <QFontDatabase>
#include <algorithm>

namespace vorn::MarkRichText {

namespace Keys = TextAttributeKeys;

namespace {
bool has(const std::vector<MarkTextStyle>& styles, MarkTextStyle s) {
    return std::find(styles.begin(), styles.end(), s) != styles.end();
}
} // namespace

Qt::Alignment nativeAlignment(WritingTextAlignment alignment) {
    switch (alignment) {
    case WritingTextAlignment::left:
        return Qt::AlignLeft;
    case WritingTextAlignment::center:
        return Qt::AlignHCenter;
    case WritingTextAlignment::right:
        return Qt::AlignRight;
    case WritingTextAlignment::justified:
        return Qt::AlignJustify;
    }
    return Qt::AlignLeft;
}

StyledText::Attributes attributes(const std::vector<MarkTextStyle>& styles, const QFont& font,
                                  const QColor& textColor, const QColor& highlightColor,
                                  WritingTextAlignment textAlignment) {
    QFont styled = font;
    if (has(styles, MarkTextStyle::code)) {
        styled = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        styled.setFixedPitch(true);
        styled.setWeight(QFont::Normal);
        styled.setItalic(false);
        styled.setPointSizeF(font.pointSizeF());
    }
    if (has(styles, MarkTextStyle::bold))
        styled.setBold(true);
    if (has(styles, MarkTextStyle::italic))
        styled.setItalic(true);

    StyledText::Attributes out{
        {Keys::font, styled},
        {Keys::foregroundColor, textColor},
        {Keys::paragraphAlignment, static_cast<int>(nativeAlignment(textAlignment))},
    };
    if (has(styles, MarkTextStyle::highlight))
        out.insert(Keys::backgroundColor, highlightColor);
    if (has(styles, MarkTextStyle::strikethrough))
        out.insert(Keys::strikethroughStyle, 1);
    return out;
}

std::vector<MarkTextStyle> styles(const StyledText::Attributes& attributes) {
    const QVariant fontValue = attributes.value(Keys::font);
    const bool hasFont = fontValue.canConvert<QFont>() && fontValue.isValid();
    const QFont font = hasFont ? fontValue.value<QFont>() : QFont();
    std::vector<MarkTextStyle> out;
    if (hasFont && font.bold())
        out.push_back(MarkTextStyle::bold);
    if (hasFont && font.italic())
        out.push_back(MarkTextStyle::italic);
    if (attributes.contains(Keys::backgroundColor))
        out.push_back(MarkTextStyle::highlight);
    const QVariant strike = attributes.value(Keys::strikethroughStyle);
    if (strike.typeId() == QMetaType::Int && strike.toInt() != 0)
        out.push_back(MarkTextStyle::strikethrough);
    if (hasFont && font.fixedPitch())
        out.push_back(MarkTextStyle::code);
    return out;
}

std::optional<std::vector<MarkTextRun>> runs(const StyledText& text) {
    std::vector<MarkTextRun> out;
    for (const StyledText::Run& run : text.runs()) {
        auto s = styles(run.attributes);
        if (s.empty())
            continue;
        if (!out.empty() && out.back().styles == s &&
            out.back().location + out.back().length == run.range.location) {
            out.back().length += run.range.length;
            continue;
        }
        out.push_back({run.range.location, run.range.length, std::move(s)});
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

StyledText attributedText(const Mark& mark, const QFont& font, const QColor& textColor,
                          const QColor& highlightColor) {
    const QString string = mark.text.value_or(QString());
    StyledText text(string, attributes({}, font, textColor, highlightColor, mark.textAlignment));
    if (!mark.textRuns)
        return text;
    const qsizetype length = string.size();
    for (const MarkTextRun& run : *mark.textRuns) {
        if (run.location < 0 || run.length <= 0 || run.location > length ||
            run.location + run.length > length)
            continue;
        text.setAttributes(attributes(run.styles, font, textColor, highlightColor, mark.textAlignment),
                           {static_cast<qsizetype>(run.location), static_cast<qsizetype>(run.length)});
    }
    return text;
}

StyledText noteAttributedText(const QString& markdown, const QFont& font, const QColor& textColor,
                              const QColor& highlightColor, WritingTextAlignment textAlignment) {
    StyledText text = MarkdownSerializer::parse(markdown);
    const auto isTrue = [](const StyledText::Attributes& a, const QString& key) {
        const QVariant v = a.value(key);
        return v.typeId() == QMetaType::Bool && v.toBool();
    };
    for (const StyledText::Run& run : text.runs()) {
        std::vector<MarkTextStyle> found;
        if (isTrue(run.attributes, AttributeKey::vornInlineBold))
            found.push_back(MarkTextStyle::bold);
        if (isTrue(run.attributes, AttributeKey::vornInlineItalic))
            found.push_back(MarkTextStyle::italic);
        if (isTrue(run.attributes, AttributeKey::vornInlineHighlight))
            found.push_back(MarkTextStyle::highlight);
        if (isTrue(run.attributes, AttributeKey::vornInlineStrike))
            found.push_back(MarkTextStyle::strikethrough);
        if (isTrue(run.attributes, AttributeKey::vornInlineCode))
            found.push_back(MarkTextStyle::code);
        text.removeAttribute(Keys::backgroundColor, run.range);
        text.removeAttribute(Keys::strikethroughStyle, run.range);
        text.addAttributes(attributes(found, font, textColor, highlightColor, textAlignment), run.range);
    }
    return text;
}

Mark noteTextMark(const QString& markdown, Point at, std::optional<double> width, double fontSize) {
    const StyledText text =
        noteAttributedText(markdown, MarkTextLayout::uiFont(1, fontSize), QColor(Qt::black),
                           QColor(Qt::yellow), WritingTextAlignment::left);
    Mark mark = Mark::typedText(text.string(), at, width, fontSize, WritingTextAlignment::left);
    mark.textRuns = runs(text);
    return mark;
}

} // namespace vorn::MarkRichText
