#include "VornCore/Canvas/Presentation/WritingPresentation.h"

#include "VornCore/Canvas/Presentation/MarkRichText.h"
#include "VornCore/Canvas/Presentation/MarkTextLayout.h"

#include <algorithm>
#include <cmath>

namespace vorn {

size_t qHash(const WritingPresentation::Cell& cell, size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, cell.x);
    return combine(seed, cell.y);
}

WritingPresentation::WritingPresentation(QObject* parent) : QObject(parent) {}

WritingPresentation::Cells WritingPresentation::cellsOf(const Rect& rect) {
    if (rect.isNull())
        return {};
    const double c0 = std::floor(rect.minX() / cellSizeWorld);
    const double r0 = std::floor(rect.minY() / cellSizeWorld);
    const double c1 = std::floor(rect.maxX() / cellSizeWorld);
    const double r1 = std::floor(rect.maxY() / cellSizeWorld);
    constexpr double limit = 2305843009213693952.0; // 2^61: far beyond any canvas, safe to convert
    for (double v : {c0, r0, c1, r1})
        if (!std::isfinite(v) || std::abs(v) >= limit)
            return {true, {}};
    const auto x0 = static_cast<std::int64_t>(c0);
    const auto y0 = static_cast<std::int64_t>(r0);
    const auto x1 = static_cast<std::int64_t>(c1);
    const auto y1 = static_cast<std::int64_t>(r1);
    if (x1 < x0 || y1 < y0)
        return {true, {}};
    const std::int64_t columns = x1 - x0 + 1;
    const std::int64_t rows = y1 - y0 + 1;
    if (x1 - x0 > 255 || y1 - y0 > 255 || columns * rows > maxCellsPerRect)
        return {true, {}};
    Cells out;
    out.cells.reserve(static_cast<std::size_t>(columns * rows));
    for (std::int64_t x = x0; x <= x1; ++x)
        for (std::int64_t y = y0; y <= y1; ++y)
            out.cells.push_back({x, y});
    return out;
}

void WritingPresentation::store(Entry entry) {
    const QUuid id = entry.item.id;
    remove(id);
    const Cells cells = cellsOf(entry.item.boundsWorld);
    entries_.insert(id, std::move(entry));
    if (cells.broad) {
        broadIDs_.insert(id);
        return;
    }
    for (const Cell& cell : cells.cells)
        grid_[cell].insert(id);
}

void WritingPresentation::remove(const QUuid& id) {
    const auto it = entries_.find(id);
    if (it == entries_.end())
        return;
    const Rect bounds = it->item.boundsWorld;
    entries_.erase(it);
    broadIDs_.remove(id);
    const Cells cells = cellsOf(bounds);
    if (cells.broad)
        return;
    for (const Cell& cell : cells.cells) {
        const auto c = grid_.find(cell);
        if (c == grid_.end())
            continue;
        c->remove(id);
        if (c->isEmpty())
            grid_.erase(c);
    }
}

std::optional<Mark> WritingPresentation::excerptTextMark(const Excerpt& excerpt, const Entry* existing) {
    if (!excerpt.rendersText.value_or(false))
        return std::nullopt;
    Mark mark;
    const Excerpt* old = existing ? std::get_if<Excerpt>(&existing->record) : nullptr;
    if (old && existing->item.mark && old->ocrText == excerpt.ocrText && old->fontSize == excerpt.fontSize &&
        old->bounds.width() == excerpt.bounds.width()) {
        // Only moved: keep the parsed text.
        mark = *existing->item.mark;
        mark.position = excerpt.bounds.origin;
    } else {
        mark = MarkRichText::noteTextMark(excerpt.ocrText, excerpt.bounds.origin, excerpt.bounds.width(),
                                          excerpt.fontSize);
        mark.id = excerpt.id;
        ++sourceParseCount_;
    }
    mark.textAlignment = excerpt.textAlignment;
    return mark;
}

void WritingPresentation::synchronize(std::span<const Mark> marks, std::span<const Excerpt> excerpts) {
    QSet<QUuid> seen;
    bool changed = false;

    for (std::size_t i = 0; i < marks.size(); ++i) {
        const Mark& mark = marks[i];
        if (mark.kind != MarkKind::text)
            continue;
        seen.insert(mark.id);
        const auto order = static_cast<std::int64_t>(i);
        const auto it = entries_.constFind(mark.id);
        if (it != entries_.constEnd() && it->order == order) {
            const Mark* old = std::get_if<Mark>(&it->record);
            if (old && *old == mark)
                continue;
        }
        const auto bounds = MarkTextLayout::worldBounds(mark);
        if (!bounds)
            continue; // an earlier entry of this id stays as it was
        store(Entry{mark, WritingRenderItem{mark.id, mark, *bounds, false, false, std::nullopt, std::nullopt},
                    order});
        changed = true;
    }

    const auto m = static_cast<std::int64_t>(marks.size());
    for (std::size_t j = 0; j < excerpts.size(); ++j) {
        const Excerpt& excerpt = excerpts[j];
        seen.insert(excerpt.id);
        const std::int64_t order = m + static_cast<std::int64_t>(j);
        const auto it = entries_.constFind(excerpt.id);
        const Entry* existing = it != entries_.constEnd() ? &*it : nullptr;
        if (existing && existing->order == order) {
            const Excerpt* old = std::get_if<Excerpt>(&existing->record);
            if (old && *old == excerpt)
                continue;
        }
        std::optional<Mark> textMark = excerptTextMark(excerpt, existing);
        std::optional<Rect> bounds;
        if (textMark)
            bounds = MarkTextLayout::worldBounds(*textMark);
        store(Entry{excerpt,
                    WritingRenderItem{excerpt.id, std::move(textMark), bounds.value_or(excerpt.bounds), true,
                                      excerpt.sourceRemoved, excerpt.noteID, excerpt.linkedNodeID},
                    order});
        changed = true;
    }

    std::vector<QUuid> stale;
    for (auto it = entries_.constBegin(); it != entries_.constEnd(); ++it)
        if (!seen.contains(it.key()))
            stale.push_back(it.key());
    for (const QUuid& id : stale) {
        remove(id);
        changed = true;
    }

    if (changed) {
        emit objectWillChange();
        ++revision_;
        emit revisionChanged(revision_);
    }
}

std::optional<WritingRenderItem> WritingPresentation::item(const QUuid& id) const {
    const auto it = entries_.constFind(id);
    if (it == entries_.constEnd())
        return std::nullopt;
    return it->item;
}

std::vector<WritingRenderItem> WritingPresentation::items(const Rect& in,
                                                          const QSet<QUuid>& pinnedIDs) const {
    QSet<QUuid> candidates = broadIDs_;
    candidates.unite(pinnedIDs);
    const Cells cells = cellsOf(in);
    if (cells.broad) {
        for (auto it = entries_.constBegin(); it != entries_.constEnd(); ++it)
            candidates.insert(it.key());
    } else {
        for (const Cell& cell : cells.cells)
            if (const auto c = grid_.constFind(cell); c != grid_.constEnd())
                candidates.unite(*c);
    }
    std::vector<const Entry*> kept;
    for (const QUuid& id : candidates) {
        const auto it = entries_.constFind(id);
        if (it == entries_.constEnd())
            continue;
        if (pinnedIDs.contains(id) || it->item.boundsWorld.intersects(in))
            kept.push_back(&*it);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Entry* a, const Entry* b) { return a->order < b->order; });
    std::vector<WritingRenderItem> out;
    out.reserve(kept.size());
    for (const Entry* e : kept)
        out.push_back(e->item);
    return out;
}

} // namespace vorn
