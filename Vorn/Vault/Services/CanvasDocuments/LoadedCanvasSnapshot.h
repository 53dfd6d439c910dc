#pragma once

// A canvas read from its document, ready to be installed into the live
// canvas state in one piece. A plain value; it has no equality: only `id`
// tells two snapshots apart (a fresh random value for every build).

#include "Vorn/Vault/Services/CanvasDocuments/CanvasViewportSnapshot.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/CanvasMarks.h"
#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Ink/InkSyncContract.h"

#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <vector>

namespace vorn {

struct LoadedCanvasSnapshot {
    QUuid id;
    std::optional<QUuid> canvasID; // the canvas's identity in the workspace index, when known
    QUrl path;                     // file URL of the canvas document
    QString name;                  // the canvas's title
    std::vector<NoteNode> nodes;   // in drawing order
    std::vector<Link> links;
    std::vector<DiagramPrimitive> diagramPrimitives;
    std::vector<Excerpt> annotationAnchors;
    CanvasMarks marks;
    InkSyncContract inkSync;
    std::optional<CanvasViewportSnapshot> viewport; // the stored viewport of this canvas
    std::optional<Point> fallbackScrollTarget;      // world point to show when no viewport is stored
};

} // namespace vorn
