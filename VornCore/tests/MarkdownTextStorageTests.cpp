#include "VornCore/Markdown/MarkdownStyler.h"
#include "VornCore/Markdown/MarkdownTextStorage.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace vorn;

namespace {

struct EditNotificationRecorder {
    QList<MarkdownTextStorage::EditNotification> edits;
};

MarkdownTextStorage* sourceStorage(const QString& text, EditNotificationRecorder& rec) {
    auto* s = new MarkdownTextStorage;
    s->setCurrentMode(EditorMode::source);
    s->replaceCharacters({0, 0}, text);
    s->applyFullDocumentStyles();
    s->setEditObserver([&rec](const auto& e) { rec.edits.push_back(e); });
    return s;
}

} // namespace

TEST(MarkdownTextStorage, EditingGroupsCollectOneNotification) {
    MarkdownTextStorage s;
    EditNotificationRecorder rec;
    s.setEditObserver([&](const auto& e) { rec.edits.push_back(e); });
    s.beginEditing();
    s.replaceCharacters({0, 0}, QStringLiteral("abc"));
    s.replaceCharacters({3, 0}, QStringLiteral("de"));
    EXPECT_TRUE(rec.edits.isEmpty());
    s.endEditing();
    ASSERT_EQ(rec.edits.size(), 1);
    EXPECT_EQ(rec.edits[0].mask, MarkdownTextStorage::editedCharacters);
    EXPECT_EQ(rec.edits[0].editedRange, (TextRange{0, 5}));
    EXPECT_EQ(rec.edits[0].changeInLength, 5);
    EXPECT_EQ(s.string(), "abcde");
}

TEST(MarkdownTextStorage, QuietPathRestylesOnlyTheEditedParagraph) {
    EditNotificationRecorder rec;
    std::unique_ptr<MarkdownTextStorage> s(sourceStorage("# Head\nplain text\n```\ncode\n```\nafter", rec));
    ASSERT_EQ(s->styledCodeBlockRanges().size(), 1);
    const TextRange block = s->styledCodeBlockRanges()[0];
    EXPECT_FALSE(s->fenceMayHaveChanged());
    s->replaceCharacters({9, 0}, QStringLiteral("x"));
    EXPECT_FALSE(s->fenceMayHaveChanged());
    EXPECT_EQ(s->styledCodeBlockRanges()[0].location, block.location + 1);
    ASSERT_EQ(rec.edits.size(), 1);
    EXPECT_EQ(rec.edits.back().editedRange, (TextRange{9, 1}));
    // Typing inside the block lengthens it and keeps the code-block look.
    const qsizetype inCode = s->string().indexOf("code") + 1;
    s->replaceCharacters({inCode, 0}, QStringLiteral("y"));
    EXPECT_EQ(s->styledCodeBlockRanges()[0].length, block.length + 1);
    EXPECT_EQ(s->attribute(PlatformKey::backgroundColor, inCode).value<QColor>(),
              MarkdownStyler::tertiarySystemGroupedBackgroundColor());
}

