#include "VornCore/Markdown/BlockStructuralCommand.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace vorn;
namespace BSC = BlockStructuralCommand;

namespace {

qsizetype blockOnLine(const BlockDocument& doc, int line) {
    for (qsizetype i = 0; i < doc.blocks.size(); ++i) {
        if (doc.blocks[i].lineRange.lowerBound == line)
            return i;
    }
    ADD_FAILURE() << "no block on line " << line;
    return -1;
}

using Command = StructuralEditResult (*)(qsizetype, const BlockDocument&);

struct Case {
    const char* name;
    Command command;
    const char* before;
    int line;
    const char* after;
    qsizetype caret = -1; // -1: not checked
};

} // namespace

TEST(BlockStructuralCommand, CommandsOnLines) {
    const Case cases[] = {
        {"indent bullet", BSC::indent, "- a\n- b", 1, "- a\n  - b", 8},
        {"indent ordered", BSC::indent, "1. a\n2. b", 1, "1. a\n   1. b", 11},
        {"indent first item", BSC::indent, "- a\n- b", 0, "- a\n- b"},
        {"indent after paragraph", BSC::indent, "p\n- b", 1, "p\n- b"},
        {"indent continues nested", BSC::indent, "1. a\n   1. x\n2. b\n3. c", 2,
         "1. a\n   1. x\n   2. b\n2. c"},
        {"indent tab", BSC::indent, "- a\n\t- x\n- b\n\t- y", 2, "- a\n\t- x\n  - b\n      - y"},
        {"outdent", BSC::outdent, "- a\n  - b", 1, "- a\n- b", 6},
        {"outdent ordered", BSC::outdent, "3. a\n   1. b", 1, "3. a\n4. b"},
        {"outdent bullet under ordered", BSC::outdent, "3. a\n   - b", 1, "3. a\n- b"},
        {"outdent top level", BSC::outdent, "- a\n- b", 1, "- a\n- b"},
        {"delete only", BSC::remove, "p", 0, "", 0},
        {"delete middle", BSC::remove, "a\n\nb\n\nc", 2, "a\n\nc", 3},
        {"delete with subtree", BSC::remove, "- a\n  - x\n- b", 0, "- b", 0},
        {"duplicate paragraph", BSC::duplicate, "p", 0, "p\n\np", 3},
        {"duplicate item", BSC::duplicate, "- a\n- b", 0, "- a\n- a\n- b", 6},
        {"move down", BSC::moveDown, "- a\n\n- b", 0, "- b\n\n- a", 7},
        {"move last down", BSC::moveDown, "- a\n- b", 1, "- a\n- b"},
        {"move first up", BSC::moveUp, "- a\n- b", 0, "- a\n- b"},
        {"move up", BSC::moveUp, "a\n\nb", 2, "b\n\na", 0},
        {"move nested into shallower", BSC::moveDown, "- a\n  - x\n- b", 1, "- a\n  - x\n- b"},
        {"move with subtree", BSC::moveDown, "- a\n  - x\n- b", 0, "- b\n- a\n  - x", 6},
    };
    for (const Case& c : cases) {
        const BlockDocument doc = BlockDocument::parse(c.before);
        const StructuralEditResult r = c.command(blockOnLine(doc, c.line), doc);
        EXPECT_EQ(r.rawMarkdown.toStdString(), c.after) << c.name;
        if (c.caret >= 0) {
            EXPECT_EQ(r.selection, (TextRange{c.caret, 0})) << c.name;
        }
        if (QString(c.before) == QString(c.after)) {
            EXPECT_EQ(r.selection, (TextRange{0, 0})) << c.name;
        }
    }
}

TEST(BlockStructuralCommand, RenumbersAfterWidthChange) {
    // Outdenting 9 under 8 gives a list whose later numbers widen.
    const BlockDocument doc = BlockDocument::parse("8. a\n   1. b\n9. c\n   text\n   - sub");
    const auto r = BSC::outdent(1, doc);
    EXPECT_EQ(r.rawMarkdown.toStdString(), "8. a\n9. b\n10. c\n    text\n    - sub");
}

TEST(BlockStructuralCommand, InsertsParagraphs) {
    const BlockDocument p = BlockDocument::parse("p");
    EXPECT_EQ(BSC::insertParagraph(InsertPosition::below, 0, p), (StructuralEditResult{"p\n\n", {3, 0}}));
    EXPECT_EQ(BSC::insertParagraph(InsertPosition::above, 0, p), (StructuralEditResult{"\n\np", {0, 0}}));
    const BlockDocument list = BlockDocument::parse("- a\n- b\n\nafter");
    EXPECT_EQ(BSC::insertParagraphAfterBlock(0, list),
              (StructuralEditResult{"- a\n- b\n\n\n\nafter", {9, 0}}));
    EXPECT_EQ(BSC::insertParagraphAfterBlock(2, list),
              (StructuralEditResult{"- a\n- b\n\nafter\n\n", {16, 0}}));
    EXPECT_EQ(BSC::insertParagraphAfterBlock(7, list), (StructuralEditResult{list.rawMarkdown, {0, 0}}));
}

