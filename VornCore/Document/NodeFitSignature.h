#pragma once

// The inputs on which a node's fitted display frame depends; a cache of
// fitted frames reuses a frame while the node's signature is unchanged.

#include "VornCore/Document/NoteNode.h"

namespace vorn {

struct NodeFitSignature {
    QString displayTitle;
    Rect bounds;
    Point position;
    double fontSize = 17;
    CanvasNodeKind kind = CanvasNodeKind::note;

    explicit NodeFitSignature(const NoteNode& node)
        : displayTitle(node.displayTitle()), bounds(node.bounds), position(node.position),
          fontSize(node.fontSize), kind(node.kind) {}

    friend bool operator==(const NodeFitSignature&, const NodeFitSignature&) = default;
};

} // namespace vorn
