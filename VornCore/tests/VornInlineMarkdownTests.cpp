#include "VornCore/Markdown/CmarkDocument.h"
#include "VornCore/Markdown/MarkdownStyler.h"
#include "VornCore/Markdown/VornInlineMarkdown.h"

#include <gtest/gtest.h>

using namespace vorn;
namespace VIM = vorn::VornInlineMarkdown;
namespace K = vorn::AttributeKey;

namespace {

std::vector<bool> hiddenOf(const QString& line) {
    return VIM::scanLine(line).hidden;
}

std::vector<bool> marks(qsizetype n, std::initializer_list<qsizetype> at) {
    std::vector<bool> v(size_t(n), false);
    for (qsizetype i : at)
        v[size_t(i)] = true;
    return v;
}

} // namespace

TEST(VornInlineMarkdownScan, DelimitersAreHidden) {
    struct Case {
        QString line;
        std::initializer_list<qsizetype> hidden;
    };
    const Case cases[] = {
        {"**a**", {0, 1, 3, 4}},
        {"***a***", {0, 1, 2, 4, 5, 6}},
        {"**a", {}},
        {"*a", {}},
        {"`a`", {0, 2}},
        {"`` a ``", {0, 1, 2, 4, 5, 6}},
        {"[a](b)", {0, 2, 3, 4, 5}},
        {"\\*a\\*", {0, 3}},
        {"==a==", {0, 1, 3, 4}},
        {"==", {}},
        {"== a ==", {}},
        {"a==", {}},
        {"====", {}},
        {"`==a==`", {0, 6}},
        {"[[==a==]]", {}},
        {"[[a **b**]]", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hiddenOf(c.line), marks(c.line.size(), c.hidden)) << c.line.toStdString();
}

TEST(VornInlineMarkdownScan, FlagsSpansAndTargets) {
    const LineScan bold = VIM::scanLine("__a__");
    EXPECT_EQ(bold.flags[2].rawValue, InlineFlags::bold | InlineFlags::boldUnderscore);
    const LineScan code = VIM::scanLine("`` a ``");
    EXPECT_EQ(code.codeSpans[3], (CodeSpan{2, true}));
    EXPECT_EQ(VIM::scanLine("` `").codeSpans[1], (CodeSpan{1, false}));
    const LineScan link = VIM::scanLine("[a](b)");
    ASSERT_TRUE(link.linkSpans[1]);
    EXPECT_EQ(link.linkSpans[1]->start, 0);
    EXPECT_EQ(link.linkSpans[1]->destination, QString("b"));
    const LineScan codeLink = VIM::scanLine("[`a`](b)");
    EXPECT_FALSE(codeLink.linkSpans[2]);
    EXPECT_TRUE(codeLink.flags[2].contains(InlineFlags::code));
    EXPECT_FALSE(codeLink.hidden[0]);
    EXPECT_EQ(VIM::scanLine("[[a **b**]]").wikiTargets[0], QString("a **b**"));
    EXPECT_TRUE(VIM::scanLine("\\*a\\*").flags[1].contains(InlineFlags::literal));
}

// cmark reports byte columns; they map onto UTF-16 offsets for any script.
TEST(VornInlineMarkdownScan, ByteColumnsMapToUtf16OverNonAscii) {
    const QString emoji = QString::fromUtf8("😀 **😀x** e\u0301 *漢字*");
    const LineScan s = VIM::scanLine(emoji);
    const qsizetype b = emoji.indexOf("**");
    EXPECT_TRUE(s.hidden[size_t(b)]);
    EXPECT_TRUE(s.hidden[size_t(b + 1)]);
    EXPECT_TRUE(s.flags[size_t(b + 2)].contains(InlineFlags::bold)); // high surrogate of the emoji
    EXPECT_TRUE(s.flags[size_t(b + 3)].contains(InlineFlags::bold));
    EXPECT_TRUE(s.flags[size_t(b + 4)].contains(InlineFlags::bold));
    EXPECT_TRUE(s.hidden[size_t(b + 5)]);
    const qsizetype i = emoji.indexOf(QString::fromUtf8("*漢"));
    EXPECT_TRUE(s.hidden[size_t(i)]);
    EXPECT_TRUE(s.flags[size_t(i + 1)].contains(InlineFlags::italic));
    EXPECT_TRUE(s.flags[size_t(i + 2)].contains(InlineFlags::italic));
    EXPECT_TRUE(s.hidden[size_t(i + 3)]);
    EXPECT_EQ(s.byteToUnit.size(), size_t(emoji.toUtf8().size() + 1));

    MarkdownStyler& styler = MarkdownStyler::shared();
    EXPECT_EQ(VIM::render(emoji, {}, styler).string(), QString::fromUtf8("😀 😀x e\u0301 漢字"));
    const QString lone = QString("a *b") + QChar(0xD800) + QString("* **c");
    EXPECT_EQ(VIM::render(lone, {}, styler).string(), QString("a b") + QChar(0xD800) + QString(" **c"));
}

TEST(VornInlineMarkdownRender, AttributesOfRuns) {
    MarkdownStyler& styler = MarkdownStyler::shared();
    const AttributeDictionary base{{PlatformKey::font, styler.bodyFont()}};
    EXPECT_TRUE(VIM::render("", base, styler).isEmpty());
    const auto lf = VIM::render("\n", base, styler);
    EXPECT_EQ(lf.string(), "\n");
    EXPECT_EQ(lf.attributes(0), base);

    const auto s = VIM::render("**bold** and *it*", base, styler);
    EXPECT_EQ(s.string(), "bold and it");
    EXPECT_TRUE(s.attribute(K::vornInlineBold, 0).toBool());
    EXPECT_TRUE(s.attribute(PlatformKey::font, 0).value<QFont>().bold());
    EXPECT_TRUE(s.attribute(K::vornInlineItalic, 9).toBool());
    EXPECT_EQ(VIM::render("__b__", base, styler).attribute(K::vornInlineBoldDelimiter, 0).toString(), "_");
    EXPECT_EQ(VIM::render("**unclosed", base, styler).attributes(0), base);

    const auto hl = VIM::render("a ==b== c", base, styler);
    EXPECT_EQ(hl.string(), "a b c");
    EXPECT_TRUE(hl.attribute(K::vornInlineHighlight, 2).toBool());

    const auto code = VIM::render("`x`", base, styler);
    EXPECT_EQ(code.attribute(K::vornInlineCodeDelimiterWidth, 0).toInt(), 1);
    EXPECT_EQ(code.attribute(K::vornInlineCodePadding, 0), QVariant(false));
    EXPECT_EQ(code.attribute(PlatformKey::backgroundColor, 0).value<QColor>(), styler.inlineCodeFill());

    const auto link = VIM::render("[text](dest)", base, styler);
    EXPECT_EQ(link.string(), "text");
    EXPECT_EQ(link.attribute(K::vornMarkdownLink, 0).toString(), "dest");
    EXPECT_EQ(link.attribute(PlatformKey::link, 0).toUrl(), QUrl("dest"));
    EXPECT_EQ(link.attribute(PlatformKey::underlineStyle, 0).toInt(), 1);
    EXPECT_NE(link.attribute(K::vornMarkdownLinkID, 0),
              VIM::render("[text](dest)", base, styler).attribute(K::vornMarkdownLinkID, 0));

    const auto wiki = VIM::render("[[My Page]]", base, styler);
    EXPECT_EQ(wiki.string(), "My Page");
    EXPECT_EQ(wiki.attribute(K::vornWikiLink, 0).toString(), "My Page");
    EXPECT_EQ(wiki.attribute(K::vornWikiLinkSource, 0).toString(), "My Page");
    EXPECT_EQ(wiki.attribute(PlatformKey::link, 0).toUrl().toString(QUrl::FullyEncoded),
              "vorn://wikilink/My%20Page");
    EXPECT_EQ(VIM::render("[[Page", base, styler).string(), "[[Page");
    const auto escaped = VIM::render("\\[[Page]]", base, styler);
    EXPECT_EQ(escaped.string(), "[[Page]]");
    EXPECT_FALSE(escaped.attribute(K::vornWikiLink, 3).isValid());

    const auto web = VIM::render("see https://example.com/x.", base, styler);
    EXPECT_EQ(web.attribute(PlatformKey::link, 4).toUrl(), QUrl("https://example.com/x"));
    EXPECT_FALSE(web.attribute(PlatformKey::link, web.length() - 1).isValid());
    EXPECT_FALSE(
        VIM::render("`https://example.com`", base, styler).attribute(PlatformKey::link, 0).isValid());
}

TEST(VornInlineMarkdownHiddenSyntax, MarksLinkSyntaxAndHighlights) {
    EXPECT_EQ(VIM::hiddenSyntax("a [b](c) d"), marks(10, {2, 4, 5, 6, 7}));
    EXPECT_EQ(VIM::hiddenSyntax("x ==y== z"), marks(9, {2, 3, 5, 6}));
    EXPECT_EQ(VIM::hiddenSyntax("**b**"), marks(5, {}));
    EXPECT_EQ(VIM::hiddenSyntax("# [a](b)"), marks(8, {2, 4, 5, 6, 7}));
    EXPECT_EQ(VIM::hiddenSyntax("`==a==`"), marks(7, {}));
    EXPECT_EQ(VIM::hiddenSyntax("😀 [b](c)").size(), size_t(QString::fromUtf8("😀 [b](c)").size()));
    EXPECT_EQ(VIM::hiddenSyntax(QString::fromUtf8("漢 [b](c)")), marks(8, {2, 4, 5, 6, 7}));
}

// The parser's byte columns count a NUL as the three bytes of U+FFFD and end no
// line at a carriage return; both map back onto the line's own UTF-16 offsets.
TEST(VornInlineMarkdownScan, NulAndCarriageReturnKeepColumns) {
    struct Case {
        QString line;
        std::initializer_list<qsizetype> hidden;
    };
    const Case cases[] = {
        {QStringLiteral("**a\0**b"), {0, 1, 4, 5}}, {QStringLiteral("`a\0`b"), {0, 3}},
        {QStringLiteral("\0\0*a*"), {2, 4}},        {QStringLiteral("😀\0[a](b)"), {3, 5, 6, 7, 8}},
        {QStringLiteral("*a*\rb"), {0, 2}},         {QStringLiteral("a\r**b**"), {2, 3, 5, 6}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hiddenOf(c.line), marks(c.line.size(), c.hidden)) << c.line.toStdString();
    const LineScan nul = VIM::scanLine(QStringLiteral("a\0b"));
    EXPECT_EQ(nul.utf8, QByteArray("a\xEF\xBF\xBD"
                                   "b"));
    EXPECT_EQ(nul.byteToUnit, (std::vector<qsizetype>{0, 1, 1, 1, 2, 3}));
}

TEST(VornInlineMarkdownScan, LinesWithoutDelimiterCharactersScanAsParsed) {
    // The scan skips the parser on these lines; the parser must find nothing in them.
    const QString rows[] = {
        QStringLiteral("plain words, digits 12 and punctuation!?"),
        QStringLiteral("&amp; &#42; &#x5F; &#96;entities&#96;"),
        QStringLiteral("\\# escaped \\! and a lone \\"),
        QStringLiteral("    indented like code"),
        QStringLiteral("# heading marks"),
        QStringLiteral("1. numbered) 2) items"),
        QStringLiteral("> quoted | piped | cells |"),
        QStringLiteral("--- === +++"),
        QStringLiteral("https://example.com/a-b?c=d#e and www.example.com"),
        QStringLiteral("foo@example.com: mail"),
        QStringLiteral("a\rb\0c"),
        QString::fromUtf8("\U0001F600 \u6F22\u5B57 e\u0301 == marks =="),
        QStringLiteral("==highlight== with \\== escape"),
        QStringLiteral("[[Wiki Page]] and [brackets], [x] [ ] [a] (b) [c]\t(d) [e]: f"),
        QStringLiteral("[ref]: /url \"title\""),
        QStringLiteral("[ref]: /url"),
        QStringLiteral("[^note] and ![image] [x]["),
    };
    for (const QString& line : rows) {
        const LineScan skipped = VIM::scanLine(line);
        LineScan parsed = VIM::detail::prepareScan(line);
        {
            CmarkDocument doc(parsed.utf8);
            VIM::detail::visitDocument(doc.root(), parsed);
        }
        const LineScan reference = VIM::detail::prepareScan(line);
        EXPECT_EQ(parsed.flags, reference.flags) << line.toStdString();
        EXPECT_EQ(parsed.hidden, reference.hidden) << line.toStdString();
        EXPECT_EQ(parsed.codeSpans, reference.codeSpans) << line.toStdString();
        EXPECT_EQ(parsed.linkSpans, reference.linkSpans) << line.toStdString();
        EXPECT_TRUE(parsed.syntaxRanges.empty()) << line.toStdString();
        EXPECT_EQ(skipped.utf8, parsed.utf8) << line.toStdString();
        EXPECT_EQ(skipped.byteToUnit, parsed.byteToUnit) << line.toStdString();
    }
}
