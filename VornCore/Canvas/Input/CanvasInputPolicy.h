#pragma once

// Small fixed decisions of canvas input shared by the input view, the reducer
// and the recognisers: the key table, scroll-to-pan/zoom mapping, tap and
// hold thresholds, nudge steps and a few yes/no rules. All pure.
// Distances named ...Viewport are view points; durations are seconds.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Input/CanvasInputEvent.h"
#include "VornCore/Canvas/Input/CanvasInputState.h"
#include "VornCore/Canvas/Input/KeyboardUsage.h"
#include "VornCore/Canvas/Presentation/DrawingTool.h"

#include <QUuid>

#include <iosfwd>
#include <optional>
#include <variant>

namespace vorn {

struct CanvasKeyCommand {
    struct SelectTool {
        DrawingTool tool;
        friend bool operator==(const SelectTool&, const SelectTool&) = default;
    };
    struct RectangleCommand {
        MarqueeKeyAction action;
        friend bool operator==(const RectangleCommand&, const RectangleCommand&) = default;
    };
    struct ShowShortcutHints {
        bool show;
        friend bool operator==(const ShowShortcutHints&, const ShowShortcutHints&) = default;
    };
    struct Zoom {
        double factor;
        friend bool operator==(const Zoom&, const Zoom&) = default;
    };
    struct NudgeSelection {
        Point deltaWorld;
        friend bool operator==(const NudgeSelection&, const NudgeSelection&) = default;
    };
    struct SwapTool {
        friend bool operator==(const SwapTool&, const SwapTool&) = default;
    };
    struct HoldPan {
        friend bool operator==(const HoldPan&, const HoldPan&) = default;
    };
    struct Undo {
        friend bool operator==(const Undo&, const Undo&) = default;
    };
    struct Redo {
        friend bool operator==(const Redo&, const Redo&) = default;
    };
    struct DeleteSelection {
        friend bool operator==(const DeleteSelection&, const DeleteSelection&) = default;
    };
    struct Dismiss {
        friend bool operator==(const Dismiss&, const Dismiss&) = default;
    };

    using Value = std::variant<SelectTool, RectangleCommand, ShowShortcutHints, Zoom, NudgeSelection,
                               SwapTool, HoldPan, Undo, Redo, DeleteSelection, Dismiss>;
    Value value;

    // The command of a key press, or none for keys and flag combinations
    // outside the table.
    static std::optional<CanvasKeyCommand> from(KeyboardUsage keyCode, KeyModifierFlags modifierFlags);

    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const CanvasKeyCommand&, const CanvasKeyCommand&) = default;
};

void PrintTo(const CanvasKeyCommand& c, std::ostream* os);

struct CanvasScrollNavigation {
    struct Pan {
        Size deltaViewport;
        friend bool operator==(const Pan&, const Pan&) = default;
    };
    struct Zoom {
        double factor;
        friend bool operator==(const Zoom&, const Zoom&) = default;
    };
    std::variant<Pan, Zoom> value;

    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const CanvasScrollNavigation&, const CanvasScrollNavigation&) = default;
};

// Remembers whether the last published hover was a node.
struct NodeHoverPublishGate {
    bool isPublished = false;
    bool shouldPublish(std::optional<QUuid> nodeID);
};

namespace CanvasInputPolicy {

inline constexpr double zoomKeyStep = 1.15;
inline constexpr bool usesSecondClickOpen = true;
inline constexpr double hoverPreviewDelay = 0.4;
inline constexpr double hoverPreviewFadeDuration = 0.12;
inline constexpr double tapMovementThreshold = 8;
inline constexpr double holdEscapeThresholdViewport = 10;
inline constexpr double circleHoldDriftViewport = 4;
inline constexpr double circleHoldDuration = 0.35;
inline constexpr double scrollZoomRate = 0.005;
inline constexpr double scrollZoomEventCap = 15;

double nudgeDistanceWorld(KeyModifierFlags modifierFlags);
bool holdEscapesThreshold(Point anchorWorld, Point holdWorld, double zoomScale);
bool exceedsTapMovementThreshold(Point fromWorld, Point toWorld, double zoomScale, double threshold);
std::optional<CanvasScrollNavigation> scrollNavigation(Point deltaViewport, KeyModifierFlags modifierFlags);
bool shouldUseRectBoundsForGroupCreate(bool hasSelectedNodes);
bool shouldRebuildDroppedContact(const CanvasInputState& state);
bool releaseCommitsSelection(const CanvasInputState& state);
bool shouldInstallModifierHoldRecognizer(bool isMacCatalyst);

} // namespace CanvasInputPolicy

namespace MacCursorGesturePolicy {
bool shouldAllowNodeHoverPreview(bool isPointerDown, bool isObjectInteractionActive, bool isDrawingLasso,
                                 bool isDrawingRect, bool isFlowBActive);
} // namespace MacCursorGesturePolicy

} // namespace vorn
