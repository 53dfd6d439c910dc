#pragma once

// The strokes of a canvas by id, each with the box of its samples, so that a
// press finds the strokes of the ink marks and of the selection by a look-up
// per id instead of a pass over every stroke. Built once from one stroke
// list; whoever keeps one builds it again when the list changes (the ink
// store's presentation revision says when).
//
// Holds pointers to the strokes it was built from: they must outlive the
// lookup and stay unchanged while it is used (shared strokes are immutable,
// so a lookup built from a shared list stays valid while the list is held).
//
// A plain value; any thread, once built.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Ink/InkStroke.h"
#include "VornCore/Ink/SharedInkStroke.h"

#include <QHash>
#include <QString>
#include <span>
#include <vector>

namespace vorn {

class InkStrokeLookup {
public:
    struct Entry {
        const InkStroke* stroke = nullptr;
        Rect sampleBounds; // InkSampleSelection::boundingBox of the stroke
    };

    InkStrokeLookup() = default;
    explicit InkStrokeLookup(std::span<const InkStroke> strokes);
    explicit InkStrokeLookup(std::span<const SharedInkStroke> strokes);

    // Every stroke with the id, in stroke order; empty when there is none.
    std::span<const Entry> find(const QString& id) const;
    std::size_t size() const { return count_; }

private:
    QHash<QString, std::vector<Entry>> byID_;
    std::size_t count_ = 0;
};

} // namespace vorn
