#include "VornCore/Markdown/MarkdownTable.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace vorn;

namespace {
MarkdownTable table(const QString& source) {
    auto t = MarkdownTable::parse(source);
    EXPECT_TRUE(t.has_value()) << source.toStdString();
    return t.value_or(MarkdownTable{});
}
} // namespace

TEST(MarkdownTable, RoundTripsSourceExactly) {
    const QStringList sources = {
        "| a | b |\n| --- | --- |\n| 1 | 2 |",
        "a | b\n--- | ---\n1 | 2",
        "  |a|b   \n|:-|-:|\n|x \\| y|z|  ",
        "| a |\n---\n| only |",
        "|a|b|\n|-|-|\n",
        "| é | 漢字 |\n| :---: | --- |\n| 😀 | e\u0301 |",
    };
    for (const QString& s : sources)
        EXPECT_EQ(table(s).source(), s) << s.toStdString();
}

TEST(MarkdownTable, SplitsLinesIntoLeadSegmentsTrail) {
    auto noPipes = MarkdownTable::splitLine("a | b");
    EXPECT_EQ(noPipes.lead, "");
    EXPECT_EQ(noPipes.segments, QStringList({"a ", " b"}));
    EXPECT_EQ(noPipes.trail, "");

    auto trailing = MarkdownTable::splitLine("  | a | b |  ");
    EXPECT_EQ(trailing.lead, "  |");
    EXPECT_EQ(trailing.segments, QStringList({" a ", " b "}));
    EXPECT_EQ(trailing.trail, "|  ");

    auto escaped = MarkdownTable::splitLine("| x \\| y | z |");
    EXPECT_EQ(escaped.segments, QStringList({" x \\| y ", " z "}));

    auto blank = MarkdownTable::splitLine("   |");
    EXPECT_EQ(blank.lead, "   |");
    EXPECT_EQ(blank.segments, QStringList({""}));

    // A pipe carrying a combining mark is one character that is not a pipe.
    auto combined = MarkdownTable::splitLine("a|\u0301b|c");
    EXPECT_EQ(combined.segments.size(), 2);
}

TEST(MarkdownTable, RecognisesTablesAndRejectsOthers) {
    struct Case {
        const char* source;
        bool isTable;
    };
    const Case cases[] = {
        {"a\n---", false},                         // one-cell header without a pipe
        {"| a |\n---", true},                      // one column, delimiter without pipe
        {"| a | b |\n| --- |", false},             // delimiter has one cell fewer
        {"| a | b |\n| :-: | --- |", true},        // colon, hyphen, colon
        {"| a | b |\n| : | --- |", false},         // lone colon
        {"| a | b |\n| :: | --- |", false},        // two colons
        {"| a | b |\r\n| --- | --- |\r\n", false}, // CRLF: the CR becomes a cell
        {"| a | b |", false},                      // one line
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkdownTable::parse(c.source).has_value(), c.isTable) << c.source;
    EXPECT_TRUE(MarkdownTable::isDelimiterRow("| --- | :-: |"));
    EXPECT_FALSE(MarkdownTable::isDelimiterRow("---"));
    EXPECT_FALSE(MarkdownTable::isDelimiterRow("| --- | x |"));
}

TEST(MarkdownTable, CountsAlignmentsAndCellText) {
    auto t = table("| a | b | c | d |\n| --- | :-- | :-: | --: |\n| x \\| y | 2 |\n");
    EXPECT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.bodyRowCount(), 2);
    EXPECT_EQ(t.columnCount(), 4);
    EXPECT_EQ(t.alignments,
              (QList<TableColumnAlignment>{TableColumnAlignment::none, TableColumnAlignment::left,
                                           TableColumnAlignment::center, TableColumnAlignment::right}));
    EXPECT_EQ(t.cellText({1, 0}), "x | y");
    EXPECT_EQ(t.cellText({1, 3}), "");
    EXPECT_EQ(t.cellText({2, 0}), ""); // trailing line feed: one empty row
    EXPECT_EQ(t.cellText({9, 0}), "");
}

TEST(MarkdownTable, EscapesCellContent) {
    EXPECT_EQ(MarkdownTable::escapeCellContent("a|b"), "a\\|b");
    EXPECT_EQ(MarkdownTable::escapeCellContent("a\\|b"), "a\\|b");
    EXPECT_EQ(MarkdownTable::escapeCellContent("a\\\\|b"), "a\\\\\\|b");
    EXPECT_EQ(MarkdownTable::escapeCellContent(" one\r\ntwo\nthree\rfour "), "one two three four");
    EXPECT_EQ(MarkdownTable::unescapeCellContent("a\\|b\\|"), "a|b|");
}

