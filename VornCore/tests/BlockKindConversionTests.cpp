#include "VornCore/Markdown/BlockStructuralCommand.h"

#include <gtest/gtest.h>

using namespace vorn;
namespace BSC = BlockStructuralCommand;

namespace {
std::optional<StructuralEditResult> applyAt(const QString& raw, const BlockEdit& edit, qsizetype caret) {
    return BSC::apply(edit, BlockAddress::rawOffset(caret), BlockDocument::parse(raw, QString()));
}
std::string markdown(const std::optional<StructuralEditResult>& r) {
    return r ? r->rawMarkdown.toStdString() : std::string("<none>");
}
} // namespace

TEST(BlockKindConversion, TogglesAndTurnsInto) {
    struct Case {
        const char* raw;
        BlockEdit edit;
        qsizetype caret;
        const char* after;
        qsizetype newCaret = -1;
    };
    const Case cases[] = {
        {"## T", BlockEdit::toggleKind(BlockKind::heading(2)), 0, "T"},
        {"## T", BlockEdit::toggleKind(BlockKind::heading(3)), 0, "### T", 4},
        {"- [x] a", BlockEdit::toggleKind(BlockKind::taskListItem(false)), 0, "a"},
        {"- [x] a", BlockEdit::toggleTask(), 0, "- [ ] a", 6},
        {"  - [ ] a", BlockEdit::toggleTask(), 0, "  - [x] a", 8},
        {"p", BlockEdit::toggleTask(), 0, "<none>"},
        {"```swift\nx\n```", BlockEdit::toggleKind(BlockKind::codeBlock(std::nullopt, false)), 0, "x"},
        {"```\nx\n``` no", BlockEdit::toggleKind(BlockKind::codeBlock(std::nullopt, true)), 0, "x\n``` no"},
        {"a\nb\nc", BlockEdit::turnInto(BlockKind::heading(1)), 0, "# a b c", 2},
        {"a\nb\nc", BlockEdit::turnInto(BlockKind::blockquote()), 0, "> a\n> b\n> c"},
        {"a\nb\nc", BlockEdit::turnInto(BlockKind::bulletListItem()), 0, "- a\nb\nc", 2},
        {"a ``` b", BlockEdit::turnInto(BlockKind::codeBlock("js", true)), 0, "````js\na ``` b\n````", 7},
        {"p", BlockEdit::turnInto(BlockKind::codeBlock(std::nullopt, false)), 0, "    p", 4},
        {">a\n> b", BlockEdit::turnInto(BlockKind::paragraph()), 0, "a\nb"},
        {"T\n===", BlockEdit::turnInto(BlockKind::paragraph()), 0, "T"},
        {"# T\n\nnext", BlockEdit::turnInto(BlockKind::thematicBreak()), 0, "---\n\nnext", 0},
        {"p", BlockEdit::turnInto(BlockKind::table()), 0, "| p |  |\n| --- | --- |\n|  |  |", 3},
        {"p\nq", BlockEdit::turnInto(BlockKind::table()), 0, "| p q |  |\n| --- | --- |\n|  |  |"},
        {"```\ncode\n```", BlockEdit::turnInto(BlockKind::heading(2)), 0, "## code", 3},
        {"<div>\nx\n</div>", BlockEdit::turnInto(BlockKind::blockquote()), 0, "> <div>\nx\n</div>", 2},
        {"---", BlockEdit::turnInto(BlockKind::heading(1)), 0, "---"},
        {"p", BlockEdit::turnInto(BlockKind::htmlBlock()), 0, "p"},
        {"| a |\n| - |", BlockEdit::toggleKind(BlockKind::heading(1)), 0, "<none>"},
    };
    for (const Case& c : cases) {
        const auto r = applyAt(c.raw, c.edit, c.caret);
        EXPECT_EQ(markdown(r), c.after) << c.raw;
        if (r && c.newCaret >= 0) {
            EXPECT_EQ(r->selection, (TextRange{c.newCaret, 0})) << c.raw;
        }
    }
}

TEST(BlockKindConversion, TableConversionAddsSeparatorBeforeText) {
    EXPECT_EQ(markdown(applyAt("# p\nnext", BlockEdit::turnInto(BlockKind::table()), 0)),
              "| p |  |\n| --- | --- |\n|  |  |\n\nnext");
    // A blank line already follows: none is added.
    EXPECT_EQ(markdown(applyAt("p\n\nnext", BlockEdit::turnInto(BlockKind::table()), 0)),
              "| p |  |\n| --- | --- |\n|  |  |\n\nnext");
}