TEST(MarkdownTextStorage, WriterModeOnlyRecolours) {
    MarkdownTextStorage s;
    StyledText text(QStringLiteral("link"), {{AttributeKey::vornWikiLink, QStringLiteral("x")}});
    text.append(QStringLiteral(" plain"), {});
    s.replaceCharacters({0, 0}, text);
    s.applyFullDocumentStyles();
    EXPECT_FALSE(s.attributes(5).contains(PlatformKey::font));
    s.updateColors(Qt::red, Qt::green, Qt::blue);
    EXPECT_EQ(s.attribute(PlatformKey::foregroundColor, 0).value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(s.attribute(PlatformKey::foregroundColor, 5).value<QColor>(), QColor(Qt::red));
    MarkdownStyler::shared().overridenTextColor.reset();
    MarkdownStyler::shared().overridenSyntaxColor.reset();
    MarkdownStyler::shared().overridenLinkColor.reset();
}

TEST(MarkdownStyler, ColoursFontsAndStyles) {
    MarkdownStyler st;
    EXPECT_EQ(st.linkColor(), QColor::fromRgbF(0.89f, 0.26f, 0.2f, 1.0f));
    EXPECT_EQ(st.vermillionColor(), st.linkColor());
    st.overridenSyntaxColor = QColor(Qt::green);
    EXPECT_EQ(st.linkColor(), QColor(Qt::green));
    EXPECT_EQ(st.vermillionColor(), QColor(Qt::green));
    EXPECT_EQ(st.listParagraphStyle(-3).headIndent, 26);
    EXPECT_EQ(st.listParagraphStyle(1).headIndent, 48);
    EXPECT_EQ(st.listParagraphStyle(2).firstLineHeadIndent, 70);
    EXPECT_EQ(st.h3Attributes(EditorMode::source), st.baseAttributesForMode(EditorMode::source));
    EXPECT_FALSE(st.codeAttributes(EditorMode::writer).contains(PlatformKey::paragraphStyle));
    EXPECT_FALSE(st.codeBlockAttributes().contains(PlatformKey::paragraphStyle));
    st.overridenTextColor = QColor(Qt::red);
    EXPECT_EQ(st.taskListAttributes().value(PlatformKey::foregroundColor).value<QColor>(),
              MarkdownStyler::secondaryLabelColor());
    QFont big = st.bodyFont();
    big.setPointSize(40);
    const QFont h6 = st.h6Font();
    st.setBodyFont(big);
    EXPECT_EQ(st.baseAttributes().value(PlatformKey::font).value<QFont>(), big);
    EXPECT_EQ(st.h6Font(), h6);
    EXPECT_TRUE(st.h1Font().bold());
    EXPECT_TRUE(st.quoteFont().italic());
}

TEST(MarkdownTextStorage, FencePathRestylesBlocksThatAppearAndDisappear) {
    EditNotificationRecorder rec;
    const QString text = QStringLiteral("intro\n```\ncode\n``\nafter");
    std::unique_ptr<MarkdownTextStorage> s(sourceStorage(text, rec));
    EXPECT_TRUE(s->styledCodeBlockRanges().isEmpty());
    const qsizetype code = s->string().indexOf("code");
    const QColor codeBackground = MarkdownStyler::tertiarySystemGroupedBackgroundColor();
    EXPECT_NE(s->attribute(PlatformKey::backgroundColor, code).value<QColor>(), codeBackground);

    // The third backtick of the closing fence makes a block.
    const qsizetype closing = s->string().indexOf("``\n", code);
    s->replaceCharacters({closing + 2, 0}, QStringLiteral("`"));
    ASSERT_EQ(s->styledCodeBlockRanges().size(), 1);
    const TextRange block = s->styledCodeBlockRanges()[0];
    EXPECT_EQ(block.location, 6);
    EXPECT_EQ(block.end(), closing + 3);
    EXPECT_FALSE(s->fenceMayHaveChanged());
    EXPECT_EQ(s->attribute(PlatformKey::backgroundColor, code).value<QColor>(), codeBackground);
    // The whole block's paragraphs are reported as edited, not just the typed one.
    ASSERT_FALSE(rec.edits.isEmpty());
    const TextRange reported = rec.edits.back().editedRange;
    EXPECT_LE(reported.location, block.location);
    EXPECT_GE(reported.end(), block.end());
    EXPECT_EQ(rec.edits.back().mask,
              MarkdownTextStorage::editedCharacters | MarkdownTextStorage::editedAttributes);

    // Deleting a fence character removes the block again.
    s->replaceCharacters({block.location, 1}, QString());
    EXPECT_TRUE(s->styledCodeBlockRanges().isEmpty());
    EXPECT_NE(s->attribute(PlatformKey::backgroundColor, s->string().indexOf("code")).value<QColor>(),
              codeBackground);
}

TEST(MarkdownTextStorage, ReturnAndUnclosedFencesTakeTheFencePath) {
    EditNotificationRecorder rec;
    std::unique_ptr<MarkdownTextStorage> s(sourceStorage(QStringLiteral("```swift\nlet a\nplain"), rec));
    EXPECT_TRUE(s->styledCodeBlockRanges().isEmpty());
    s->replaceCharacters({s->length(), 0}, QStringLiteral("\n"));
    EXPECT_FALSE(s->fenceMayHaveChanged()); // set by the edit, cleared by the fence path
    EXPECT_TRUE(s->styledCodeBlockRanges().isEmpty());
    // Deleting everything restyles nothing and reports only the deletion.
    rec.edits.clear();
    s->replaceCharacters({0, s->length()}, QString());
    ASSERT_EQ(rec.edits.size(), 1);
    EXPECT_EQ(rec.edits[0].editedRange, (TextRange{0, 0}));
}

// Random typing and deleting keeps every character styled as a fresh full
// restyle of the final text styles it (terminators keep what they had, so
// only the paragraphs' own characters are compared).
TEST(MarkdownTextStorage, RandomEditsMatchAFullRestyle) {
    const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    std::mt19937 rng(seed);
    const QStringList pieces{"a",  "b ", "`",     "```", "\n",   "# ",   "- ",
                             "**", "*",  "[[w]]", "> ",  "x\ny", "```\n"};
    for (int round = 0; round < 12; ++round) {
        EditNotificationRecorder rec;
        std::unique_ptr<MarkdownTextStorage> s(
            sourceStorage(QStringLiteral("# T\ntext **b** `c`\n```\ncode\n```\n- item\nend"), rec));
        for (int step = 0; step < 40; ++step) {
            const qsizetype n = s->length();
            const qsizetype at = n == 0 ? 0 : qsizetype(rng() % (n + 1));
            const qsizetype len =
                (rng() % 3 == 0 && at < n) ? qsizetype(rng() % std::min<qsizetype>(4, n - at) + 1) : 0;
            const QString piece = rng() % 4 == 0 ? QString() : pieces[rng() % pieces.size()];
            if (len == 0 && piece.isEmpty())
                continue;
            s->replaceCharacters({at, len}, piece);
        }
        MarkdownTextStorage fresh;
        fresh.setCurrentMode(EditorMode::source);
        fresh.replaceCharacters({0, 0}, s->string());
        fresh.applyFullDocumentStyles();
        ASSERT_EQ(s->styledCodeBlockRanges(), fresh.styledCodeBlockRanges())
            << "seed " << seed << " text " << s->string().toStdString();
        const QString& t = s->string();
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i] == u'\n')
                continue;
            ASSERT_EQ(s->attributes(i), fresh.attributes(i))
                << "seed " << seed << " at " << i << " text " << t.toStdString() << "\nedited "
                << s->snapshot().substring({i, 1}).debugDescription().toStdString() << "\nfresh "
                << fresh.snapshot().substring({i, 1}).debugDescription().toStdString();
        }
    }
}
