#include "VornCore/Markdown/BlockFinderText.h"
#include "VornCore/Markdown/MarkdownSemantics.h"
#include "VornCore/Markdown/MarkdownSerializer.h"
#include "VornCore/Markdown/MarkdownStyler.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace vorn;
namespace MS = vorn::MarkdownSerializer;
namespace K = vorn::AttributeKey;

namespace {

QString readCorpus(const QString& name) {
    QFile f(QStringLiteral(VORN_TEST_SOURCE_DIR "/markdown-corpus/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(f.readAll());
}

QVariant attr(const StyledText& s, const QString& key, qsizetype at) {
    return s.attribute(key, at);
}

// A text with control and separator characters spelled out, for failure messages.
std::string spelled(const QString& s) {
    std::string out;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            out += "\\n";
        else if (u == u'\r')
            out += "\\r";
        else if (u == u'\t')
            out += "\\t";
        else if (u < 0x20 || u == 0x85 || u == 0x2028 || u == 0x2029)
            out += "\\u{" + QString::number(u, 16).toStdString() + "}";
        else
            out += QString(c).toStdString();
    }
    return out;
}

QString save(const QString& markdown) {
    return MS::serialize(MS::parse(markdown));
}

// The round-trip property: one save reaches a fixed point and keeps the text
// the editor showed. Returns a message when it fails, empty when it holds.
std::string roundTripFault(const QString& markdown) {
    const StyledText first = MS::parse(markdown);
    const QString once = MS::serialize(first);
    const StyledText second = MS::parse(once);
    const QString twice = MS::serialize(second);
    if (twice != once)
        return "save \"" + spelled(once) + "\" saves again as \"" + spelled(twice) + "\"";
    if (second.string() != first.string())
        return "shown text \"" + spelled(first.string()) + "\" becomes \"" + spelled(second.string()) + "\"";
    return {};
}

} // namespace

TEST(MarkdownSerializerRoundTrip, CorpusFilesComeBackByteForByte) {
    const QStringList files =
        QDir(QStringLiteral(VORN_TEST_SOURCE_DIR "/markdown-corpus")).entryList({"*.md"});
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        const QString md = readCorpus(name);
        EXPECT_EQ(MS::serialize(MS::parse(md)).toStdString(), md.toStdString()) << name.toStdString();
    }
}

TEST(MarkdownSerializerRoundTrip, SingleLinesComeBack) {
    const QStringList lines = {
        "",
        "\n",
        "a",
        "a\n",
        "# Title",
        "## Title\n",
        "> quote",
        "- a",
        "- [ ] t",
        "- [x] t",
        "  - nested",
        "1. one",
        "10. ten",
        "**b** and *i*",
        "__b__ and _i_",
        "~~s~~",
        "==h==",
        "`c`",
        "`` a`b ``",
        "[t](d)",
        "[[Page]]",
        "\\*lit\\*",
        "a\\\nb",
        "- a\n  b",
        "text\n\n\n",
        "```\n```",
        "```js\nx\n```\n",
        "---",
        "| a | b |\n| - | - |\n| 1 | 2 |",
        "| a |\n| - |\n\nafter",
        "- a\n- ",
        "- [ ] a\n- [ ] ",
        "a\r\nb\r\n",
        "# h\r\n",
        "***a**",
        "**unclosed",
        "==",
        "[[Page",
        "\\[[Page]]",
        "x ==y== z",
        "<!-- annotation:not-a-uuid:start -->x",
        "a[b](c)d",
        "👍 **😀**",
        "漢字 *斜体*",
        "e\u0301 *e\u0301*",
    };
    for (const QString& md : lines)
        EXPECT_EQ(MS::serialize(MS::parse(md)).toStdString(), md.toStdString()) << md.toStdString();
}

TEST(MarkdownSerializerParse, CodeBlockCarriesFenceRecord) {
    const auto s = MS::parse(QStringLiteral("```json\n{}\n```"));
    EXPECT_EQ(s.string(), "{}\n");
    EXPECT_EQ(attr(s, K::vornBlockType, 0).toString(), "codeBlock");
    EXPECT_EQ(attr(s, K::vornCodeBlockLanguage, 0).toString(), "json");
    const QVariantMap fence = attr(s, K::vornCodeBlockFence, 0).toMap();
    EXPECT_EQ(fence.value("opening").toString(), "```");
    EXPECT_EQ(fence.value("closing").toString(), "```");
    EXPECT_EQ(fence.value("info").toString(), "json");
    EXPECT_EQ(fence.value("openingLineEnding").toString(), "\n");
    const auto empty = MS::parse(QStringLiteral("```\n```"));
    EXPECT_EQ(empty.string(), "\n");
    EXPECT_TRUE(attr(empty, K::vornEmptyCodeBlock, 0).toBool());
}

