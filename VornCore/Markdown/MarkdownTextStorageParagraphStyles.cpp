// Source-mode paragraph styles of MarkdownTextStorage: block styles by how a
// paragraph begins, then inline delimiter colours and wiki links. The text is
// never changed; syntax stays visible and is only coloured. Colours are added
// over the base attributes the storage has just set.

#include "VornCore/Markdown/MarkdownSemantics.h"
#include "VornCore/Markdown/MarkdownStyler.h"
#include "VornCore/Markdown/MarkdownTextStorage.h"
#include "VornCore/Markdown/VornInlineMarkdown.h"

#include <QRegularExpression>
#include <QUrl>

namespace vorn {

namespace {

const QRegularExpression& listItemRegex() {
    // Unicode classes, as the platform's ICU engine reads \d and \s.
    static const QRegularExpression re(QStringLiteral("^([\\t ]*)([-*+]|\\d+\\.|- \\[[ x]\\])\\s"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

QList<QRegularExpressionMatch> matches(const QRegularExpression& re, const QString& text) {
    QList<QRegularExpressionMatch> out;
    auto it = re.globalMatch(text);
    while (it.hasNext())
        out.append(it.next());
    return out;
}

} // namespace

void MarkdownTextStorage::applyBlockStyles(const QString& paragraph, TextRange range) {
    MarkdownStyler& styler = MarkdownStyler::shared();
    const EditorMode mode = currentMode();
    StyledText& store = backingStore();
    const AttributeDictionary syntax{{PlatformKey::foregroundColor, styler.vermillionColor()}};
    auto colourPrefix = [&](qsizetype units) {
        store.addAttributes(syntax, {range.location, std::min(units, range.length)});
    };

    struct Heading {
        const char16_t* prefix;
        AttributeDictionary (MarkdownStyler::*attributes)(EditorMode);
    };
    static const Heading headings[] = {
        {u"###### ", &MarkdownStyler::h6Attributes}, {u"##### ", &MarkdownStyler::h5Attributes},
        {u"#### ", &MarkdownStyler::h4Attributes},   {u"### ", &MarkdownStyler::h3Attributes},
        {u"## ", &MarkdownStyler::h2Attributes},     {u"# ", &MarkdownStyler::h1Attributes},
    };
    for (const Heading& h : headings) {
        const QString prefix = QString::fromUtf16(h.prefix);
        if (TextGraphemes::startsWith(paragraph, prefix)) {
            store.addAttributes((styler.*h.attributes)(mode), range);
            colourPrefix(prefix.size());
            return;
        }
    }
    if (TextGraphemes::startsWith(paragraph, QStringLiteral("> "))) {
        store.addAttributes(styler.quoteAttributes(mode), range);
        return;
    }
    const QRegularExpressionMatch list = listItemRegex().match(paragraph);
    if (list.hasMatch()) {
        store.addAttributes(styler.listAttributes(EditorMode::source), range);
        colourPrefix(list.capturedLength(0));
        return;
    }
    if (TextGraphemes::startsWith(paragraph, QStringLiteral("```"))) {
        store.addAttributes(styler.codeAttributes(mode), range);
        return;
    }
    for (const char* rule : {"---", "***", "___"}) {
        const QString r = QString::fromLatin1(rule);
        if (paragraph == r || paragraph == r + u'\n') {
            store.addAttributes({{PlatformKey::foregroundColor, MarkdownStyler::tertiaryLabelColor()}},
                                range);
            return;
        }
    }
}

void MarkdownTextStorage::applyInlineStyles(const QString& paragraph, qsizetype location) {
    MarkdownStyler& styler = MarkdownStyler::shared();
    StyledText& store = backingStore();
    const AttributeDictionary syntax{{PlatformKey::foregroundColor, styler.vermillionColor()}};
    auto colourEnds = [&](const QRegularExpressionMatch& m, qsizetype width) {
        const qsizetype start = location + m.capturedStart(0);
        const qsizetype length = m.capturedLength(0);
        store.addAttributes(syntax, {start, std::min(width, length)});
        store.addAttributes(syntax,
                            {start + std::max<qsizetype>(length - width, 0), std::min(width, length)});
    };

    for (const auto& m : matches(MarkdownSemantics::boldItalicRegex(), paragraph))
        colourEnds(m, 3);
    for (const auto& m : matches(MarkdownSemantics::boldRegex(), paragraph))
        colourEnds(m, 2);
    for (const auto& m : matches(MarkdownSemantics::italicRegex(), paragraph))
        colourEnds(m, 1);
    for (const auto& m : matches(MarkdownSemantics::strikethroughRegex(), paragraph))
        colourEnds(m, 2);
    for (const auto& m : matches(MarkdownSemantics::inlineCodeRegex(), paragraph)) {
        store.addAttributes(styler.baseAttributesForMode(EditorMode::source),
                            {location + m.capturedStart(0), m.capturedLength(0)});
        colourEnds(m, 1);
    }
    for (const auto& m : matches(MarkdownSemantics::wikiLinkRegex(), paragraph)) {
        colourEnds(m, 2);
        const qsizetype start = location + m.capturedStart(0);
        const qsizetype length = m.capturedLength(0);
        store.addAttributes({{PlatformKey::foregroundColor, styler.linkColor()}}, {start + 2, length - 4});
        const QString name = m.captured(0).mid(2, length - 4);
        const QUrl url(VornInlineMarkdown::wikiLinkURLText(name), QUrl::StrictMode);
        if (url.isValid())
            store.addAttributes({{PlatformKey::link, url}}, {start, length});
    }
}

} // namespace vorn
