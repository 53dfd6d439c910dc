#include "VornCore/Canvas/Presentation/MarkRichText.h"

#include "VornCore/Canvas/Presentation/MarkTextLayout.h"
#include "VornCore/Markdown/MarkdownSerializer.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

Mark richTextMark(const QString& text, std::optional<std::vector<MarkTextRun>> runs = std::nullopt) {
    Mark m;
    m.kind = MarkKind::text;
    m.text = text;
    m.textRuns = std::move(runs);
    return m;
}

// What a note shows of the Markdown: its parse's plain text.
QString readBack(const QString& markdown) {
    return MarkdownSerializer::parse(markdown).string();
}

} // namespace

TEST(MarkRichTextMarkdownTests, VisibleStylesBecomeMarkdown) {
    const Mark m = richTextMark("plain bold code", std::vector<MarkTextRun>{
                                                       {6, 4, {MarkTextStyle::bold}},
                                                       {11, 4, {MarkTextStyle::code}},
                                                   });
    const QString md = MarkRichText::markdown(m);
    EXPECT_EQ(md, "plain **bold** `code`");
    EXPECT_EQ(readBack(md), "plain bold code");
}

TEST(MarkRichTextMarkdownTests, SyntaxCharactersReadBackAsTheSameText) {
    const QString samples[] = {"a*b",
                               "2 + 3 = 5",
                               "[not a link]",
                               "# not a heading",
                               "x_y_z",
                               "a\\b",
                               "<tag>",
                               "- item?",
                               "==no highlight==",
                               QString::fromUtf8("emoji \xF0\x9F\x98\x80 ~ok~")};
    for (const QString& text : samples) {
        const QString md = MarkRichText::markdown(richTextMark(text));
        EXPECT_EQ(readBack(md), text) << text.toStdString() << " -> " << md.toStdString();
    }
    // Inside code nothing is escaped.
    const QString code =
        MarkRichText::markdown(richTextMark("a*b", std::vector<MarkTextRun>{{0, 3, {MarkTextStyle::code}}}));
    EXPECT_EQ(code, "`a*b`");
}

TEST(MarkRichTextMarkdownTests, StaleEngineKeysAreIgnored) {
    // The Markdown form comes from the visible styling only: an engine key
    // without a matching look is dropped.
    StyledText text = MarkRichText::attributedText(richTextMark("word"), MarkTextLayout::uiFont(1, 17),
                                                   Qt::black, Qt::transparent);
    text.addAttribute(QStringLiteral("vorn.inlineBold"), true, {0, 4});
    EXPECT_EQ(MarkRichText::markdown(text), "word");
}
