#include "VornCore/MarkdownStyler.h"
#include "VornCore/MarkdownTextStorage.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

struct Recorder {
    QList<MarkdownTextStorage::EditNotification> edits;
};

MarkdownTextStorage* sourceStorage(const QString& text, Recorder& rec) {
    auto* s = new MarkdownTextStorage;
    s->setCurrentMode(EditorMode::source);
    s->replaceCharacters({0, 0}, text);
    s->applyFullDocumentStyles();
    s->setEditObserver([&rec](const auto& e) { rec.edits.push_back(e); });
    return s;
}

QFont fontAt(const MarkdownTextStorage& s, qsizetype i) {
    return s.attribute(PlatformKey::font, i).value<QFont>();
}

} // namespace

TEST(MarkdownTextStorage, EditingGroupsCollectOneNotification) {
    MarkdownTextStorage s;
    Recorder rec;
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
    Recorder rec;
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
    AttributedString text(QStringLiteral("link"), {{AttributeKey::vornWikiLink, QStringLiteral("x")}});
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
