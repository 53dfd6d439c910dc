#include "VornCore/Markdown/BlockSelection.h"

#include <gtest/gtest.h>

using namespace vorn;
using BlockSelectionResolver::ReorderPlan;

namespace {
DocumentBlock block(int line, int depth, BlockKind kind = BlockKind::bulletListItem()) {
    return {kind, {}, {}, {line, line + 1}, depth};
}
} // namespace

TEST(BlockSelection, LineIndex) {
    EXPECT_EQ(BlockSelectionResolver::lineIndex(0, "a\nb"), 0);
    EXPECT_EQ(BlockSelectionResolver::lineIndex(2, "a\nb"), 1);
    EXPECT_EQ(BlockSelectionResolver::lineIndex(99, "a\nb\n"), 2);
    EXPECT_EQ(BlockSelectionResolver::lineIndex(-3, "a\nb"), 0);
    EXPECT_EQ(BlockSelectionResolver::lineIndex(3, "a\r\nb"), 1);
}

TEST(BlockSelection, ResolvesCaretsAndAddresses) {
    const BlockDocument doc = BlockDocument::parse("one\n\ntwo\n\n| a |\n| - |\n\n| b |\n| - |");
    EXPECT_EQ(BlockSelectionResolver::resolve(5, doc), ResolvedBlock::block(1));
    EXPECT_EQ(BlockSelectionResolver::resolve(4, doc), ResolvedBlock::emptyLine(1));
    EXPECT_EQ(BlockSelectionResolver::resolve(0, BlockDocument::parse("")), ResolvedBlock::emptyLine(0));
    EXPECT_EQ(BlockSelectionResolver::resolve(BlockAddress::table(1), doc), ResolvedBlock::block(3));
    EXPECT_EQ(BlockSelectionResolver::resolve(BlockAddress::table(2), doc), std::nullopt);
    EXPECT_EQ(BlockSelectionResolver::resolve(BlockAddress::table(-1), doc), std::nullopt);
    EXPECT_EQ(BlockSelectionResolver::resolve(BlockAddress::table(0), BlockDocument::parse("x")),
              std::nullopt);
}

TEST(BlockSelection, SubtreesAndSiblings) {
    // p, a, a1, a11, b, b1, q
    const QList<DocumentBlock> blocks{
        block(0, 0, BlockKind::paragraph()), block(1, 0), block(2, 1), block(3, 2), block(4, 0), block(5, 1),
        block(6, 0, BlockKind::table())};
    EXPECT_EQ(BlockStructuralCommand::subtreeBlockRange(0, blocks), (std::pair<qsizetype, qsizetype>{0, 1}));
    EXPECT_EQ(BlockStructuralCommand::subtreeBlockRange(1, blocks), (std::pair<qsizetype, qsizetype>{1, 4}));
    EXPECT_EQ(BlockStructuralCommand::subtreeBlockRange(5, blocks), (std::pair<qsizetype, qsizetype>{5, 6}));
    EXPECT_EQ(BlockSelectionResolver::siblingSlots(0, blocks), (QList<qsizetype>{0, 1, 4, 6}));
    EXPECT_EQ(BlockSelectionResolver::siblingSlots(2, blocks), (QList<qsizetype>{2}));
    EXPECT_EQ(BlockSelectionResolver::siblingSlots(5, blocks), (QList<qsizetype>{5}));
    EXPECT_TRUE(BlockSelectionResolver::siblingSlots(9, blocks).isEmpty());
    const QList<DocumentBlock> nested{block(0, 0), block(1, 1), block(2, 2), block(3, 1), block(4, 0)};
    EXPECT_EQ(BlockStructuralCommand::subtreeBlockRange(0, nested), (std::pair<qsizetype, qsizetype>{0, 4}));
    EXPECT_EQ(BlockSelectionResolver::siblingSlots(3, nested), (QList<qsizetype>{1, 3}));
}

TEST(BlockSelection, PlansReorders) {
    const QList<DocumentBlock> blocks{
        block(0, 0, BlockKind::paragraph()), block(1, 0, BlockKind::paragraph()),
        block(2, 0, BlockKind::paragraph()), block(3, 0, BlockKind::paragraph())};
    const QList<Rect> frames{Rect(0, 0, 10, 10), Rect(0, 10, 10, 10), Rect(0, 20, 10, 10),
                             Rect(0, 30, 10, 10)};
    EXPECT_EQ(BlockSelectionResolver::planReorder(1, blocks, frames, 26), (ReorderPlan{1, 30}));
    EXPECT_EQ(BlockSelectionResolver::planReorder(1, blocks, frames, -5), (ReorderPlan{-1, 0}));
    EXPECT_EQ(BlockSelectionResolver::planReorder(1, blocks, frames, 99), (ReorderPlan{2, 40}));
    EXPECT_EQ(BlockSelectionResolver::planReorder(1, blocks, frames, 5), (ReorderPlan{-1, 0})); // at a middle
    EXPECT_EQ(BlockSelectionResolver::planReorder(1, blocks, frames.mid(0, 2), 99), (ReorderPlan{0, 20}));
    EXPECT_EQ(BlockSelectionResolver::planReorder(7, blocks, frames, 12.5), (ReorderPlan{0, 12.5}));
    const QList<DocumentBlock> single{block(0, 0, BlockKind::paragraph())};
    EXPECT_EQ(BlockSelectionResolver::planReorder(0, single, {Rect(0, 0, 1, 1)}, 3), (ReorderPlan{0, 3}));
    EXPECT_TRUE(BlockSelectionResolver::slotFrame(0, single, {}).isNull());
}
