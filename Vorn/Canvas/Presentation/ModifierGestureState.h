#pragma once

// State of modifier-hold gestures on the canvas: the modifier hold (a finger
// held while the pen works), the lasso selection of ink and writing, and the
// fields of an annotation gesture and two link previews (flow A and B), which
// nothing sets yet and readers therefore see inactive. A plain value; the
// default is the idle state (all flags false, mode none, every optional
// absent, every set and list empty).
//
// selectedLassoPath is present exactly when selectedLassoPathWorld is not
// empty, as the path through those points; fingerHoldLocation is present
// exactly while isModifierActive.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Presentation/DrawingTool.h"

#include <QPainterPath>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

namespace vorn {

enum class ModifierMode { none, lasso, annotation };

struct ModifierGestureState {
    bool isModifierActive = false;
    ModifierMode modifierMode = ModifierMode::none;
    std::optional<Point> fingerHoldLocation;
    std::optional<DrawingTool> previousTool;
    std::optional<Point> holdStartLocation;
    bool isLassoSelectionActive = false;
    std::optional<QString> activeLassoStrokeID;
    QSet<QString> selectedStrokeIDs;
    QSet<QUuid> selectedWritingIDs;
    // One box per selected stroke (sample points only), world points.
    std::vector<Rect> selectedStrokeBounds;
    // Outline of the current ink lasso selection, world points.
    std::vector<Point> selectedLassoPathWorld;
    std::optional<QPainterPath> selectedLassoPath;
    QSet<QString> activeAnnotationStrokeIDs;
    std::optional<QUuid> activeAnnotationLinkID;
    std::optional<Point> annotationEndpoint;
    bool isFlowAPreviewActive = false;
    std::optional<QUuid> flowASourceNodeID;
    std::optional<Point> flowAPreviewEndpoint;
    std::optional<Size> flowAPreviewControlPointOffset;
    bool isFlowBActive = false;
    std::optional<QUuid> flowBSourceNodeID;
    std::optional<Point> flowBPreviewEndpoint;

    friend bool operator==(const ModifierGestureState&, const ModifierGestureState&) = default;
};

} // namespace vorn
