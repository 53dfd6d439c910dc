#pragma once

// Two small services of the link geometry, in world points:
//  - a cheap rectangle that certainly holds a link's drawing, so renderers
//    can skip links outside the visible region without building curves;
//  - the dangling link whose free end lies nearest a cluster of fresh ink,
//    so handwriting at a link's loose end can be attached to it.

#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/MarkGeometry.h"
#include "VornCore/Document/NoteNode.h"

#include <optional>
#include <span>
#include <vector>

namespace vorn::LinkGeometry {

// Source bounds united with the target's (node, mark, anchor or the point at
// targetPosition, tried in that order), grown by margin; the bend and the
// label are not included. Nothing when the source node is missing.
std::optional<Rect> cullingWorldRect(const Link& link, std::span<const NoteNode> nodes,
                                     std::span<const Excerpt> annotationAnchors,
                                     std::span<const MarkHitTarget> marks, double margin);

// Centre, then the middles of the left, right, top and bottom edges; empty for
// a null or empty rectangle.
std::vector<Point> clusterSamplePoints(const Rect& rect);
// The greatest finite value when the cluster has no sample points.
double minDistanceFromClusterToDanglingEndpoint(const Rect& clusterBounds, Point targetWorld);
// 36 view points in world points.
double danglingEndpointAnnotationThresholdWorld(double zoomScale);

struct DanglingEndpointMatch {
    int linkIndex = 0;
    QUuid linkID;
    double distance = 0;

    friend bool operator==(const DanglingEndpointMatch&, const DanglingEndpointMatch&) = default;
};

// The dangling link (type dangling with a targetPosition) whose free end is
// nearest within thresholdWorld (inclusive); equal distances go to the
// identifier whose uppercase text sorts first.
std::optional<DanglingEndpointMatch> nearestDanglingEndpointForWritingCluster(const Rect& clusterBounds,
                                                                              std::span<const Link> links,
                                                                              double thresholdWorld);

} // namespace vorn::LinkGeometry
