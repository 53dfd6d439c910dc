#include "VornCore/Canvas/Input/CanvasInputPolicy.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace vorn {

namespace {

using K = KeyboardUsage;
using M = KeyModifier;

std::optional<Point> arrowDirection(KeyboardUsage key) {
    switch (key) {
    case K::rightArrow:
        return Point{1, 0};
    case K::leftArrow:
        return Point{-1, 0};
    case K::downArrow:
        return Point{0, 1};
    case K::upArrow:
        return Point{0, -1};
    default:
        return std::nullopt;
    }
}

CanvasKeyCommand cmd(CanvasKeyCommand::Value v) {
    return CanvasKeyCommand{std::move(v)};
}

} // namespace

std::optional<CanvasKeyCommand> CanvasKeyCommand::from(KeyboardUsage key, KeyModifierFlags flags) {
    constexpr double zoomIn = CanvasInputPolicy::zoomKeyStep;
    constexpr double zoomOut = 1.0 / CanvasInputPolicy::zoomKeyStep;

    if (flags.contains(M::command)) {
        if (key == K::z)
            return flags.contains(M::shift) ? cmd(Redo{}) : cmd(Undo{});
        if (key == K::equalSign)
            return cmd(Zoom{zoomIn});
        if (key == K::hyphen)
            return cmd(Zoom{zoomOut});
        return std::nullopt;
    }
    if (flags.contains(M::control))
        return std::nullopt;
    if (auto dir = arrowDirection(key)) {
        const double step = CanvasInputPolicy::nudgeDistanceWorld(flags);
        return cmd(NudgeSelection{Point{dir->x * step, dir->y * step}});
    }
    if (!flags.without(M::shift).isEmpty())
        return std::nullopt;
    if (key == K::equalSign)
        return cmd(Zoom{zoomIn});
    if (key == K::hyphen)
        return cmd(Zoom{zoomOut});
    if (flags.contains(M::shift))
        return std::nullopt;

    // A tool shortcut wins over the commands below.
    if (auto tool = macTool(key)) {
        if (*tool == DrawingTool::createNode)
            return cmd(RectangleCommand{MarqueeKeyAction::createNode});
        if (*tool == DrawingTool::createGroup)
            return cmd(RectangleCommand{MarqueeKeyAction::createGroup});
        return cmd(SelectTool{*tool});
    }
    switch (key) {
    case K::h:
        return cmd(ShowShortcutHints{true});
    case K::escape:
        return cmd(Dismiss{});
    case K::deleteOrBackspace:
    case K::deleteForward:
        return cmd(DeleteSelection{});
    case K::tab:
        return cmd(SwapTool{});
    case K::spacebar:
        return cmd(HoldPan{});
    default:
        return std::nullopt;
    }
}

void PrintTo(const CanvasKeyCommand& c, std::ostream* os) {
    std::visit(
        [os](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, CanvasKeyCommand::SelectTool>)
                *os << "selectTool(" << rawValue(v.tool) << ")";
            else if constexpr (std::is_same_v<T, CanvasKeyCommand::RectangleCommand>)
                *os << "rectangleCommand(" << caseName(v.action) << ")";
            else if constexpr (std::is_same_v<T, CanvasKeyCommand::ShowShortcutHints>)
                *os << "showShortcutHints(" << v.show << ")";
            else if constexpr (std::is_same_v<T, CanvasKeyCommand::Zoom>)
                *os << "zoom(" << v.factor << ")";
            else if constexpr (std::is_same_v<T, CanvasKeyCommand::NudgeSelection>)
                *os << "nudgeSelection(" << describe(v.deltaWorld) << ")";
            else if constexpr (std::is_same_v<T, CanvasKeyCommand::SwapTool>)
                *os << "swapTool";
            else if constexpr (std::is_same_v<T, CanvasKeyCommand::HoldPan>)
                *os << "holdPan";
            else if constexpr (std::is_same_v<T, CanvasKeyCommand::Undo>)
                *os << "undo";
            else if constexpr (std::is_same_v<T, CanvasKeyCommand::Redo>)
                *os << "redo";
            else if constexpr (std::is_same_v<T, CanvasKeyCommand::DeleteSelection>)
                *os << "deleteSelection";
            else
                *os << "dismiss";
        },
        c.value);
}

bool NodeHoverPublishGate::shouldPublish(std::optional<QUuid> nodeID) {
    if (!nodeID && !isPublished)
        return false;
    isPublished = nodeID.has_value();
    return true;
}

namespace CanvasInputPolicy {

double nudgeDistanceWorld(KeyModifierFlags flags) {
    if (flags.contains(M::option))
        return 1;
    if (flags.contains(M::shift))
        return 50;
    return 10;
}

bool holdEscapesThreshold(Point anchorWorld, Point holdWorld, double zoomScale) {
    const double d = std::hypot(holdWorld.x - anchorWorld.x, holdWorld.y - anchorWorld.y);
    return d * zoomScale >= holdEscapeThresholdViewport;
}

bool exceedsTapMovementThreshold(Point fromWorld, Point toWorld, double zoomScale, double threshold) {
    const double d = std::hypot(toWorld.x - fromWorld.x, toWorld.y - fromWorld.y);
    return d * std::max(zoomScale, 0.0) > threshold;
}

std::optional<CanvasScrollNavigation> scrollNavigation(Point delta, KeyModifierFlags flags) {
    const double dominant = std::abs(delta.x) <= std::abs(delta.y) ? delta.y : delta.x;
    if (flags.contains(M::command)) {
        if (dominant == 0)
            return std::nullopt;
        const double d = std::clamp(dominant, -scrollZoomEventCap, scrollZoomEventCap);
        return CanvasScrollNavigation{CanvasScrollNavigation::Zoom{std::exp(-scrollZoomRate * d)}};
    }
    if (flags.contains(M::shift)) {
        if (dominant == 0)
            return std::nullopt;
        return CanvasScrollNavigation{CanvasScrollNavigation::Pan{Size{dominant, 0}}};
    }
    if (delta.x == 0 && delta.y == 0)
        return std::nullopt;
    return CanvasScrollNavigation{CanvasScrollNavigation::Pan{Size{delta.x, delta.y}}};
}

bool shouldUseRectBoundsForGroupCreate(bool hasSelectedNodes) {
    return !hasSelectedNodes;
}

bool shouldRebuildDroppedContact(const CanvasInputState& state) {
    return state == CanvasInputState::idle();
}

bool releaseCommitsSelection(const CanvasInputState& state) {
    if (state.is<CanvasInputState::MarqueeSelect>())
        return true;
    if (auto r = state.as<CanvasInputState::RectangleCreation>())
        return r->creation.as<RectangleCreationState::Dragging>() != nullptr;
    return false;
}

bool shouldInstallModifierHoldRecognizer(bool isMacCatalyst) {
    return !isMacCatalyst;
}

} // namespace CanvasInputPolicy

namespace MacCursorGesturePolicy {
bool shouldAllowNodeHoverPreview(bool isPointerDown, bool isObjectInteractionActive, bool isDrawingLasso,
                                 bool isDrawingRect, bool isFlowBActive) {
    return !isPointerDown && !isObjectInteractionActive && !isDrawingLasso && !isDrawingRect &&
           !isFlowBActive;
}
} // namespace MacCursorGesturePolicy

} // namespace vorn