TEST(MarkdownSerializerParse, ListsCarryPrefixAndDepth) {
    const auto s = MS::parse(QStringLiteral("- a\n  - b"));
    EXPECT_EQ(s.string(), "a\nb");
    EXPECT_EQ(attr(s, K::vornListPrefix, 0).toString(), "- ");
    EXPECT_EQ(attr(s, K::vornListDepth, 0).toInt(), 0);
    EXPECT_EQ(attr(s, K::vornListPrefix, 2).toString(), "  - ");
    EXPECT_EQ(attr(s, K::vornListDepth, 2).toInt(), 1);
    EXPECT_EQ(attr(s, PlatformKey::paragraphStyle, 2).value<ParagraphStyle>().headIndent, 48);
    const auto fin = MS::parse(QStringLiteral("- a\n- "));
    EXPECT_EQ(fin.string(), "a\n");
    const QVariantMap item = attr(fin, K::vornFinalListItem, 1).toMap();
    EXPECT_EQ(item.value(K::vornBlockType).toString(), "bulletList");
    EXPECT_TRUE(item.value(K::vornEmptyListItem).toBool());
}

TEST(MarkdownSerializerParse, TablesAndBreaksStayVerbatimAlsoWithCRLF) {
    for (const QString& nl : {QStringLiteral("\n"), QStringLiteral("\r\n")}) {
        const QString md = "| a | b |" + nl + "| --- | --- |" + nl + "| 1 | 2 |" + nl + nl + "---" + nl + "x";
        const auto s = MS::parse(md);
        EXPECT_TRUE(attr(s, K::vornTable, 0).toBool()) << nl.size();
        const qsizetype dash = s.string().indexOf("---" + nl + "x");
        ASSERT_GE(dash, 0);
        EXPECT_TRUE(attr(s, K::vornThematicBreak, dash).toBool()) << nl.size();
        EXPECT_FALSE(attr(s, K::vornBlockType, 0).isValid());
    }
}

TEST(MarkdownSerializerParse, AnnotationsLayIdentifiersOverTheirWords) {
    const QString id = "6F9619FF-8B86-D011-B42D-00CF4FC964FF";
    const QString md = "a <!-- annotation:" + id + ":start -->word<!-- annotation:" + id + ":end --> b";
    const auto s = MS::parse(md);
    EXPECT_EQ(s.string(), "a word b");
    EXPECT_EQ(attr(s, K::vornAnnotationID, 2).toUuid(), QUuid::fromString(id));
    EXPECT_FALSE(attr(s, K::vornAnnotationID, 1).isValid());
    EXPECT_FALSE(attr(s, K::vornAnnotationID, 6).isValid());
    EXPECT_EQ(MS::serialize(s), md);
}

TEST(MarkdownSerializerParse, TablesAndBreaksInsideAnnotationsAndCodeStayTheirText) {
    const QString id = "6F9619FF-8B86-D011-B42D-00CF4FC964FF";
    const QString open = "<!-- annotation:" + id + ":start -->\n",
                  close = "\n<!-- annotation:" + id + ":end -->";
    const QString table = "| a | b |\n| --- | --- |";
    struct Row {
        QString markdown;
        QString probe;       // text whose first character is checked
        bool table, divider; // what that character should carry
    };
    const Row rows[] = {
        {open + table + close + "\n\n| c | d |\n| --- | --- |", "| a", false, false},
        {open + table + close + "\n\n| c | d |\n| --- | --- |", "| c", true, false},
        {"```\n" + table + "\n---\n```\n\n***\n", "| a", false, false},
        {"```\n" + table + "\n---\n```\n\n***\n", "***", false, true},
        {open + "x\n\n---\n\ny" + close + "\n\n___", "---", false, false},
        {open + "x\n\n---\n\ny" + close + "\n\n___", "___", false, true},
        {table + "\n\n" + open + "x" + close + "\n\n" + table, "| a", true, false},
    };
    for (const Row& row : rows) {
        // The block walk itself, which sees the annotation blocks.
        const auto s = MS::parse(row.markdown, MS::Visitor());
        const qsizetype at = row.probe == "| a" && row.table ? s.string().lastIndexOf(row.probe)
                                                             : s.string().indexOf(row.probe);
        ASSERT_GE(at, 0) << row.markdown.toStdString();
        EXPECT_EQ(attr(s, K::vornTable, at).toBool(), row.table) << row.markdown.toStdString();
        EXPECT_EQ(attr(s, K::vornThematicBreak, at).toBool(), row.divider) << row.markdown.toStdString();
    }
}

