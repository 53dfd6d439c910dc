#include "VornCore/Markdown/BlockDocument.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace vorn;

namespace {

struct Expected {
    BlockKind kind;
    LineRange lines;
    int depth = 0;
};

void expectBlocks(const QString& raw, const QList<Expected>& expected) {
    const BlockDocument doc = BlockDocument::parse(raw);
    ASSERT_EQ(doc.blocks.size(), expected.size()) << raw.toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(doc.blocks[i].kind, expected[i].kind) << raw.toStdString() << " block " << i;
        EXPECT_EQ(doc.blocks[i].lineRange, expected[i].lines) << raw.toStdString() << " block " << i;
        EXPECT_EQ(doc.blocks[i].listDepth, expected[i].depth) << raw.toStdString() << " block " << i;
    }
}

} // namespace

TEST(BlockDocument, EmptyAndFrontMatterOnly) {
    EXPECT_TRUE(BlockDocument::parse("").blocks.isEmpty());
    EXPECT_TRUE(BlockDocument::parse("---\nvorn-id: x\n---").blocks.isEmpty());
    expectBlocks("---\ntitle\n---\n# H", {{BlockKind::heading(1), {3, 4}}});
    // No closing line: no front matter.
    expectBlocks("---\ntext", {{BlockKind::thematicBreak(), {0, 1}}, {BlockKind::paragraph(), {1, 2}}});
}

TEST(BlockDocument, Headings) {
    expectBlocks("Title\n===", {{BlockKind::heading(1), {0, 2}}});
    expectBlocks("Title\n---", {{BlockKind::heading(2), {0, 2}}});
    expectBlocks("one\ntwo\n---", {{BlockKind::heading(2), {0, 3}}});
    expectBlocks("### Three", {{BlockKind::heading(3), {0, 1}}});
    expectBlocks("##", {{BlockKind::heading(1), {0, 1}}});
    expectBlocks("  ## x\n", {{BlockKind::heading(1), {0, 1}}});
}

TEST(BlockDocument, TrimsBlankLinesAndKeepsRanges) {
    const QString raw = "para\n\n\n# H\n";
    const BlockDocument doc = BlockDocument::parse(raw);
    ASSERT_EQ(doc.blocks.size(), 2);
    EXPECT_EQ(doc.blocks[0].lineRange, (LineRange{0, 1}));
    EXPECT_EQ(doc.blocks[0].rawRange, (TextRange{0, 4}));
    EXPECT_EQ(doc.blocks[1].lineRange, (LineRange{3, 4}));
    EXPECT_EQ(raw.mid(doc.blocks[1].rawRange.location, doc.blocks[1].rawRange.length), "# H");
    EXPECT_EQ(
        doc.visibleWriterText.mid(doc.blocks[1].visibleRange.location, doc.blocks[1].visibleRange.length),
        "H");
}

TEST(BlockDocument, CodeBlocks) {
    expectBlocks("   ``` swift  ui\ncode\n```", {{BlockKind::codeBlock("swift  ui", true), {0, 3}}});
    expectBlocks("~~~\nx\n~~~", {{BlockKind::codeBlock(std::nullopt, true), {0, 3}}});
    expectBlocks("    indented", {{BlockKind::codeBlock(std::nullopt, false), {0, 1}}});
}

TEST(BlockDocument, ListItems) {
    expectBlocks("- a\n  - b\n    - c", {{BlockKind::bulletListItem(), {0, 1}, 0},
                                         {BlockKind::bulletListItem(), {1, 2}, 1},
                                         {BlockKind::bulletListItem(), {2, 3}, 2}});
    expectBlocks("- [x] done\n- [ ] open\n- [X] upper", {{BlockKind::taskListItem(true), {0, 1}},
                                                         {BlockKind::taskListItem(false), {1, 2}},
                                                         {BlockKind::bulletListItem(), {2, 3}}});
    expectBlocks("1. one\n2. two",
                 {{BlockKind::orderedListItem(), {0, 1}}, {BlockKind::orderedListItem(), {1, 2}}});
    expectBlocks("- - inner", {{BlockKind::bulletListItem(), {0, 1}, 1}});
    expectBlocks("> - quoted\n> - list", {{BlockKind::blockquote(), {0, 2}}});
    expectBlocks("- item\n\n  continued\n\n      code\n- next",
                 {{BlockKind::bulletListItem(), {0, 5}}, {BlockKind::bulletListItem(), {5, 6}}});
}

