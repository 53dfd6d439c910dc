#pragma once

// The canvas's live ink: its strokes in drawing order and the ink selection.
// A plain value held by the canvas's runtime; the runtime replaces it whole
// when the synced ink is reloaded.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Ink/InkStroke.h"

#include <QSet>
#include <QString>
#include <vector>

namespace vorn {

struct InkStore {
    std::vector<InkStroke> strokes;
    QSet<QString> selectedStrokeIDs;
    Point selectionTranslation; // live offset of the selected strokes, world points

    friend bool operator==(const InkStore&, const InkStore&) = default;
};

} // namespace vorn