TEST(BlockKindConversion, EmptyLineForms) {
    EXPECT_EQ(applyAt("", BlockEdit::turnInto(BlockKind::codeBlock("x", true)), 0),
              (StructuralEditResult{"```\n\n```", {4, 0}}));
    EXPECT_EQ(applyAt("", BlockEdit::turnInto(BlockKind::bulletListItem()), 0),
              (StructuralEditResult{"- ", {2, 0}}));
    EXPECT_EQ(markdown(applyAt("", BlockEdit::turnInto(BlockKind::paragraph()), 0)), "");
    EXPECT_EQ(applyAt("a\n\nb", BlockEdit::turnInto(BlockKind::thematicBreak()), 2),
              (StructuralEditResult{"a\n---\nb", {2, 0}}));
    EXPECT_EQ(markdown(applyAt("a\n\nb", BlockEdit::turnInto(BlockKind::table()), 2)),
              "a\n\n|  |  |\n| --- | --- |\n|  |  |\n\nb");
    EXPECT_EQ(applyAt("a\n\nb", BlockEdit::turnInto(BlockKind::table()), 2)->selection, (TextRange{6, 0}));
    EXPECT_EQ(applyAt("", BlockEdit::remove(), 0), (StructuralEditResult{"", {0, 0}}));
    EXPECT_EQ(applyAt("a\n\nb", BlockEdit::remove(), 2), (StructuralEditResult{"a\nb", {2, 0}}));
    EXPECT_EQ(applyAt("a\n\nb", BlockEdit::insertParagraph(InsertPosition::below), 2),
              (StructuralEditResult{"a\n\n\n\nb", {3, 0}}));
    EXPECT_EQ(applyAt("a\n\nb", BlockEdit::insertParagraphAfter(), 2),
              (StructuralEditResult{"a\n\n\n\nb", {3, 0}}));
    EXPECT_FALSE(applyAt("a\n\nb", BlockEdit::move(1), 2));
    EXPECT_FALSE(applyAt("a\n\nb", BlockEdit::indent(), 2));
    EXPECT_FALSE(applyAt("a\n\nb", BlockEdit::duplicate(), 2));
    // A front-matter line is not blank: turning it into a heading would lose it.
    EXPECT_EQ(markdown(applyAt("---\nk: v\n---\n# H", BlockEdit::turnInto(BlockKind::heading(2)), 5)),
              "---\nk: v\n---\n# H");
}

TEST(BlockKindConversion, UnwrapAtStartAndAddresses) {
    EXPECT_FALSE(applyAt("> a\n> b", BlockEdit::unwrapAtStart(), 5));
    EXPECT_EQ(markdown(applyAt("> a\n> b", BlockEdit::unwrapAtStart(), 1)), "a\nb");
    EXPECT_FALSE(applyAt("plain", BlockEdit::unwrapAtStart(), 0));
    EXPECT_EQ(markdown(applyAt("```\nx\n```", BlockEdit::unwrapAtStart(), 4)), "x");
    EXPECT_FALSE(applyAt("```\nx\n```", BlockEdit::unwrapAtStart(), 0));
    const BlockDocument doc = BlockDocument::parse("| a |\n| - |", QString());
    EXPECT_FALSE(BSC::apply(BlockEdit::unwrapAtStart(), BlockAddress::table(0), doc));
    EXPECT_FALSE(BSC::apply(BlockEdit::appendTableRow(0), BlockAddress::table(1), doc));
    EXPECT_EQ(BSC::apply(BlockEdit::appendTableRow(0), BlockAddress::table(0), doc)->rawMarkdown,
              "| a |\n| - |\n|  |");
}

TEST(BlockKindConversion, EditEquality) {
    EXPECT_EQ(BlockEdit::move(2), BlockEdit::move(2));
    EXPECT_FALSE(BlockEdit::move(2) == BlockEdit::move(3));
    EXPECT_FALSE(BlockEdit::turnInto(BlockKind::heading(1)) == BlockEdit::turnInto(BlockKind::heading(2)));
    EXPECT_EQ(BlockEdit::editTable(TableEditAction::deleteRow(), {1, 1}),
              BlockEdit::editTable(TableEditAction::deleteRow(), {1, 1}));
    EXPECT_FALSE(BlockEdit::indent() == BlockEdit::outdent());
}
