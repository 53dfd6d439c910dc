#include "VornCore/Markdown/MarkdownStyler.h"
#include "VornCore/Markdown/MarkdownTextStorage.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace vorn;

namespace {

// Runs the two style steps over a single paragraph on plain text.
class StylesProbe : public MarkdownTextStorage {
public:
    explicit StylesProbe(const QString& text) {
        setCurrentMode(EditorMode::source);
        backingStore() = StyledText(text);
        applyBlockStyles(text, {0, text.size()});
        applyInlineStyles(text, 0);
    }
    const StyledText& styled() { return backingStore(); }
};

QColor colourAt(StylesProbe& p, qsizetype i) {
    return p.styled().attribute(PlatformKey::foregroundColor, i).value<QColor>();
}

// Which units carry the syntax colour, as a string of 'x' and '.'.
std::string syntaxMask(const QString& text) {
    StylesProbe p(text);
    const QColor syntax = MarkdownStyler::shared().vermillionColor();
    std::string mask;
    for (qsizetype i = 0; i < text.size(); ++i)
        mask += colourAt(p, i) == syntax ? 'x' : '.';
    return mask;
}

} // namespace

TEST(SourceParagraphStyles, BlockPrefixes) {
    struct Case {
        const char* text;
        const char* mask;
    };
    const Case cases[] = {
        {"#Title", "......"},     {"####### x", "........."},   {"###### x", "xxxxxxx."},
        {"#  x", "xx.."},         {"> quote", "......."},       {"  - item", "xxxx...."},
        {"12. item", "xxxx...."}, {"- [x] done", "xx........"}, {"-item", "....."},
        {"- - -", "xx..."},       {"* * *", "xxx.."}, // the italic pass also takes "* *"
    };
    for (const Case& c : cases)
        EXPECT_EQ(syntaxMask(QString::fromUtf8(c.text)), c.mask) << c.text;
    StylesProbe heading("###### x");
    EXPECT_EQ(heading.styled().attribute(PlatformKey::font, 7),
              MarkdownStyler::shared().h6Attributes(EditorMode::source).value(PlatformKey::font));
    StylesProbe rule("***");
    EXPECT_EQ(colourAt(rule, 1), MarkdownStyler::tertiaryLabelColor());
    StylesProbe notRule("****");
    EXPECT_NE(colourAt(notRule, 1), MarkdownStyler::tertiaryLabelColor());
}

TEST(SourceParagraphStyles, InlineDelimiters) {
    struct Case {
        const char* text;
        const char* mask;
    };
    const Case cases[] = {
        {"***x***", "xxx.xxx"},
        {"**x**", "xx.xx"},
        {"*x*", "x.x"},
        {"_x_", "x.x"},
        {"~~x~~", "xx.xx"},
        {"snake_case_name", ".....x....x...."},
        {"2 * 3 * 4", "..x...x.."},
        {"**a `b*c` d**", "xx..x...x..xx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(syntaxMask(QString::fromUtf8(c.text)), c.mask) << c.text;
}

TEST(SourceParagraphStyles, WikiLinks) {
    StylesProbe p("[[Note A]]");
    EXPECT_EQ(colourAt(p, 0), MarkdownStyler::shared().vermillionColor());
    EXPECT_EQ(colourAt(p, 9), MarkdownStyler::shared().vermillionColor());
    EXPECT_EQ(colourAt(p, 3), MarkdownStyler::shared().linkColor());
    EXPECT_EQ(p.styled().attribute(PlatformKey::link, 0).toUrl(), QUrl("vorn://wikilink/Note%20A"));
    EXPECT_EQ(p.styled().attribute(PlatformKey::link, 9).toUrl(), QUrl("vorn://wikilink/Note%20A"));
    StylesProbe empty("[[]]");
    EXPECT_FALSE(empty.styled().attribute(PlatformKey::link, 0).isValid());
    StylesProbe bracket("[[a]b]]");
    EXPECT_FALSE(bracket.styled().attribute(PlatformKey::link, 0).isValid());
}
