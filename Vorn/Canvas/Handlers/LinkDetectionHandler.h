#pragma once

// Decides, for a pen stroke just committed to the ink store, whether it was
// drawn from a node to something else and so becomes a link: to another node,
// an excerpt, a mark, loose handwriting (grouped into a new mark on the spot)
// or empty canvas (a dangling link). A created link replaces the drawn ink,
// which leaves the runtime unpublished, and the whole change is one undo step
// "Create Link". Anything else answers none and leaves the stroke as ink.
//
// Target priority: node, excerpt, existing mark, loose ink, empty canvas.
// Hit radii are view points at the runtime's zoom (never below 0.01).
//
// The handler keeps no state between strokes. GUI thread only; undo steps
// hold the canvas weakly.

#include "VornCore/Canvas/Input/GestureClassifier.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Ink/InkStroke.h"

#include <QString>
#include <QUuid>
#include <iosfwd>
#include <variant>
#include <vector>

namespace vorn {

class PostHogAnalyticsService;

class CanvasState;

struct LinkDetectionOutcome {
    struct NodeLinkCreated {
        QUuid sourceID, targetID;
        friend bool operator==(const NodeLinkCreated&, const NodeLinkCreated&) = default;
    };
    struct DanglingLinkCreated {
        QUuid sourceID;
        friend bool operator==(const DanglingLinkCreated&, const DanglingLinkCreated&) = default;
    };
    struct MarkLinkCreated {
        QUuid sourceID, markID;
        friend bool operator==(const MarkLinkCreated&, const MarkLinkCreated&) = default;
    };
    struct ExcerptLinkCreated {
        QUuid sourceID, excerptID;
        friend bool operator==(const ExcerptLinkCreated&, const ExcerptLinkCreated&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    std::variant<NodeLinkCreated, DanglingLinkCreated, MarkLinkCreated, ExcerptLinkCreated, None> value;

    static LinkDetectionOutcome none() { return {None{}}; }
    bool isNone() const { return std::holds_alternative<None>(value); }
    // "interfile", "dangling", "mark" or "excerpt"; empty for none.
    QString analyticsLinkType() const;

    friend bool operator==(const LinkDetectionOutcome&, const LinkDetectionOutcome&) = default;
};

std::ostream& operator<<(std::ostream& os, const LinkDetectionOutcome& outcome);

// The classifier configuration the canvas coordinator builds the handler with.
GestureConfig canvasGestureConfig();

// What the coordinator reports for a consumed stroke: "canvas_link_created"
// with "link_type"; nothing for none.
void captureLinkCreatedAnalytics(const LinkDetectionOutcome& outcome, PostHogAnalyticsService& analytics);

class LinkDetectionHandler {
public:
    explicit LinkDetectionHandler(GestureClassifier classifier) : classifier(classifier) {}

    LinkDetectionOutcome handleCompletedStroke(const InkStroke& stroke, CanvasState& canvasState,
                                               LinkStrokeColorRole strokeColorRole);
    // The loose strokes reachable from the end point in steps of 24 view
    // points, seeded within 12: not the drawn stroke, not in a mark or an
    // excerpt, not over a node. In ink store order.
    std::vector<InkStroke> looseInkCluster(const QString& excludingStrokeID, Point endPoint,
                                           const CanvasState& canvasState) const;

    const GestureClassifier classifier;
};

} // namespace vorn