// The finders parse only the stretches that can hold a top-level table or
// break; they must find what a parse of the whole text finds.
TEST(MarkdownSerializerParse, FindersOverCandidateStretchesMatchTheWholeTextParse) {
    const QString table = "| a | b |\n| --- | --- |\n| 1 | 2 |";
    const QString fixed[] = {
        table,
        "x\n\n" + table + "\n\n---\n\ny",
        "---\n\n" + table,
        "- item\n\n  " + table + "\n\n" + table,
        "- item\n\n" + table + "\n- next\n\n***",
        "> quote\n> " + table + "\n\n" + table,
        "> quote\n\n" + table,
        "```\n" + table + "\n\n---\n```\n\n" + table + "\n\n---",
        "~~~~\n```\n\n---\n~~~\n\n" + table + "\n~~~~\n\n" + table,
        "```js `x`\n\n---\n\n" + table,
        "``` `x`\n\n```\n\n---\n\n```\n\n***",
        "x\n\n\xEF\xBB\xBF---\n---",
        "<textarea>\n</textarea>\n\n```\n\n---\n```",
        "<!doctype\n>\n\n```\n\n---\n```",
        "  ```\n\n---\n\n```\n\n" + table,
        "- a\n\n   ```\n\n---\n\n" + table + "\n\n   ```\n\n---",
        "- a\n\n   ```\n\n```\n\n---\n\n" + table,
        "- a\n\n   <!--\n\n```\n\n-->\n\n---",
        "- a\n\n\tb\n| a |\n| - |\n\n- c\n\n b\n| a |\n| - |",
        "```\nunclosed\n\n" + table + "\n\n---",
        "<div>\n```\n\nfoo\n```\n\n" + table + "\n\n---",
        "<!-- open\n\n" + table + "\n\n---\n-->\n\n" + table,
        "<!-- closed -->\n\n" + table,
        "<script>\n\n---\n\n</script>\n\n***\n\n" + table,
        "<textarea>\n\n---\n\n</textarea>\n\n***",
        "<?php\n\n---\n?>\n\n***",
        "<!DOCTYPE\n\n---\n>\n\n***",
        "<!doctype\n\n---\n>\n\n***",
        "<![CDATA[\n\n---\n]]>\n\n***",
        "<span>\n```\n\n---\n```\n\n" + table,
        "para\n<span>\n```\n\n---\n```\n\n***",
        "    code\n\n---\n\n    " + table + "\n\n" + table,
        "para\n---\n\n" + table + "\n---",
        table + "\n```\ncode\n\n---\n```\n\n***",
        table + "\n\n| 3 | 4 |\n\n---",
        table + "\n   \n| 3 | 4 |",
        "\xEF\xBB\xBF" + table + "\n\n\xEF\xBB\xBF---\n\n---",
        "x\n\n\t" + table + "\n\n \n---",
        "[ref]: /url\n\n" + table + "\n\n[ref]\n\n---",
        QString(table).replace("\n", "\r\n") + "\r\n\r\n---\r\n\r\n```\r\n\r\n---\r\n```\r\n\r\n***\r\n",
        "a\r\n\r\n```\r\n\r\n" + table + "\r\n```\r\n\r\n" + table,
        "```\r\n\r\n---\r\n```\r\r\n\r\n***",
        "---",
        "\n\n---\n\n",
    };
    auto check = [](const QString& md) {
        EXPECT_EQ(MS::tableRanges(md), MS::detail::tableRangesParsingWholeText(md)) << spelled(md);
        EXPECT_EQ(MS::thematicBreakRanges(md), MS::detail::thematicBreakRangesParsingWholeText(md))
            << spelled(md);
    };
    for (const QString& md : fixed)
        check(md);

    // Random notes from lines that open, close, continue or break the blocks above.
    const char* vocabulary[] = {
        "",           " ",           "\t",
        "para text",  "  indented",  "    code",
        "\tcode",     "| a | b |",   "| --- | --- |",
        "| 1 | 2 |",  "a | b",       "--- | ---",
        "|---|",      "| :-: |",     "|",
        "---",        "***",         "___",
        "- - -",      " ---",        "   ***",
        "====",       "- item",      "  - nested",
        "   more",    "1. one",      "> quote",
        "> | a |",    "> | - |",     ">",
        "> ```",      "```",         "```js",
        "````",       "~~~",         "~~~~",
        "  ```",      "   ~~~",      "``` `x`",
        "    ```",    "<div>",       "</div>",
        "<!-- c",     "-->",         "<!-- c -->",
        "<?php",      "?>",          "<!DOCTYPE html>",
        "<!doc",      ">",           "<![CDATA[",
        "]]>",        "<script>",    "</script>",
        "<pre",       "</pre>",      "<style>",
        "<textarea>", "</textarea>", "<span>",
        "- ```",      "- <div>",     "\xEF\xBB\xBF---",
        "x\xC2\xA0",  "-",           "+ item",
        "2) two",     "[ref]: /url", "# heading",
    };
    const int words = int(std::size(vocabulary));
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    for (int n = 0; n < 3000; ++n) {
        const int lines = 1 + int(random.bounded(24));
        const bool crlf = random.bounded(4) == 0;
        QString md;
        for (int k = 0; k < lines; ++k) {
            if (k > 0)
                md += crlf && random.bounded(8) != 0 ? "\r\n" : "\n";
            md += QString::fromUtf8(vocabulary[random.bounded(words)]);
        }
        check(md);
        if (::testing::Test::HasFailure())
            break;
    }

    // The stretches are what the parser reads: a note of many blocks hands over only a few lines.
    QString note;
    for (int k = 0; k < 20; ++k)
        note += "# Title\n\nText *with* style.\n\n- item\n  - nested\n\n```\ncode\n```\n\n" + table +
                "\n\n---\n\n";
    const MS::detail::TextLines lines(note);
    const MS::detail::BlockFinderText stretches(note, lines);
    EXPECT_LT(stretches.text().size(), note.size() / 2);
    EXPECT_EQ(MS::tableRanges(note).size(), 20);
    EXPECT_EQ(MS::thematicBreakRanges(note).size(), 20);
}