TEST(BlockDocument, TablesHtmlAndOtherLines) {
    expectBlocks("[ref]: /url\n\n| a | b |\n| - | - |\n\n<div>\nx\n</div>",
                 {{BlockKind::table(), {2, 4}}, {BlockKind::htmlBlock(), {5, 8}}});
}

TEST(BlockDocument, CarriageReturnsStayInLines) {
    const QString raw = "a\r\n\r\n# H\r\n";
    const BlockDocument doc = BlockDocument::parse(raw);
    ASSERT_EQ(doc.blocks.size(), 2);
    // A line of only a carriage return is not blank: it stays in the paragraph.
    EXPECT_EQ(doc.blocks[0].lineRange, (LineRange{0, 2}));
    EXPECT_EQ(doc.blocks[0].rawRange, (TextRange{0, 4}));
    EXPECT_EQ(doc.blocks[1].rawRange, (TextRange{5, 4}));
    // A lone carriage return ends no line: the parser's lines are the split lines.
    expectBlocks("a\rb\r\r# c\r- d", {{BlockKind::paragraph(), {0, 1}}});
    expectBlocks("a\r\n# b\r- c\n- d", {{BlockKind::paragraph(), {0, 1}},
                                        {BlockKind::heading(1), {1, 2}},
                                        {BlockKind::bulletListItem(), {2, 3}}});
}

TEST(BlockDocument, LineTests) {
    EXPECT_TRUE(BlockDocument::isBlank("\t "));
    EXPECT_FALSE(BlockDocument::isBlank("\r"));
    EXPECT_TRUE(BlockDocument::isSetextUnderline(" === "));
    EXPECT_TRUE(BlockDocument::isSetextUnderline("-"));
    EXPECT_FALSE(BlockDocument::isSetextUnderline("=-"));
    EXPECT_FALSE(BlockDocument::isSetextUnderline(""));
}

TEST(BlockDocument, UsesGivenWriterText) {
    const BlockDocument doc = BlockDocument::parse("**a**", QStringLiteral("zzz"));
    EXPECT_EQ(doc.visibleWriterText, "zzz");
}

// Any text parses; blocks stay ordered, disjoint and inside the text.
TEST(BlockDocument, ArbitraryTextKeepsInvariants) {
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    const QStringList pieces{
        "- ", "1. ", "# ", "> ",    "```", "|a|b|\n|-|-|",         "\n", "\r\n",    "\r",   "  ", "\t",
        "x",  "**",  "==", "[[w]]", "---", QString(QChar(0xD800)), "😀",  "e\u0301", "<div>"};
    for (int round = 0; round < 150; ++round) {
        QString raw;
        const int count = rng.bounded(30);
        for (int k = 0; k < count; ++k)
            raw += pieces[rng.bounded(pieces.size())];
        const BlockDocument doc = BlockDocument::parse(raw);
        int previousEnd = 0;
        for (const DocumentBlock& b : doc.blocks) {
            ASSERT_GE(b.lineRange.lowerBound, previousEnd) << "seed " << seed;
            ASSERT_LT(b.lineRange.lowerBound, b.lineRange.upperBound) << "seed " << seed;
            ASSERT_LE(b.rawRange.end(), raw.size()) << "seed " << seed;
            ASSERT_LE(b.visibleRange.end(), doc.visibleWriterText.size()) << "seed " << seed;
            previousEnd = b.lineRange.upperBound;
        }
    }
}