TEST(MarkdownTable, MapsOffsetsToCellsAndContentRanges) {
    const QString s = "| ab | cd |\n| --- | --- |\n| ef |";
    auto t = table(s);
    EXPECT_EQ(t.contentRange({0, 1}), (TextRange{7, 2}));
    EXPECT_EQ(s.mid(7, 2), "cd");
    EXPECT_EQ(t.contentRange({1, 0}), (TextRange{28, 2}));
    EXPECT_EQ(s.mid(28, 2), "ef");
    EXPECT_EQ(t.contentRange({1, 1}), (TextRange{30, 0})); // row shorter than the column
    EXPECT_EQ(t.cell(0), (TableCellPosition{0, 0}));
    EXPECT_EQ(t.cell(5), (TableCellPosition{0, 0}));  // right before a separator
    EXPECT_EQ(t.cell(6), (TableCellPosition{0, 1}));  // right after it
    EXPECT_EQ(t.cell(10), (TableCellPosition{0, 1})); // in the trail
    EXPECT_EQ(t.cell(15), (TableCellPosition{0, 0})); // delimiter line
    EXPECT_EQ(t.cell(28), (TableCellPosition{1, 0}));
}

TEST(MarkdownTable, SetsCells) {
    auto t = table("a | b\n--- | ---\nx | y");
    EXPECT_EQ(t.settingCell({1, 1}, "new|text").source(), "a | b\n--- | ---\nx | new\\|text");
    // A blank first cell gets a leading pipe so the row keeps its cell count.
    auto blanked = t.settingCell({1, 0}, "");
    EXPECT_EQ(blanked.source(), "a | b\n--- | ---\n| | y");
    EXPECT_EQ(MarkdownTable::parse(blanked.source())->lines[2].segments.size(), 2);
    // A short row grows.
    auto shortRow = table("| a | b | c |\n| - | - | - |\n| x");
    EXPECT_EQ(shortRow.settingCell({1, 2}, "z").source(), "| a | b | c |\n| - | - | - |\n| x |  | z |");
    EXPECT_EQ(shortRow.settingCell({1, 2}, ""), shortRow);
    EXPECT_EQ(shortRow.settingCell({5, 0}, "q"), shortRow);
}

TEST(MarkdownTable, InsertsAndDeletesRowsAndColumns) {
    auto t = table("  | a | b |\n  | --- | --- |\n  | 1 | 2 |");
    EXPECT_EQ(t.insertingRow(0).source(), "  | a | b |\n  | --- | --- |\n  |  |  |\n  | 1 | 2 |");
    EXPECT_EQ(t.insertingRow(99).source(), "  | a | b |\n  | --- | --- |\n  | 1 | 2 |\n  |  |  |");
    EXPECT_FALSE(t.deletingRow(0));
    EXPECT_FALSE(t.deletingRow(2));
    EXPECT_EQ(t.deletingRow(1)->source(), "  | a | b |\n  | --- | --- |");
    EXPECT_EQ(t.insertingColumn(1).source(), "  | a |  | b |\n  | --- | --- | --- |\n  | 1 |  | 2 |");
    EXPECT_EQ(t.insertingColumn(2).source(), "  | a | b |  |\n  | --- | --- | --- |\n  | 1 | 2 |  |");
    EXPECT_EQ(t.insertingColumn(2).alignments.last(), TableColumnAlignment::none);
    auto bare = table("a | b\n--- | ---");
    EXPECT_EQ(bare.insertingColumn(0).source(), "|  |a | b\n| --- |--- | ---");
    EXPECT_EQ(bare.insertingColumn(2).source(), "a | b |  |\n--- | --- | --- |");
    EXPECT_EQ(t.deletingColumn(0)->source(), "  | b |\n  | --- |\n  | 2 |");
    EXPECT_FALSE(table("| a |\n| --- |").deletingColumn(0));
    EXPECT_FALSE(t.deletingColumn(2));
}

TEST(MarkdownTable, SetsAlignments) {
    auto t = table("| a | b | c |\n| --- | :--------: | - |");
    EXPECT_EQ(t.settingAlignment(TableColumnAlignment::center, 0).lines[1].segments[0], " :---: ");
    EXPECT_EQ(t.settingAlignment(TableColumnAlignment::left, 1).lines[1].segments[1], " :-------- ");
    EXPECT_EQ(t.settingAlignment(TableColumnAlignment::right, 2).lines[1].segments[2], " ---: ");
    EXPECT_EQ(t.settingAlignment(TableColumnAlignment::right, 2).alignments[2], TableColumnAlignment::right);
    EXPECT_EQ(t.settingAlignment(TableColumnAlignment::left, 7), t);
}

