#pragma once

// The index of the canvas's writing items (text marks and excerpts) from
// which everything that draws or inspects them reads: drawable items with
// world bounds, in a uniform grid of 512-point cells, queried by world
// rectangle or by id.
//
// The canvas model calls synchronize() with its complete arrays after every
// change of marks or excerpts. Only items whose source value or array
// position changed are rebuilt; an excerpt that only moved keeps its parsed
// text. revision() moves by exactly one after a call that stored or removed
// an entry, and never otherwise; each increase emits objectWillChange() then
// revisionChanged().
//
// Invariants after every public call: each entry's id is in the grid cells
// under its bounds, or in the broad set when the bounds cover more than 256
// cells or lie too far out, or nowhere when its bounds are null; no empty cell
// is kept; orders are 0...m-1 for the m marks passed, then m... for excerpts.
//
// Main thread only, like the canvas model that owns it.

#include "VornCore/Canvas/Presentation/WritingRenderItem.h"
#include "VornCore/Document/Excerpt.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace vorn {

class WritingPresentation final : public QObject {
    Q_OBJECT

public:
    static constexpr double cellSizeWorld = 512;
    static constexpr std::int64_t maxCellsPerRect = 256;

    explicit WritingPresentation(QObject* parent = nullptr);

    void synchronize(std::span<const Mark> marks, std::span<const Excerpt> excerpts);
    std::optional<WritingRenderItem> item(const QUuid& id) const;
    // Items touching the rectangle, plus the pinned ones wherever they are, in drawing order.
    std::vector<WritingRenderItem> items(const Rect& inWorld, const QSet<QUuid>& pinnedIDs) const;

    std::uint64_t revision() const { return revision_; }
    // Times an excerpt's text was parsed into a text mark; only grows.
    int sourceParseCount() const { return sourceParseCount_; }

    // For tests of the index invariants.
    std::size_t entryCount() const { return static_cast<std::size_t>(entries_.size()); }
    std::size_t cellCount() const { return static_cast<std::size_t>(grid_.size()); }
    std::size_t broadCount() const { return static_cast<std::size_t>(broadIDs_.size()); }

signals:
    void objectWillChange();
    void revisionChanged(quint64 value);

private:
    using Record = std::variant<Mark, Excerpt>;
    struct Entry {
        Record record;
        WritingRenderItem item;
        std::int64_t order = 0;
    };
    struct Cell {
        std::int64_t x = 0;
        std::int64_t y = 0;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    friend size_t qHash(const Cell& cell, size_t seed) noexcept;
    struct Cells {
        bool broad = false;
        std::vector<Cell> cells;
    };

    static Cells cellsOf(const Rect& rect);
    void store(Entry entry);
    void remove(const QUuid& id);
    std::optional<Mark> excerptTextMark(const Excerpt& excerpt, const Entry* existing);

    QHash<QUuid, Entry> entries_;
    QHash<Cell, QSet<QUuid>> grid_;
    QSet<QUuid> broadIDs_;
    std::uint64_t revision_ = 0;
    int sourceParseCount_ = 0;
};

} // namespace vorn
