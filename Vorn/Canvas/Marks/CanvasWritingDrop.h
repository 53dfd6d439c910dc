#pragma once

// Handwriting being dropped into a node, shown as a short animation: the
// marks that fly, the node they land in, and where they start and end.

#include "VornCore/Base/Geometry.h"

#include <QSet>
#include <QUuid>

namespace vorn {

struct CanvasWritingDrop {
    QUuid id;
    QUuid targetNodeID;
    QSet<QUuid> markIDs;
    Rect sourceBoundsWorld;
    Rect targetBoundsWorld;

    friend bool operator==(const CanvasWritingDrop&, const CanvasWritingDrop&) = default;
};

} // namespace vorn
