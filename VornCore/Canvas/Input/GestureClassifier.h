#pragma once

// Decides whether a pen stroke is a loop good enough to become a node
// (classifyCircle) and which nodes a stroke starts and ends on (detectLink).
// Values only; the thresholds travel in GestureConfig, which has no default:
// every creator passes the canvas's values.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Ink/InkStroke.h"

#include <QUuid>
#include <iosfwd>
#include <optional>
#include <vector>

namespace vorn {

struct GestureConfig {
    double minCircleRadiusWorld;               // also the smallest semi-minor axis of an ellipse
    double maxClosedLoopEndpointDistanceWorld; // carried, not consulted by the classifier
    int minStrokeSamples;
    double minCircularityScore; // carried, not consulted by the classifier
    double minFitQuality;
    double minAngularCoverageRadians;
    double maxEllipseAspectRatio;
    double minimumLinkLengthWorld;
    double nodeProximityWorld;

    friend bool operator==(const GestureConfig&, const GestureConfig&) = default;
};

struct CircleInfo {
    Rect boundsWorld;   // box of the accepted circle or ellipse
    double circularity; // the fit quality of the accepted fit
    bool isClockwise;   // on a y-down screen
    double startAngle;  // as calculateVornStartAngle around the fitted centre

    friend bool operator==(const CircleInfo&, const CircleInfo&) = default;
};

struct LinkDetectionResult {
    std::optional<QUuid> sourceNodeID;
    std::optional<QUuid> targetNodeID;
    // The stroke's last point, when the stroke may become a link ending there:
    // set unless no node was found or both ends are on the same node.
    std::optional<Point> endPointWorld;

    friend bool operator==(const LinkDetectionResult&, const LinkDetectionResult&) = default;
};

std::ostream& operator<<(std::ostream& os, const CircleInfo& info);
std::ostream& operator<<(std::ostream& os, const LinkDetectionResult& result);

class GestureClassifier {
public:
    explicit GestureClassifier(GestureConfig config) : config(config) {}

    std::optional<CircleInfo> classifyCircle(const std::vector<Point>& pointsWorld) const;
    std::optional<CircleInfo> classifyCircle(const InkStroke& stroke) const;
    LinkDetectionResult detectLink(const InkStroke& stroke, const std::vector<NoteNode>& nodes) const;
    // The smallest rectangle containing the points; the null rectangle for none.
    Rect boundsOf(const std::vector<Point>& points) const;

    static bool isClockwise(const std::vector<Point>& points);
    static double startAngle(const std::vector<Point>& points, Point center);
    // Twice the signed shoelace area; 0 for fewer than 3 points.
    static double signedArea(const std::vector<Point>& points);

    const GestureConfig config;
};

} // namespace vorn
