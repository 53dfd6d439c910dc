#include "VornCore/Markdown/BlockSelection.h"

#include <cassert>

namespace vorn {

std::ostream& operator<<(std::ostream& os, const ResolvedBlock& r) {
    return os << (r.kind == ResolvedBlock::Kind::block ? "block " : "emptyLine ") << r.value;
}

namespace BlockStructuralCommand {

std::pair<qsizetype, qsizetype> subtreeBlockRange(qsizetype i, const QList<DocumentBlock>& blocks) {
    assert(i >= 0 && i < blocks.size());
    if (!blocks[i].kind.isListItem())
        return {i, i + 1};
    const int depth = blocks[i].listDepth;
    qsizetype j = i + 1;
    while (j < blocks.size() && blocks[j].listDepth > depth)
        ++j;
    return {i, j};
}

} // namespace BlockStructuralCommand

namespace BlockSelectionResolver {

int lineIndex(qsizetype offset, const QString& text) {
    const qsizetype end = std::clamp<qsizetype>(offset, 0, text.size());
    int lines = 0;
    for (qsizetype k = 0; k < end; ++k) {
        if (text[k] == u'\n')
            ++lines;
    }
    return lines;
}

ResolvedBlock resolve(qsizetype rawCaret, const BlockDocument& document) {
    const int line = lineIndex(rawCaret, document.rawMarkdown);
    for (qsizetype i = 0; i < document.blocks.size(); ++i) {
        const LineRange& r = document.blocks[i].lineRange;
        if (r.lowerBound <= line && line < r.upperBound)
            return ResolvedBlock::block(i);
    }
    return ResolvedBlock::emptyLine(line);
}

std::optional<ResolvedBlock> resolve(BlockAddress address, const BlockDocument& document) {
    if (address.kind == BlockAddress::Kind::rawOffset)
        return resolve(address.value, document);
    qsizetype ordinal = 0;
    for (qsizetype i = 0; i < document.blocks.size(); ++i) {
        if (document.blocks[i].kind.kind != BlockKind::Case::table)
            continue;
        if (ordinal == address.value)
            return ResolvedBlock::block(i);
        ++ordinal;
    }
    return std::nullopt;
}

QList<qsizetype> siblingSlots(qsizetype index, const QList<DocumentBlock>& blocks) {
    if (index < 0 || index >= blocks.size())
        return {};
    const int depth = blocks[index].listDepth;
    QList<qsizetype> before;
    for (qsizetype j = index - 1; j >= 0; --j) {
        if (blocks[j].listDepth < depth)
            break;
        if (blocks[j].listDepth == depth)
            before.prepend(j);
    }
    QList<qsizetype> slotList = before;
    slotList.append(index);
    qsizetype j = BlockStructuralCommand::subtreeBlockRange(index, blocks).second;
    while (j < blocks.size()) {
        if (blocks[j].listDepth < depth)
            break;
        if (blocks[j].listDepth == depth) {
            slotList.append(j);
            j = blocks[j].kind.isListItem() ? BlockStructuralCommand::subtreeBlockRange(j, blocks).second
                                            : j + 1;
        } else {
            ++j;
        }
    }
    return slotList;
}

Rect slotFrame(qsizetype index, const QList<DocumentBlock>& blocks, const QList<Rect>& frames) {
    const auto [from, to] = BlockStructuralCommand::subtreeBlockRange(index, blocks);
    Rect united = Rect::null();
    for (qsizetype j = from; j < to && j < frames.size(); ++j)
        united = united.united(frames[j]);
    return united;
}

ReorderPlan planReorder(qsizetype sourceIndex, const QList<DocumentBlock>& blocks, const QList<Rect>& frames,
                        double pointerY) {
    const QList<qsizetype> slotList = siblingSlots(sourceIndex, blocks);
    const qsizetype p = slotList.indexOf(sourceIndex);
    if (p < 0 || slotList.size() == 1)
        return {0, pointerY};
    QList<Rect> rects;
    for (qsizetype s : slotList)
        rects.append(slotFrame(s, blocks, frames));
    qsizetype below = 0;
    double indicator = rects[0].minY();
    for (qsizetype k = 0; k < rects.size(); ++k) {
        if (rects[k].midY() < pointerY) {
            if (k != p)
                ++below;
            indicator = rects[k].maxY();
        }
    }
    return {below - p, indicator};
}

} // namespace BlockSelectionResolver

} // namespace vorn
