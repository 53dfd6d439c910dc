#include "VornCore/Markdown/MarkdownSemantics.h"

#include <QRandomGenerator>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::MarkdownSemantics;
using Block = VornBlockType;

TEST(MarkdownSemantics, ParseBlockPrefixTable) {
    struct Case {
        QString line;
        Block type;
        QString content;
        std::optional<QString> prefix;
    };
    const Case cases[] = {
        {"", Block::paragraph, "", std::nullopt},
        {"# Title", Block::heading1, "Title", std::nullopt},
        {"#Title", Block::paragraph, "#Title", std::nullopt},
        {"####### Title", Block::paragraph, "####### Title", std::nullopt},
        {"###### x", Block::heading6, "x", std::nullopt},
        {"> quote", Block::blockquote, "quote", std::nullopt},
        {">quote", Block::paragraph, ">quote", std::nullopt},
        {"- [x] done", Block::taskListChecked, "done", "- [x] "},
        {"- [ ] later", Block::taskList, "later", "- [ ] "},
        {"- [X] done", Block::bulletList, "[X] done", "- "},
        {"* a", Block::bulletList, "a", "* "},
        {"+ a", Block::bulletList, "a", "+ "},
        {"-  a", Block::bulletList, " a", "- "},
        {"10. ten", Block::orderedList, "ten", "10. "},
        {"10.ten", Block::paragraph, "10.ten", std::nullopt},
        {"1) one", Block::paragraph, "1) one", std::nullopt},
        {"7", Block::paragraph, "7", std::nullopt},
        {"7.", Block::paragraph, "7.", std::nullopt},
        {"7. ", Block::orderedList, "", "7. "},
        {"12.\u00A0x", Block::paragraph, "12.\u00A0x", std::nullopt},
        {"1\u0663. x", Block::orderedList, "x", "1\u0663. "}, // digits of any script
        {"\u0663. x", Block::orderedList, "x", "\u0663. "},
        {"  - a", Block::paragraph, "  - a", std::nullopt},
        {"# \u0301x", Block::paragraph, "# \u0301x", std::nullopt}, // the mark joins the space
    };
    for (const Case& c : cases) {
        const ParsedLine p = parseBlockPrefix(c.line);
        EXPECT_EQ(p.blockType, c.type) << c.line.toStdString();
        EXPECT_EQ(p.content, c.content) << c.line.toStdString();
        EXPECT_EQ(p.listPrefix, c.prefix) << c.line.toStdString();
    }
}

TEST(MarkdownSemantics, WriterLinePrefixTakesTheIndent) {
    EXPECT_EQ(parseWriterLinePrefix("  - a"), (ParsedLine{Block::bulletList, "a", QString("  - ")}));
    EXPECT_EQ(parseWriterLinePrefix("\t1. a"), (ParsedLine{Block::orderedList, "a", QString("\t1. ")}));
    EXPECT_EQ(parseWriterLinePrefix("  # a"), (ParsedLine{Block::paragraph, "  # a", std::nullopt}));
}

TEST(MarkdownSemantics, ColumnsAndDepth) {
    EXPECT_EQ(indentColumns(QString(" \t x")), 6);
    EXPECT_EQ(indentColumns(QString("x")), 0);
    const std::pair<QString, int> content[] = {
        {"- item", 2},     {"  - item", 4}, {"\t- item", 6}, {"1. item", 3},    {"12.   item", 6},
        {"-     item", 2}, {"- ", 2},       {"-", 2},        {"- [ ] task", 2}, {"", 2}};
    for (const auto& [line, cols] : content)
        EXPECT_EQ(contentColumns(line), cols) << line.toStdString();
    EXPECT_EQ(contentColumns(std::nullopt), 2);
    EXPECT_EQ(listDepth(1, {2, 4}), 0);
    EXPECT_EQ(listDepth(3, {2, 4}), 1);
    EXPECT_EQ(listDepth(9, {2, 4}), 2);
    EXPECT_EQ(listDepth(9, {}), 0);
}

TEST(MarkdownSemantics, PrefixStylesAndPatterns) {
    EXPECT_EQ(blockStyle("# Title").blockType, Block::paragraph);
    EXPECT_EQ(blockStyle("```").blockType, Block::codeBlock);
    EXPECT_EQ(blockStyle("1. ").listPrefix, QString("1. "));
    EXPECT_EQ(headingBlock("### "), Block::heading3);
    EXPECT_EQ(headingBlock("###"), std::nullopt);
    EXPECT_EQ(wikiLinkRegex().match("a [[Page]] b").captured(1), "Page");
    EXPECT_FALSE(italicRegex().match("**bold**").hasMatch());
    EXPECT_EQ(italicRegex().match("a *it* b").captured(1), "it");
    EXPECT_EQ(boldRegex().match("__b__").captured(2), "b");
    for (const QString& raw : {QString(), QString("Paragraph"), QString("heading7")})
        EXPECT_EQ(vornBlockTypeFromRawValue(raw), std::nullopt);
    EXPECT_EQ(vornBlockTypeFromRawValue("taskListChecked"), Block::taskListChecked);
    EXPECT_EQ(rawValue(Block::codeBlock), "codeBlock");
}

namespace {

QList<qsizetype> finderBoundaries(const QString& text) {
    QList<qsizetype> out{0};
    if (text.isEmpty())
        return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype p;
    while ((p = finder.toNextBoundary()) != -1)
        if (p > out.back())
            out.push_back(p);
    if (out.back() != text.size())
        out.push_back(text.size());
    return out;
}

// The cluster helpers against the boundary finder itself, prefix by prefix.
void expectClustersAsFinder(const QString& text) {
    const QList<qsizetype> expected = finderBoundaries(text);
    EXPECT_EQ(TextGraphemes::boundaries(text), expected) << text.toStdString();
    EXPECT_EQ(TextGraphemes::count(text), expected.size() - 1) << text.toStdString();
    for (qsizetype k = 1; k < text.size(); ++k)
        EXPECT_EQ(TextGraphemes::startsWith(text, text.left(k)), expected.contains(k))
            << text.toStdString() << " at " << k;
}

} // namespace

TEST(MarkdownSemantics, ClustersOfAsciiAndMixedTextMatchTheBoundaryFinder) {
    const QString rows[] = {
        QStringLiteral("- [ ] task"),
        QStringLiteral("a\r\nb\rc\n\r\n"),
        QStringLiteral("\t\x01\x7f x"),
        QString::fromUtf8("e\u0301 ## x"),
        QString::fromUtf8("#\u0301 a"),
        QString::fromUtf8("- \u200d x"),
        QString::fromUtf8("1. \U0001F44D\U0001F3FD ok"),
        QString::fromUtf8("\U0001F1E9\U0001F1EA- a"),
        QString::fromUtf8("\u0600a- b"),
        QString::fromUtf8("\u1100\u1161> q"),
        QStringLiteral("\r\n"),
    };
    for (const QString& row : rows)
        expectClustersAsFinder(row);
    // Every pair of ASCII characters, controls included.
    QString pairs;
    for (char16_t a = 0; a < 0x80; ++a)
        for (char16_t b : {u'\r', u'\n', u'a', u' ', u'\t', u'#', char16_t(0x1f), char16_t(0x7f)})
            pairs += QChar(a) + QString(QChar(b));
    expectClustersAsFinder(pairs);
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    for (int n = 0; n < 200; ++n) {
        QString text;
        for (int i = 0, len = random.bounded(1, 12); i < len; ++i)
            text += QChar(char16_t(random.bounded(0, 0x80)));
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        expectClustersAsFinder(text);
    }
}
