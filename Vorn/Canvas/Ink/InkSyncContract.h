#pragma once

// The canvas's ink strokes in their synced form: every stroke ever seen by
// identifier, the drawing order, and the identifiers deleted (tombstones).
// A plain value; the live strokes are those of the order that have a stroke
// and no tombstone.

#include "VornCore/Ink/InkStroke.h"

#include <QString>
#include <map>
#include <set>
#include <vector>

namespace vorn {

struct InkSyncContract {
    std::map<QString, InkStroke> strokes;
    std::vector<QString> strokeOrder;
    std::set<QString> tombstones;

    // From a full list of strokes: each stroke stored and appended to the order.
    static InkSyncContract fromSnapshot(const std::vector<InkStroke>& snapshot);

    // The live strokes in stroke order, skipping tombstoned identifiers and
    // identifiers without a stroke.
    std::vector<InkStroke> inkStrokes() const;

    friend bool operator==(const InkSyncContract&, const InkSyncContract&) = default;
};

} // namespace vorn
