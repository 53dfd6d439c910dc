#pragma once

// What lies under a point of the canvas. The view hit-tests a press once and
// sends the answer inside the input event; the reducer never hit-tests.
//
// Kinds are tested in a fixed order and the first hit wins: excerpts, nodes,
// marks, line primitives (end handles of the selected one first), link
// labels, link curves (ends of the selected link first), groups, the
// selection bag, the selected ink, then background. Within a kind the
// topmost element (the last in its array) is tried first.
//
// `at` and `panOffset` are view points; the content is in world points. View
// reaches become world distances through max(zoomScale, 0.0001); the world
// point itself divides by zoomScale unguarded (a zoom ≤ 0 is outside the
// contract). Pure and stateless; nothing is cached between calls. Each call
// builds its own look-ups (the links' ends by id, the marked and selected
// strokes by id), so a press walks the nodes and the strokes once, not once
// per link or per mark.
//
// With a LinkSpatialIndex built from these links and their end objects (the
// same content, in the same order), only the links near the point are tested
// and their curves come from the index; the answer is the same as without it.
// Likewise with an InkStrokeLookup built from `strokes`: the strokes of the
// marks and of the selection are looked up by id and `strokes` is not read.
// And with a CanvasElementSpatialIndex built from these nodes, excerpts and
// marks (and a lookup of these strokes), only the nodes, excerpts and marks
// near the point are tested.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Input/CanvasElementSpatialIndex.h"
#include "VornCore/Canvas/Input/CanvasInputHitTarget.h"
#include "VornCore/Canvas/Input/InkStrokeLookup.h"
#include "VornCore/Canvas/Input/LinkSpatialIndex.h"
#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/MarkGeometry.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Ink/InkStroke.h"

#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>
#include <span>
#include <vector>

namespace vorn::CanvasHitTester {

constexpr double selectedInkGrabViewport = 8;
constexpr double linkCurveGrabViewport = 26;
constexpr double handleGrabViewport = 22;
constexpr double markHitPaddingViewport = 6;
// What callers pass to node(near:) when a line end snaps onto a node.
constexpr double lineEndSnapProximityWorld = 20;

CanvasInputHitTarget target(Point at, double zoomScale, Size panOffset, std::span<const NoteNode> nodes,
                            const QSet<QString>& selectedInkIDs, std::span<const InkStroke> strokes,
                            std::span<const Excerpt> annotationAnchors, std::span<const MarkHitTarget> marks,
                            std::span<const DiagramPrimitive> diagramPrimitives,
                            std::optional<QUuid> selectedDiagramPrimitiveID, std::span<const Link> links,
                            std::optional<QUuid> selectedLinkID, const std::vector<Point>& bagPathWorld,
                            const LinkSpatialIndex* linkIndex = nullptr,
                            const InkStrokeLookup* strokeLookup = nullptr,
                            const CanvasElementSpatialIndex* elementIndex = nullptr);

// The topmost node whose bounds contain the world point; the pointer is into
// `in`. Bounds are half-open: minimum edges in, maximum edges out.
const NoteNode* node(Point at, std::span<const NoteNode> in);
// The topmost node whose bounds grown by `proximity` contain the point. Not a
// nearest-node search: the last node in reach wins, whatever the distances.
const NoteNode* node(Point near, std::span<const NoteNode> in, double proximity);

} // namespace vorn::CanvasHitTester