TEST(MarkdownSerializerSerialize, BlockCases) {
    struct Case {
        QString text;
        AttributeDictionary attrs;
        QString expected;
    };
    const Case cases[] = {
        {"Title", {{K::vornBlockType, "heading2"}}, "## Title"},
        {"Title", {{K::vornBlockType, "heading9"}}, "Title"},
        {"x", {{K::vornBlockType, "orderedList"}, {K::vornListPrefix, "  3. "}}, "  3. x"},
        {"x", {{K::vornBlockType, "orderedList"}}, "1. x"},
        {"x", {{K::vornBlockType, "taskListChecked"}, {K::vornListPrefix, "  - [ ] "}}, "  - [x] x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MS::serialize(StyledText(c.text, c.attrs)), c.expected) << c.expected.toStdString();

    StyledText soft("a", {});
    soft.append("\n", {{K::vornSoftBreak, true}});
    soft.append("b", {});
    EXPECT_EQ(MS::serialize(soft), "a\\\nb");

    StyledText bullet("a", {{K::vornBlockType, "bulletList"}, {K::vornListPrefix, "- "}});
    bullet.append("\n", {{K::vornSoftBreak, true}});
    bullet.append("- c", {{K::vornBlockType, "bulletList"}, {K::vornListPrefix, "- "}});
    EXPECT_EQ(MS::serialize(bullet), "- a\n  \\- c");
}

TEST(MarkdownSerializerSerialize, FencedCodeBlockChoosesALongerFence) {
    EXPECT_EQ(MS::fencedCodeBlock("print(1)\n", "text", std::nullopt), "```text\nprint(1)\n```");
    EXPECT_EQ(MS::fencedCodeBlock("```\n", "", std::nullopt), "````\n```\n````");
    EXPECT_EQ(MS::fencedCodeBlock("x", "", QMap<QString, QString>{{"opening", "~~~"}}), "~~~\nx\n~~~");
    EXPECT_EQ(MS::fencedCodeBlock("x", "", QMap<QString, QString>{{"openingLineEnding", "\r\n"}}),
              "```\r\nx\r\n```");
}

TEST(MarkdownSerializerSerialize, InlineRunsAndAnnotationMarkers) {
    const QUuid x = QUuid::createUuid(), y = QUuid::createUuid(), z = QUuid::createUuid();
    const QString xs = x.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(MS::annotationMarkers({}, {x}, {}), "<!-- annotation:" + xs + ":start -->");
    EXPECT_EQ(MS::annotationMarkers({x}, {}, {x}), "\n<!-- annotation:" + xs + ":end -->");
    const QString m = MS::annotationMarkers({x, y}, {x, z}, {});
    EXPECT_TRUE(m.startsWith("<!-- annotation:" + y.toString(QUuid::WithoutBraces).toUpper() + ":end -->"));
    EXPECT_TRUE(m.endsWith(z.toString(QUuid::WithoutBraces).toUpper() + ":start -->"));

    StyledText code("a`b", {{K::vornInlineCode, true}});
    EXPECT_EQ(MS::serialize(code), "``a`b``");
    StyledText lit("*", {{K::vornLiteralMarker, true}});
    EXPECT_EQ(MS::serialize(lit), "\\*");
    StyledText wiki("[[", {});
    wiki.append("Page", {{K::vornWikiLink, "Page"}});
    wiki.append("]] x", {});
    EXPECT_EQ(MS::serialize(wiki), "[[Page]] x");
    StyledText plural("Pages", {{K::vornWikiLink, "Page"}});
    EXPECT_EQ(MS::serialize(plural), "[[Page]]s");
}

TEST(MarkdownSerializerSerialize, RenderInlineRunsNestsAndMovesWhiteSpace) {
    using MS::InlineRun;
    using MS::InlineStyle;
    const MS::InlineStyleMap bold{{InlineStyle::bold, "**"}}, italic{{InlineStyle::italic, "*"}},
        both{{InlineStyle::bold, "**"}, {InlineStyle::italic, "*"}};
    EXPECT_EQ(MS::renderInlineRuns({{"a ", bold, {}}, {"b", {}, {}}}, std::nullopt), "**a** b");
    EXPECT_EQ(MS::renderInlineRuns({{"a", bold, {}}, {"b", both, {}}, {"c", italic, {}}}, std::nullopt),
              "**a*b****c*");
    EXPECT_EQ(MS::renderInlineRuns({{"x", both, {}}}, std::nullopt), "***x***");
    EXPECT_EQ(MS::renderInlineRuns({{"i", {{InlineStyle::italic, "_"}}, {}}}, QStringLiteral("a")), "*i*");
    EXPECT_EQ(MS::renderInlineRuns({{"i", {{InlineStyle::italic, "_"}}, {}}}, QStringLiteral(" ")), "_i_");
    EXPECT_EQ(MS::renderInlineRuns({{"a", {{InlineStyle::bold, "__"}}, {}}, {"b", bold, {}}}, std::nullopt),
              "**ab**");
    const QUuid l1 = QUuid::createUuid(), l2 = QUuid::createUuid();
    const MS::InlineStyleMap link{{InlineStyle::link, "d"}};
    EXPECT_EQ(MS::renderInlineRuns({{"a", link, l1}, {"b", link, l2}}, std::nullopt), "[a](d)[b](d)");
    EXPECT_EQ(MS::renderInlineRuns({{"a", link, l1}, {"b", link, l1}}, std::nullopt), "[ab](d)");
    EXPECT_EQ(MS::renderInlineRuns({}, std::nullopt), "");
    // A strikethrough opener that could close a "~~" left open before it takes one tilde.
    const MS::InlineStyleMap strike{{InlineStyle::strike, "~~"}};
    EXPECT_EQ(MS::renderInlineRuns({{"\\]", strike, {}}}, QStringLiteral("["), {{2, false}}), "~\\]~");
    EXPECT_EQ(MS::renderInlineRuns({{"\\]", strike, {}}}, QStringLiteral("["), {{2, false}, {1, false}}),
              "~~\\]~~");
    EXPECT_EQ(MS::renderInlineRuns({{"\\]", strike, {}}}, QStringLiteral(" "), {{2, false}}), "~~\\]~~");
    EXPECT_EQ(MS::renderInlineRuns({{"x", strike, {}}}, QStringLiteral("["), {{2, false}}), "~~x~~");
}

// Tilde runs of text written as it stands pair as the parser pairs them.
TEST(MarkdownSerializerSerialize, TildeRunsLeftOpenInVerbatimText) {
    auto open = [](const QString& text) {
        std::vector<MS::OpenTildeRun> runs;
        MS::noteTildeRuns(text, std::nullopt, runs);
        std::vector<int> lengths;
        for (const MS::OpenTildeRun& r : runs)
            lengths.push_back(r.length);
        return lengths;
    };
    EXPECT_EQ(open("[[***~~1]]"), std::vector<int>{2});
    EXPECT_EQ(open("[[~~a~~]]"), std::vector<int>{});
    EXPECT_EQ(open("[[a~b~~c]]"), (std::vector<int>{1, 2}));
    EXPECT_EQ(open("[[a\\~~b]]"), std::vector<int>{1});
    EXPECT_EQ(open("[[a~~~b]]"), std::vector<int>{});
    EXPECT_EQ(open("[[a ~~ b]]"), std::vector<int>{});
}

// Any text, invalid UTF-16 and unclosed markers included, parses and serializes without a crash.
TEST(MarkdownSerializerFuzz, MutatedInputNeverCrashes) {
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    const QString base =
        readCorpus("headings-lists.md") + readCorpus("code-tables.md") + readCorpus("unicode.md");
    const QString alphabet =
        QStringLiteral("*_~`=[]()<>!#-+|\\ \n\r\tx1.😀") + QChar(0xD800) + QChar(0xDC00) + QChar(0x301);
    for (int iter = 0; iter < 60; ++iter) {
        QString s = base.mid(rng.bounded(int(base.size())), 40 + rng.bounded(200));
        for (int k = 0; k < 12; ++k) {
            const int at = s.isEmpty() ? 0 : rng.bounded(int(s.size()));
            if (rng.bounded(2) && !s.isEmpty())
                s.remove(at, 1 + rng.bounded(3));
            else
                s.insert(at, alphabet.at(rng.bounded(int(alphabet.size()))));
        }
        const StyledText styled = MS::parse(s);
        const QString back = MS::serialize(styled);
        (void)MS::serialize(MS::parse(back));
        SUCCEED();
        if (HasFailure()) {
            ADD_FAILURE() << "seed " << seed;
            break;
        }
    }
}

// Only a line feed ends a Markdown line. A carriage return (alone or before a
// line feed), U+0085, U+2028 and U+2029 are characters of their line on both
// sides, so a block prefix is written once per line feed and not again after them.
TEST(MarkdownSerializerRoundTrip, OnlyLineFeedsEndLines) {
    const QString separators[] = {QStringLiteral("\r"), QString(QChar(0x85)), QString(QChar(0x2028)),
                                  QString(QChar(0x2029))};
    const QString prefixes[] = {"# ", "- ", "> ", "1. ", "- [ ] ", ""};
    for (const QString& sep : separators) {
        for (const QString& prefix : prefixes) {
            for (const QString& md :
                 {prefix + "h" + sep + "x", prefix + "h" + sep, prefix + "a" + sep + "\nb",
                  prefix + "**a" + sep + "b**", "a\n" + prefix + sep + "x"}) {
                const StyledText styled = MS::parse(md);
                EXPECT_EQ(spelled(MS::serialize(styled)), spelled(md));
                EXPECT_EQ(styled.string().count(u'\n'), md.count(u'\n')) << spelled(md);
            }
        }
    }
    // The heading holds the whole line, carriage return included.
    const StyledText heading = MS::parse(QStringLiteral("# h\rx"));
    EXPECT_EQ(spelled(heading.string()), spelled("h\rx"));
    EXPECT_EQ(attr(heading, K::vornBlockType, 2).toString(), "heading1");
    EXPECT_EQ(spelled(MS::serialize(StyledText("h\rx", {{K::vornBlockType, "heading1"}}))),
              spelled("# h\rx"));
    // A carriage return before a line feed stays text of its line as before.
    EXPECT_EQ(spelled(save("# h\r\n- a\r\n> q\r\n")), spelled("# h\r\n- a\r\n> q\r\n"));
}

// The parser sees a NUL as U+FFFD (three bytes); ranges after it still land on the right characters.
TEST(MarkdownSerializerRoundTrip, NulKeepsInlineRanges) {
    const QString inputs[] = {
        QStringLiteral("**a\0**b"), QStringLiteral("`a\0`b"),    QStringLiteral("*\0*x"),
        QStringLiteral("~~a\0~~b"), QStringLiteral("[a\0](d)x"), QStringLiteral("\0\0 **b** c"),
        QStringLiteral("# \0*i*"),  QStringLiteral("- \0`c`"),   QStringLiteral("😀\0**漢**x"),
    };
    for (const QString& md : inputs)
        EXPECT_EQ(spelled(save(md)), spelled(md));
    const StyledText bold = MS::parse(QStringLiteral("**a\0**b"));
    EXPECT_EQ(spelled(bold.string()), spelled(QStringLiteral("a\0b")));
    EXPECT_TRUE(attr(bold, K::vornInlineBold, 1).toBool());
    EXPECT_FALSE(attr(bold, K::vornInlineBold, 2).isValid());
    const StyledText code = MS::parse(QStringLiteral("`a\0`b"));
    EXPECT_EQ(spelled(code.string()), spelled(QStringLiteral("a\0b")));
    EXPECT_TRUE(attr(code, K::vornInlineCode, 1).toBool());
    EXPECT_FALSE(attr(code, K::vornInlineCode, 2).isValid());
}

// A line the parser cannot read as a row ends the table by itself; only a line
// that would join the table as a row gets a blank line before it.
TEST(MarkdownSerializerRoundTrip, BlankLineAfterTableOnlyWhereTheNextLineWouldJoinIt) {
    const QString table = "| a |\n| - |\n";
    for (const char* next : {"|", " | ", "|\t", "   |", "|\r", " ", "\t|", "    x"}) {
        const QString md = table + QString::fromUtf8(next) + "\nx";
        EXPECT_EQ(spelled(save(md)), spelled(md));
    }
    EXPECT_EQ(spelled(save("| a |\r\n| - |\r\n|\r\nx")), spelled("| a |\r\n| - |\r\n|\r\nx"));

    StyledText styled("| a |\n| - |", {{K::vornTable, true}});
    styled.append("\n", {});
    StyledText joins = styled, ends = styled, bold = styled;
    joins.append("x", {});
    EXPECT_EQ(MS::serialize(joins), table + "\nx");
    ends.append("|", {});
    EXPECT_EQ(MS::serialize(ends), table + "|");
    bold.append("|", {{K::vornInlineBold, true}});
    EXPECT_EQ(MS::serialize(bold), table + "\n**|**");
}

// The parser reports an emphasis over the whole delimiter runs; the part of a
// run left over as text ("***" closing "*") stays text and is not hidden.
TEST(MarkdownSerializerRoundTrip, LeftoverDelimitersStayText) {
    for (const QString md : {"*a***b", "**a***", "*a** b", "x*a***b*", "_a___b"})
        EXPECT_EQ(save(md), md);
    const StyledText s = MS::parse(QStringLiteral("*a***b"));
    EXPECT_EQ(s.string(), "a**b");
    EXPECT_TRUE(attr(s, K::vornInlineItalic, 0).toBool());
    EXPECT_FALSE(attr(s, K::vornInlineItalic, 1).isValid());
}

// Delimiters beside U+0085, U+2028 and U+2029 and backtick runs that open no
// code span: the shown text and the styles survive a save.
TEST(MarkdownSerializerRoundTrip, DelimitersBesideSeparatorsAndLoneBackticks) {
    const QString exact[] = {
        "**-" + QString(QChar(0x2029)) + "**",
        "*" + QString(QChar(0x2028)) + "#*",
        "_" + QString(QChar(0x85)) + "]_",
        "*a" + QString(QChar(0x2028)) + "b*",
        "*`x*",
        "~~x`~~",
        "|***`*",
        "\\``é`=",
        "*``**",
    };
    for (const QString& md : exact) {
        EXPECT_EQ(spelled(save(md)), spelled(md));
        EXPECT_EQ(roundTripFault(md), "") << spelled(md);
    }
    const StyledText italic = MS::parse("*a" + QString(QChar(0x2028)) + "b*");
    EXPECT_TRUE(attr(italic, K::vornInlineItalic, 1).toBool());
    const StyledText tick = MS::parse(QStringLiteral("*`x*"));
    EXPECT_EQ(tick.string(), "`x");
    EXPECT_TRUE(attr(tick, K::vornInlineItalic, 0).toBool());
    EXPECT_EQ(MS::parse(QStringLiteral("\\``é`=")).string(), "`é=");
}

// Text that starts like a list item ("- x", "10. ") on the line after a
// break inside an item: an indent alone would open a nested item there, so
// the break keeps its backslash and the line stays the item's text. Other
// continuations still go on by indent alone.
TEST(MarkdownSerializerRoundTrip, ABreakBeforeTextLikeAnItemKeepsItsBackslash) {
    EXPECT_EQ(save("- a\\\n- b"), "- a\\\n  - b");
    EXPECT_EQ(MS::parse("- a\\\n- b").string(), "a\n- b");
    EXPECT_EQ(save("- a\\\n  # b"), "- a\n  # b");
    for (const QString md :
         {"- [x] é \\\n-     |", "10. ## \\\n 10. \nx", "1. a\\\n2. b", "- a\\\n\\- b", "- a\\\\\\\n- b"})
        EXPECT_EQ(roundTripFault(md), "") << spelled(md);
}

// An empty line inside a list item (after a hard break) keeps the item's indent,
// and a backslash that ends an item's line before its continuation stays text.
TEST(MarkdownSerializerRoundTrip, EmptyLineInsideAListItemStaysInIt) {
    EXPECT_EQ(save("- a\\\\\n  b"), "- a\\\\\n  b");
    EXPECT_EQ(MS::parse("- a\\\\\n  b").string(), "a\\\nb");
    for (const QString md : {"1. |\\\n\n    ", "- a\\\n\n  b", "- a\n  b\\\n\n  c", "1. \\\\\n\n"})
        EXPECT_EQ(roundTripFault(md), "") << spelled(md);
    EXPECT_EQ(spelled(save("- a\\\n\n  b")), spelled("- a\n  \n  b"));
    const StyledText item = MS::parse(QStringLiteral("- a\\\n\n  b"));
    EXPECT_EQ(item.string(), "a\n\nb");
    EXPECT_EQ(attr(item, K::vornBlockType, 3).toString(), "bulletList");
}

// Random texts of block prefixes, tables, breaks, fences, whole inline spans
// (some holding a NUL, a CR or U+2028), lone markers, line ends of every kind
// and multibyte characters: save(parse(x)) is a fixed point after one save and keeps the
// shown text. Replay a failure with --gtest_random_seed=<seed>.
TEST(MarkdownSerializerFuzz, RoundTripIsStableAfterOneSave) {
    const unsigned seed = unsigned(::testing::UnitTest::GetInstance()->random_seed());
    QRandomGenerator rng(seed);
    const QString nul(QChar(0)), nel(QChar(0x85)), lineSeparator(QChar(0x2028)),
        paragraphSeparator(QChar(0x2029));
    const QStringList pieces = {
        "# ",
        "## ",
        "###### ",
        "- ",
        "* ",
        "1. ",
        "10. ",
        "- [ ] ",
        "- [x] ",
        "> ",
        "  ",
        "    ",
        "| a | b |\n| - | - |\n",
        "| 1 | 2 |",
        "|",
        " | ",
        "\n---\n",
        "\n***\n",
        "```\n",
        "```js\n",
        "~~~\n",
        "\\",
        " **b** ",
        " *i* ",
        " __b__ ",
        " _i_ ",
        " ~~s~~ ",
        " ==h== ",
        " `c` ",
        " [t](d) ",
        " [[Page]] ",
        " **a" + nul + "b** ",
        " `a" + nul + "` ",
        " *a" + lineSeparator + "b* ",
        " **a\rb** ",
        "x",
        "word",
        "1",
        " ",
        "\t",
        "\n",
        "\n",
        "\n\n",
        "\r\n",
        "\r",
        nul,
        nel,
        lineSeparator,
        paragraphSeparator,
        "é",
        "e\u0301",
        "漢字",
        "😀",
        "http://a.b/c",
        "*",
        "_",
        "~",
        "`",
        "[[",
        "]]",
        "[",
        "]",
        "\\",
        "<",
        "=",
        "(",
        "#",
        "-",
    };
    for (int round = 0; round < 300; ++round) {
        QString md;
        const int count = 1 + rng.bounded(24);
        for (int k = 0; k < count; ++k)
            md += pieces.at(rng.bounded(int(pieces.size())));
        const std::string fault = roundTripFault(md);
        ASSERT_EQ(fault, "") << "seed " << seed << " round " << round << " input \"" << spelled(md) << "\"";
    }
}

// Lone markers as text beside delimiters the writer places anew, and brackets
// beside a wiki link: the first save keeps the shown text and saves again unchanged.
TEST(MarkdownSerializerRoundTrip, TextMarkersBesideRewrittenDelimitersStayText) {
    const QString inputs[] = {
        "[[c]]]",
        "[[c]]]]",
        "]][[a]]",
        "[[c]] ]]",
        "_*__",
        "____*___",
        "=___<_*",
        "(***(*-*",
        "*[[***]]*",
        "[_\u0301_",
        "#***1*i*0",
        "`a``b`",
        "``a`b``c`",
        "`` ` ``a`",
        "a``*`*``*",
        "\\_\\_**x**\\_",
        // Wiki brackets around a code span's fence, a link or one side of an emphasis.
        "[[` [[Page]]`  > `",
        "[[1` ]]a\\` ",
        "[[e\u0301-`]]`  ==h==",
        "-[[a ~~s~~ # [t](d) ]]\\]",
        "`- [[ [t](d) **ab** ]]]",
        "[[*]]~*",
        " [[Page]]   漢字[[*]]~*|(",
        // A combining mark after a delimiter run joins it to the content.
        "a**\u0301**",
        "x~~\u0301~~",
        "**\u0301-a=`**[[#~_[[",
        // Emphasis or strikethrough crossing a highlight: each closer stays right-flanking.
        "(~~#x:y==a~~==a",
        "**a==b**==c",
        "==a~~b==~~c",
        // A style running over a wiki link before a combining mark, and a tilde run
        // in a link's source beside a strikethrough of one tilde.
        "]~~=x:y1[[#x:y]]\u0301[\u00e9~~",
        "**a[[b]]\u0301c**",
        "_a[[b]]\u0301c_",
        "~~==a[[b]]\u0301c==~~",
        "[[***~~1]][~]](\\]]~",
        "[[a~~1]] ~b~ [~\\]~",
        "[[~~a~~]][~~\\]~~",
        "[[a~1]][~~\\]~~",
    };
    for (const QString& md : inputs)
        EXPECT_EQ(roundTripFault(md), "") << spelled(md);
    // Only what would pair is escaped; the brackets stay as they were written.
    EXPECT_EQ(save("[[c]]]"), "[[c]]]");
    EXPECT_EQ(MS::parse(QStringLiteral("[[c]]]")).string(), "c]");
    EXPECT_EQ(save("_*__"), "_\\*_\\_");
    // The strikethrough stays open over the link; after a "~~" left open in a
    // link's source it keeps one tilde.
    EXPECT_EQ(save("]~~=x:y1[[#x:y]]\u0301[\u00e9~~"), "]~~=x:y1[[#x:y]]\u0301[\u00e9~~");
    EXPECT_EQ(save("[[***~~1]][~]](\\]]~"), "[[***~~1]]\\[~\\]\\](\\]\\]~");
    const StyledText kept = MS::parse(QStringLiteral("~~a[[b]]\u0301c~~"));
    EXPECT_EQ(kept.string(), "ab\u0301c");
    EXPECT_TRUE(attr(kept, K::vornInlineStrike, 2).toBool());
    EXPECT_EQ(attr(kept, K::vornWikiLink, 1).toString(), "b");
    // An escaped underscore is text, not a run left over beside the bold.
    const StyledText bold = MS::parse(QStringLiteral("\\_\\_**x**\\_"));
    EXPECT_EQ(bold.string(), "__x_");
    EXPECT_TRUE(attr(bold, K::vornInlineBold, 2).toBool());
}
