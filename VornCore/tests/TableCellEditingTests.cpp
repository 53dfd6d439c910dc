#include "VornCore/Markdown/TableCellEditing.h"

#include "VornCore/Markdown/MarkdownStyler.h"

#include <gtest/gtest.h>

using namespace vorn;
namespace TCE = vorn::TableCellEditing;

namespace {

QString visible(const QString& raw) {
    return TCE::render(raw, MarkdownStyler::shared().bodyFont(), MarkdownStyler::labelColor()).string();
}

TableCellEditResult edit(const QString& raw, TextRange range, const QString& replacement) {
    return TCE::applyEdit(raw, visible(raw), range, replacement);
}

} // namespace

TEST(TableCellEditingTests, RenderHidesInlineSyntax) {
    EXPECT_EQ(visible("**bold** and *it*"), "bold and it");
    EXPECT_EQ(visible("~~gone~~ `code`"), "gone code");
    EXPECT_EQ(visible("plain"), "plain");
}

TEST(TableCellEditingTests, RawRangesCoverInnerMarkersOnly) {
    const QString raw = "a **bold** b";
    const QString vis = visible(raw);
    ASSERT_EQ(vis, "a bold b");
    // The whole word: after the opening marker, before the closing one.
    EXPECT_EQ(TCE::rawRange({2, 4}, raw, vis), (std::pair<qsizetype, qsizetype>{4, 8}));
    // From the space before to the space after: the markers lie inside.
    EXPECT_EQ(TCE::rawRange({1, 6}, raw, vis), (std::pair<qsizetype, qsizetype>{1, 11}));
    EXPECT_EQ(TCE::rawRange({3, 0}, raw, vis), (std::pair<qsizetype, qsizetype>{5, 5}));
}

TEST(TableCellEditingTests, EditsCarryOverToRawMarkdown) {
    struct Row {
        QString raw;
        TextRange range;
        QString replacement;
        TableCellEditResult expected;
    };
    const Row rows[] = {
        // Typing after a bold word stays inside its markers.
        {"**word**", {4, 0}, "s", {"**words**", {7, 0}}},
        // Typing in plain text.
        {"ab", {1, 0}, "x", {"axb", {2, 0}}},
        // Line breaks of pasted text become single spaces.
        {"ab", {2, 0}, "one\r\ntwo\nthree\rfour", {"abone two three four", {20, 0}}},
        // Replacing a whole emphasised word keeps the emphasis.
        {"*old* tail", {0, 3}, "new", {"*new* tail", {4, 0}}},
        // Deleting the only character between strike markers removes them.
        {"a~~b~~c", {1, 1}, "", {"ac", {1, 0}}},
        // A marker with no equal character after the caret stays.
        {"*ab* c", {1, 1}, "", {"*a* c", {2, 0}}},
        // Deleting a bold word's last letter collapses its empty markers.
        {"x **y** z", {2, 1}, "", {"x  z", {2, 0}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(edit(row.raw, row.range, row.replacement), row.expected) << row.raw.toStdString();
}

TEST(TableCellEditingTests, InsertionMovesOutsideMarkersWhenInsideWouldChangeTheText) {
    // Inside the closing backquote the text would render as code too; both
    // render the same visible string, so the default position wins.
    EXPECT_EQ(edit("`code`", {4, 0}, "x"), (TableCellEditResult{"`codex`", {6, 0}}));
    // A space typed right inside a closing "*" would break the emphasis and
    // show the markers, so it goes after the marker.
    const TableCellEditResult r = edit("*it*", {2, 0}, " ");
    EXPECT_EQ(visible(r.rawMarkdown), "it ");
}

TEST(TableCellEditingTests, CollapsingEmptyMarkers) {
    struct Row {
        QString raw;
        qsizetype caret;
        QString expectedRaw;
        qsizetype expectedCaret;
    };
    const Row rows[] = {
        {"a****b", 3, "ab", 1},                         // "**" meets "**"
        {"a***b", 2, "a*b", 1},                         // unequal runs keep their excess
        {"a``b", 2, "ab", 1},                           // code markers
        {"a__b", 2, "ab", 1},   {"a*-b", 2, "a*-b", 2}, // no equal unit after the caret
        {"**", 0, "**", 0},                             // before the first unit
        {"**", 2, "**", 2},                             // at the end
        {"a==b", 2, "a==b", 2},                         // "=" is not an emphasis marker
    };
    for (const Row& row : rows) {
        const auto [raw, caret] = TCE::collapsingEmptyMarkers(row.raw, row.caret);
        EXPECT_EQ(raw, row.expectedRaw) << row.raw.toStdString();
        EXPECT_EQ(caret, row.expectedCaret) << row.raw.toStdString();
    }
}

TEST(TableCellEditingTests, TogglingWrapsAndUnwraps) {
    const QString bold = "**word**";
    const TableCellEditResult off = TCE::toggle(TableCellInlineStyle::bold, bold, visible(bold), {0, 4});
    EXPECT_EQ(off, (TableCellEditResult{"word", {0, 4}}));
    const TableCellEditResult on =
        TCE::toggle(TableCellInlineStyle::bold, off.rawMarkdown, visible(off.rawMarkdown), off.rawSelection);
    EXPECT_EQ(on, (TableCellEditResult{"**word**", {2, 4}}));
    // Italic on a bold word takes one "*" from each side.
    EXPECT_EQ(TCE::toggle(TableCellInlineStyle::italic, bold, visible(bold), {0, 4}),
              (TableCellEditResult{"*word*", {1, 4}}));
    EXPECT_EQ(TCE::toggle(TableCellInlineStyle::strike, "a b", "a b", {2, 1}),
              (TableCellEditResult{"a ~~b~~", {4, 1}}));
    // An empty selection changes nothing and puts the caret at its raw position.
    EXPECT_EQ(TCE::toggle(TableCellInlineStyle::bold, bold, visible(bold), {2, 0}),
              (TableCellEditResult{bold, {4, 0}}));
}
