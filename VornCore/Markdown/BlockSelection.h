#pragma once

// Turning a caret or an address into a block of a BlockDocument, the subtree
// of a list item, the sibling slots of a block and the reorder plan of a
// dragged block. Pure functions; any thread.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Markdown/BlockDocument.h"

#include <QList>
#include <optional>
#include <ostream>

namespace vorn {

// Names a block from outside the block list.
struct BlockAddress {
    enum class Kind { rawOffset, table };
    Kind kind = Kind::rawOffset;
    qsizetype value = 0; // the UTF-16 offset, or the 0-based ordinal among the note's tables

    static BlockAddress rawOffset(qsizetype offset) { return {Kind::rawOffset, offset}; }
    static BlockAddress table(qsizetype ordinal) { return {Kind::table, ordinal}; }
    friend bool operator==(const BlockAddress&, const BlockAddress&) = default;
};

struct ResolvedBlock {
    enum class Kind { block, emptyLine };
    Kind kind = Kind::block;
    qsizetype value = 0; // block index, or the raw line no block covers

    static ResolvedBlock block(qsizetype index) { return {Kind::block, index}; }
    static ResolvedBlock emptyLine(qsizetype line) { return {Kind::emptyLine, line}; }
    friend bool operator==(const ResolvedBlock&, const ResolvedBlock&) = default;
};

std::ostream& operator<<(std::ostream& os, const ResolvedBlock& r);

namespace BlockSelectionResolver {

struct ReorderPlan {
    qsizetype steps = 0;   // sibling slots to move; negative is up
    double indicatorY = 0; // where the drop line is drawn, in the frames' space
    friend bool operator==(const ReorderPlan&, const ReorderPlan&) = default;
};

// Line feeds among the first min(offset, length) units; negative gives 0.
int lineIndex(qsizetype utf16Offset, const QString& text);
ResolvedBlock resolve(qsizetype rawCaret, const BlockDocument& document);
std::optional<ResolvedBlock> resolve(BlockAddress address, const BlockDocument& document);
// Every block of the same depth between the nearest shallower blocks around it.
QList<qsizetype> siblingSlots(qsizetype index, const QList<DocumentBlock>& blocks);
// Union of the frames of the block's subtree; frames may be fewer than blocks.
// Requires a valid index.
Rect slotFrame(qsizetype index, const QList<DocumentBlock>& blocks, const QList<Rect>& frames);
ReorderPlan planReorder(qsizetype sourceIndex, const QList<DocumentBlock>& blocks, const QList<Rect>& frames,
                        double pointerY);

} // namespace BlockSelectionResolver

namespace BlockStructuralCommand {
// A list item with every following deeper block; any other block alone.
// Half-open [first, second). Requires a valid index.
std::pair<qsizetype, qsizetype> subtreeBlockRange(qsizetype index, const QList<DocumentBlock>& blocks);
} // namespace BlockStructuralCommand

} // namespace vorn