TEST(BlockStructuralCommand, ReordersBySteps) {
    const BlockDocument doc = BlockDocument::parse("a\n\nb\n\nc");
    EXPECT_EQ(BSC::reorder(0, 2, doc).rawMarkdown, "b\n\nc\n\na");
    EXPECT_EQ(BSC::reorder(2, -2, doc).rawMarkdown, "c\n\na\n\nb");
    const BlockDocument two = BlockDocument::parse("a\n\nb");
    EXPECT_EQ(BSC::reorder(0, 3, two), (StructuralEditResult{"b\n\na", {3, 0}}));
    EXPECT_EQ(BSC::reorder(0, 0, two), (StructuralEditResult{"a\n\nb", {0, 0}}));
}

TEST(BlockStructuralCommand, EditsTables) {
    const QString raw = "x\n\n| a | b | c |\n| - | - | - |\n| 1 | 2 | 3 |";
    const BlockDocument doc = BlockDocument::parse(raw);
    ASSERT_TRUE(BSC::table(1, doc));
    EXPECT_FALSE(BSC::table(0, doc));
    const auto appended = BSC::appendTableRow(1, 7, doc);
    EXPECT_EQ(appended.rawMarkdown, raw + "\n|  |  |  |");
    EXPECT_EQ(appended.selection, (TextRange{raw.size() + 10, 0}));
    const auto deleted = BSC::editTable(TableEditAction::deleteColumn(), {1, 0}, 1, doc);
    EXPECT_EQ(deleted.rawMarkdown, "x\n\n| b | c |\n| - | - |\n| 2 | 3 |");
    EXPECT_EQ(deleted.selection, (TextRange{26, 0})); // end of "2"
    EXPECT_EQ(BSC::editTable(TableEditAction::insertRowAbove(), {0, 0}, 1, doc).rawMarkdown, raw);
    EXPECT_EQ(BSC::editTable(TableEditAction::deleteRow(), {1, 0}, 0, doc).rawMarkdown, raw);
}

TEST(BlockStructuralCommand, LineHelpers) {
    using namespace BSC::detail;
    EXPECT_EQ(contentStartOffset("  - [ ] buy"), 8);
    EXPECT_EQ(contentStartOffset("## Title"), 3);
    EXPECT_EQ(contentStartOffset("  plain"), 2);
    EXPECT_EQ(orderedListNumber("3. x"), 3);
    EXPECT_EQ(orderedListNumber("  12. x"), 12);
    EXPECT_EQ(orderedListNumber("3) x"), std::nullopt);
    EXPECT_EQ(orderedListNumber("3"), std::nullopt);
    EXPECT_EQ(orderedListNumber("x"), std::nullopt);
    EXPECT_EQ(orderedListNumber("99999999999999999999. x"), std::nullopt);
    EXPECT_EQ(orderedListNumber("\u0663. x"), std::nullopt); // Arabic-Indic digit
    EXPECT_EQ(splitLines(""), QStringList{""});
    EXPECT_EQ(lineStartOffset(2, 1, {"ab", "c"}), 6);
}

// Commands on random notes never crash and keep a parseable, consistent result.
TEST(BlockStructuralCommand, RandomCommandsStayInBounds) {
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    const QStringList lines{"- a", "  - b", "    - c", "1. one",    "   2. two", "- [ ] t", "para",    "",
                            "# h", "> q",   "```",     "| a | b |", "| - | - |", "\t- tab", "10. ten", "---"};
    for (int round = 0; round < 60; ++round) {
        QStringList note;
        for (int k = rng.bounded(12); k >= 0; --k)
            note.append(lines[rng.bounded(lines.size())]);
        const BlockDocument doc = BlockDocument::parse(note.join('\n'), QString());
        for (qsizetype i = -1; i <= doc.blocks.size(); ++i) {
            const StructuralEditResult results[] = {
                BSC::indent(i, doc),
                BSC::outdent(i, doc),
                BSC::remove(i, doc),
                BSC::duplicate(i, doc),
                BSC::moveDown(i, doc),
                BSC::moveUp(i, doc),
                BSC::reorder(i, 2, doc),
                BSC::reorder(i, -2, doc),
                BSC::insertParagraphAfterBlock(i, doc),
                BSC::appendTableRow(i, 1, doc),
            };
            for (const auto& r : results) {
                ASSERT_LE(r.selection.end(), r.rawMarkdown.size()) << "seed " << seed << " " << r;
                ASSERT_GE(r.selection.location, 0) << "seed " << seed;
            }
        }
    }
}
