#pragma once

// What the canvas input view passes downstream in one stream: reducer
// effects as the coordinator reported them, and live presentation events
// (ink samples, viewport pan and zoom, drag and resize updates) that the
// input view produces itself. ...Viewport is view coordinates, ...World world.

#include "VornCore/Canvas/Input/CanvasInputEffect.h"
#include "VornCore/Canvas/Input/CanvasInputState.h"
#include "VornCore/Ink/StrokeGeometry.h"

#include <variant>

namespace vorn {

struct CanvasInputPresentationEvent {
    struct PencilBegan {
        StrokeGeometry::Sample sampleWorld;
        DrawingTool tool;
        friend bool operator==(const PencilBegan&, const PencilBegan&) = default;
    };
    struct PencilMoved {
        StrokeGeometry::Sample sampleWorld;
        friend bool operator==(const PencilMoved&, const PencilMoved&) = default;
    };
    struct ViewportPan {
        Size deltaViewport;
        friend bool operator==(const ViewportPan&, const ViewportPan&) = default;
    };
    struct ViewportZoom {
        double scale;
        Point anchorViewport;
        friend bool operator==(const ViewportZoom&, const ViewportZoom&) = default;
    };
    struct ViewportTransform {
        double scale;
        Point anchorViewport;
        Point anchorWorld;
        friend bool operator==(const ViewportTransform&, const ViewportTransform&) = default;
    };
    struct DragBegan {
        DragTarget target;
        Point locationViewport;
        friend bool operator==(const DragBegan&, const DragBegan&) = default;
    };
    struct DragChanged {
        DragTarget target;
        Point deltaViewport;
        Point locationViewport;
        friend bool operator==(const DragChanged&, const DragChanged&) = default;
    };
    struct DragEnded {
        DragTarget target;
        Point locationViewport;
        friend bool operator==(const DragEnded&, const DragEnded&) = default;
    };
    struct DragCancelled {
        DragTarget target;
        friend bool operator==(const DragCancelled&, const DragCancelled&) = default;
    };
    struct ResizeBegan {
        CanvasInputResizeTarget target;
        Point locationViewport;
        friend bool operator==(const ResizeBegan&, const ResizeBegan&) = default;
    };
    struct ResizeChanged {
        CanvasInputResizeTarget target;
        Point deltaViewport;
        Point locationViewport;
        friend bool operator==(const ResizeChanged&, const ResizeChanged&) = default;
    };
    struct ResizeEnded {
        CanvasInputResizeTarget target;
        Point locationViewport;
        friend bool operator==(const ResizeEnded&, const ResizeEnded&) = default;
    };
    struct ResizeCancelled {
        CanvasInputResizeTarget target;
        friend bool operator==(const ResizeCancelled&, const ResizeCancelled&) = default;
    };
    struct PencilEnded {
        friend bool operator==(const PencilEnded&, const PencilEnded&) = default;
    };
    struct PencilCancelled {
        friend bool operator==(const PencilCancelled&, const PencilCancelled&) = default;
    };
    struct ViewportZoomBegan {
        friend bool operator==(const ViewportZoomBegan&, const ViewportZoomBegan&) = default;
    };
    struct ViewportZoomEnded {
        friend bool operator==(const ViewportZoomEnded&, const ViewportZoomEnded&) = default;
    };

    std::variant<PencilBegan, PencilMoved, ViewportPan, ViewportZoom, ViewportTransform, DragBegan,
                 DragChanged, DragEnded, DragCancelled, ResizeBegan, ResizeChanged, ResizeEnded,
                 ResizeCancelled, PencilEnded, PencilCancelled, ViewportZoomBegan, ViewportZoomEnded>
        value = PencilEnded{};

    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const CanvasInputPresentationEvent&,
                           const CanvasInputPresentationEvent&) = default;
};

struct CanvasInputRuntimeOutput {
    std::variant<CanvasInputEffect, CanvasInputPresentationEvent> value;

    static CanvasInputRuntimeOutput effect(CanvasInputEffect e) { return {std::move(e)}; }
    static CanvasInputRuntimeOutput presentation(CanvasInputPresentationEvent p) { return {std::move(p)}; }

    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const CanvasInputRuntimeOutput&, const CanvasInputRuntimeOutput&) = default;
};

} // namespace vorn
