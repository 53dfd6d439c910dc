// Markdown → styled text → Markdown over a corpus of inputs as people write
// them elsewhere. The Vault is plain files opened by other readers too: a
// save may normalise (wider code fences, collapsed nested emphasis of one
// kind), but it must never drop a literal character and never write what a
// CommonMark reader renders with another structure. The reader here is
// cmark-gfm itself; both texts are rendered to HTML and compared.

#include "VornCore/Markdown/CmarkDocument.h"
#include "VornCore/Markdown/MarkdownSerializer.h"

#include <QString>
#include <cmark-gfm.h>
#include <gtest/gtest.h>

using namespace vorn;

namespace {

// The HTML a CommonMark reader makes of the text. Emphasis nested in emphasis
// of the same kind reads the same and is one of the save's normalisations, so
// it is collapsed before comparing.
std::string htmlOf(const QString& markdown) {
    const CmarkDocument document(markdown);
    char* html = cmark_render_html(document.root(), CMARK_OPT_DEFAULT, nullptr);
    QString out = QString::fromUtf8(html ? html : "");
    free(html);
    for (const QString& tag : {u"strong"_qs, u"em"_qs, u"del"_qs}) {
        const QString open2 = u"<"_qs + tag + u"><"_qs + tag + u">"_qs;
        const QString close2 = u"</"_qs + tag + u"></"_qs + tag + u">"_qs;
        while (out.contains(open2) && out.contains(close2)) {
            out.replace(open2, u"<"_qs + tag + u">"_qs);
            out.replace(close2, u"</"_qs + tag + u">"_qs);
        }
    }
    return out.toStdString();
}

std::string shown(const QString& s) {
    std::string out;
    for (const QChar c : s) {
        if (c == u'\n')
            out += "\\n";
        else if (c == u'\r')
            out += "\\r";
        else
            out += QString(c).toStdString();
    }
    return out;
}

struct CorpusRow {
    const char* markdown;
    // The save gives the input back byte for byte (else it may normalise, keeping the structure).
    bool exact;
};

// Written for this test: emphasis edge cases, brackets, links and images,
// empty block markers, containers inside list items, code, tables, breaks.
const CorpusRow corpus[] = {
    // Leftover delimiters stay literal text on both sides of a span.
    {"*foo**", true},
    {"**foo*", true},
    {"foo******bar*********baz", false},
    {"*foo*bar**", true},
    {"__foo_", true},
    {"~~a~~~", false},
    {"a * b * c", true},
    {"**a** **", true},
    // Wiki links beside stray brackets keep every bracket.
    {"[[[foo]]]", true},
    {"[[foo]]]", true},
    {"[[[foo]]", true},
    {"x ] [[a]] [", true},
    // Empty headings and quote lines keep their markers, whatever the line ends.
    {"## \ntext", true},
    {"text\n\n## ", true},
    {"##\ntext", false},
    {"# \n\ntext", true},
    {"> a\n>\n> b", true},
    {"> a\n> \n> b", true},
    {">", true},
    {"## \r\n", true},
    {"> a\r\n>\r\n> b", true},
    // Images inside link text stay images.
    {"[![moon](moon.jpg)](/uri)", true},
    {"[a ![b](c.png) d](/e)", true},
    {"![alt *x*](i.png)", false},
    // Block quotes and code inside list items.
    {"- a\n  > b", true},
    {"1. a\n   > b\n   > c", true},
    {"- a\n\n  para", true},
    // Plain inline forms.
    {"**b** and *i* and ~~s~~", true},
    {"`code` and ``a`b``", false},
    {"[t](https://example.com \"T\")", true},
    {"<https://example.com>", true},
    {"a\\*b\\*", true},
    {"\\# not a heading", true},
    {"1\\. not a list", true},
    {"line one  \nline two", true},
    {"line\\\nbreak", true},
    // Blocks.
    {"# H1\n\n## H2\n\n### H3", true},
    {"- a\n- b\n  - c\n    - d", true},
    {"3. three\n4. four", true},
    {"- [ ] open\n- [x] done", true},
    {"```\ncode *not em*\n```", true},
    {"```js\nlet a = 1;\n```", true},
    {"~~~\ntilde\n~~~", false},
    {"| a | b |\n| --- | --- |\n| 1 | 2 |", true},
    {"---", true},
    {"text\n\n---\n\nmore", true},
    {"<div>\nhtml\n</div>", true},
    {"a\n\n\n\nb", true},
    {"trailing\n", true},
};

} // namespace

TEST(MarkdownRoundTripCorpus, SavesKeepEveryCharacterAndTheStructure) {
    for (const auto& row : corpus) {
        const QString input = QString::fromUtf8(row.markdown);
        const QString saved = MarkdownSerializer::serialize(MarkdownSerializer::parse(input));
        if (row.exact) {
            EXPECT_EQ(shown(saved), shown(input)) << "input: " << shown(input);
        }
        EXPECT_EQ(htmlOf(saved), htmlOf(input)) << "input: " << shown(input) << "\nsaved: " << shown(saved);
        // A second save changes nothing more.
        const QString again = MarkdownSerializer::serialize(MarkdownSerializer::parse(saved));
        EXPECT_EQ(shown(again), shown(saved)) << "input: " << shown(input);
    }
}