TEST(MarkdownTable, AppliesActions) {
    auto t = table("| a | b |\n| --- | --- |\n| 1 | 2 |");
    EXPECT_FALSE(t.applying(TableEditAction::insertRowAbove(), {0, 0}));
    EXPECT_FALSE(t.applying(TableEditAction::deleteRow(), {0, 0}));
    EXPECT_FALSE(table("| a |\n| - |").applying(TableEditAction::deleteColumn(), {0, 0}));
    auto below = t.applying(TableEditAction::insertRowBelow(), {0, 1});
    ASSERT_TRUE(below);
    EXPECT_EQ(below->first.source(), "| a | b |\n| --- | --- |\n|  |  |\n| 1 | 2 |");
    EXPECT_EQ(below->second, (TableCellPosition{1, 1}));
    auto deleted = t.applying(TableEditAction::deleteRow(), {5, 9});
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->second, (TableCellPosition{0, 1}));
    auto colDeleted = t.applying(TableEditAction::deleteColumn(), {1, 1});
    EXPECT_EQ(colDeleted->second, (TableCellPosition{1, 0}));
    auto right = t.applying(TableEditAction::insertColumnRight(), {1, 1});
    EXPECT_EQ(right->second, (TableCellPosition{1, 2}));
    EXPECT_EQ(right->first.columnCount(), 3);
    EXPECT_EQ(t.applying(TableEditAction::align(TableColumnAlignment::center), {0, 0})->first.alignments[0],
              TableColumnAlignment::center);
}

TEST(MarkdownTable, Navigates) {
    auto t = table("| a | b |\n| --- | --- |\n| 1 | 2 |");
    using T = TableNavigationTarget;
    using M = TableNavigationMove;
    struct Case {
        M move;
        TableCellPosition from;
        T expected;
    };
    const Case cases[] = {
        {M::nextCell, {0, 0}, T::cell({0, 1})},
        {M::nextCell, {0, 1}, T::cell({1, 0})},
        {M::nextCell, {1, 1}, T::appendRow({2, 0})},
        {M::previousCell, {0, 0}, T::stay()},
        {M::previousCell, {1, 0}, T::cell({0, 1})},
        {M::nextRow, {1, 1}, T::appendRow({2, 1})},
        {M::up, {0, 1}, T::exitAbove()},
        {M::down, {1, 0}, T::exitBelow()},
        {M::down, {0, 1}, T::cell({1, 1})},
        {M::up, {9, 9}, T::cell({0, 1})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.target(c.move, c.from), c.expected);
}

TEST(MarkdownTable, MakesNewTableSource) {
    EXPECT_EQ(MarkdownTable::newTableSource(2, {"p"}), "| p |  |\n| --- | --- |\n|  |  |");
    EXPECT_EQ(MarkdownTable::newTableSource(0, {}), "|  |\n| --- |\n|  |");
    EXPECT_TRUE(MarkdownTable::parse(MarkdownTable::newTableSource(3, {"a|b"})));
}

TEST(MarkdownTable, GuardsWriterEditsAroundTables) {
    const QString text = "above\n| a |\n| - |\nbelow";
    const QList<TextRange> tables{{6, 11}}; // "| a |\n| - |"
    auto allows = [&](TextRange r, const QString& replacement) {
        return MarkdownTable::allowsWriterEdit(r, replacement, text, tables);
    };
    EXPECT_FALSE(allows({6, 0}, "x"));  // typing at the first character
    EXPECT_FALSE(allows({17, 0}, "x")); // right after the last one
    EXPECT_TRUE(allows({6, 11}, ""));   // the whole table
    EXPECT_TRUE(allows({0, 23}, ""));   // everything
    EXPECT_FALSE(allows({8, 2}, ""));   // inside
    EXPECT_FALSE(allows({17, 1}, ""));  // the line feed after the table
    EXPECT_TRUE(allows({0, 6}, ""));    // the line above with its line feed
    EXPECT_TRUE(allows({0, 6}, "new\n"));
    EXPECT_FALSE(allows({0, 6}, "new"));
    EXPECT_FALSE(allows({3, 3}, ""));  // part of the line above
    EXPECT_TRUE(allows({0, 2}, "zz")); // elsewhere
}

// Edits on random tables keep the source parseable with the expected shape.
TEST(MarkdownTable, RandomEditsKeepTablesWellFormed) {
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    const QStringList words{"", "x", "a|b", "\\", "é", "😀", " pad "};
    for (int round = 0; round < 200; ++round) {
        auto t = table("| a | b |\n| --- | --- |\n| 1 | 2 |");
        for (int step = 0; step < 12; ++step) {
            const TableCellPosition p{rng.bounded(5), rng.bounded(5)};
            const int op = rng.bounded(4);
            if (op == 0) {
                t = t.settingCell(p, words[rng.bounded(words.size())]);
            } else {
                static const TableEditAction actions[] = {
                    TableEditAction::insertRowAbove(),
                    TableEditAction::insertRowBelow(),
                    TableEditAction::insertColumnLeft(),
                    TableEditAction::insertColumnRight(),
                    TableEditAction::deleteRow(),
                    TableEditAction::deleteColumn(),
                    TableEditAction::align(TableColumnAlignment::right)};
                if (auto r = t.applying(actions[rng.bounded(7)], p))
                    t = r->first;
            }
            auto reparsed = MarkdownTable::parse(t.source());
            ASSERT_TRUE(reparsed) << "seed " << seed << ": " << t.source().toStdString();
            ASSERT_EQ(reparsed->columnCount(), t.columnCount()) << "seed " << seed;
            ASSERT_EQ(reparsed->rowCount(), t.rowCount()) << "seed " << seed;
        }
    }
}
