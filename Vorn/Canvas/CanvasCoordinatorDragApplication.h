#pragma once

// Shared by the files that apply presentation events on the coordinator
// (CanvasCoordinatorPresentation.cpp, CanvasCoordinatorLinkDrags.cpp,
// CanvasCoordinatorDrags.cpp): the phase of a drag or resize event, its
// viewport values, and the world conversions with the runtime's viewport at
// the moment of the event. Not part of the coordinator's interface.

#include "Vorn/Canvas/CanvasCoordinator.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Input/CanvasInputState.h"

namespace vorn::coordinator_drags {

enum class DragPhase { began, changed, ended, cancelled };

// One drag or resize event: the delta of "changed", the pointer of
// "began", "changed" and "ended" (view points).
struct DragStep {
    DragPhase phase = DragPhase::began;
    Point deltaViewport;
    Point locationViewport;
};

// (p - pan) / zoom, the zoom never below 0.0001.
Point worldPoint(const CanvasCoordinator& coordinator, Point viewPoint);
// d / zoom.
Point worldDelta(const CanvasCoordinator& coordinator, Point viewDelta);
double zoomScale(const CanvasCoordinator& coordinator);
Size panOffset(const CanvasCoordinator& coordinator);

// Link drags (CanvasCoordinatorLinkDrags.cpp).
void applyLinkEndpointDrag(CanvasCoordinator& c, const DragTarget::LinkEndpoint& target,
                           const DragStep& step);
void applyLinkCurveDrag(CanvasCoordinator& c, const QUuid& linkID, const DragStep& step);
void applyLinkLabelDrag(CanvasCoordinator& c, const QUuid& linkID, const DragStep& step);

// Diagram primitives, marks, anchors and writing (CanvasCoordinatorDrags.cpp).
void applyPrimitiveDrag(CanvasCoordinator& c, const QUuid& primitiveID, const DragStep& step);
void applyPrimitiveEndpointDrag(CanvasCoordinator& c, const DragTarget::DiagramPrimitiveEndpoint& target,
                                const DragStep& step);
void applyAnnotationAnchorDrag(CanvasCoordinator& c, const QUuid& anchorID, const DragStep& step);
void applyMarkDrag(CanvasCoordinator& c, const QUuid& markID, const DragStep& step);
void applyPrimitiveResize(CanvasCoordinator& c, const CanvasInputResizeTarget::DiagramPrimitive& target,
                          const DragStep& step);
void applyWritingResize(CanvasCoordinator& c, const CanvasInputResizeTarget::Writing& target,
                        const DragStep& step);

} // namespace vorn::coordinator_drags
