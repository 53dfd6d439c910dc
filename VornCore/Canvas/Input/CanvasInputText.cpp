// Text forms of the input vocabulary for log lines and test output: the case
// name, then the payload in parentheses where there is one.

#include "VornCore/Canvas/Input/CanvasInputEffect.h"
#include "VornCore/Canvas/Input/CanvasInputEvent.h"
#include "VornCore/Canvas/Input/CanvasInputMachine.h"
#include "VornCore/Canvas/Input/CanvasInputState.h"

#include <ostream>
#include <sstream>

namespace vorn {

namespace {

std::string number(double v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

std::string idText(const std::optional<QUuid>& id) {
    return id ? uuidText(*id) : std::string("nil");
}

std::string pathText(const std::vector<Point>& path) {
    return std::to_string(path.size()) + " points";
}

std::string rectText(const Rect& r) {
    return "(" + number(r.origin.x) + ", " + number(r.origin.y) + ", " + number(r.size.width) + ", " +
           number(r.size.height) + ")";
}

std::string circleText(const ArmedCircle& c) {
    return "bounds " + rectText(c.boundsWorld) + ", " + pathText(c.pathWorld) +
           (c.isClockwise ? ", clockwise" : ", counterclockwise") + ", start " + number(c.startAngle);
}

std::string lineText(const ArmedLine& l) {
    return describe(l.startWorld) + " to " + describe(l.endWorld) + ", " + l.colorHex;
}

std::string withPayload(std::string_view name, const std::string& payload) {
    return std::string(name) + "(" + payload + ")";
}

} // namespace

std::string uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toStdString();
}

std::string describe(Point p) {
    return "(" + number(p.x) + ", " + number(p.y) + ")";
}

std::string_view caseName(const CanvasInputHitTarget& t) {
    return std::visit([](const auto& a) { return std::decay_t<decltype(a)>::caseName; }, t.value);
}

std::string_view caseName(CanvasInputContextMenuTarget::Kind k) {
    using K = CanvasInputContextMenuTarget::Kind;
    switch (k) {
    case K::node:
        return "node";
    case K::link:
        return "link";
    case K::mark:
        return "mark";
    case K::excerpt:
        return "excerpt";
    case K::diagramPrimitive:
        return "diagramPrimitive";
    }
    return "node";
}

std::string_view caseName(PrimaryInputSource s) {
    return s == PrimaryInputSource::finger ? "finger" : "pointer";
}
std::string_view caseName(RectangleCreationKind k) {
    return k == RectangleCreationKind::node ? "node" : "region";
}
std::string_view caseName(MarqueeKeyAction a) {
    return a == MarqueeKeyAction::createGroup ? "createGroup" : "createNode";
}

std::string_view caseName(CanvasInputResizeHandle h) {
    using H = CanvasInputResizeHandle;
    switch (h) {
    case H::topLeft:
        return "topLeft";
    case H::top:
        return "top";
    case H::topRight:
        return "topRight";
    case H::right:
        return "right";
    case H::bottomRight:
        return "bottomRight";
    case H::bottom:
        return "bottom";
    case H::bottomLeft:
        return "bottomLeft";
    case H::left:
        return "left";
    }
    return "topLeft";
}

std::string describe(const CanvasInputHitTarget& t) {
    using HT = CanvasInputHitTarget;
    return std::visit(
        [](const auto& a) -> std::string {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, HT::SelectedInk> || std::is_same_v<T, HT::Background>)
                return std::string(T::caseName);
            else if constexpr (std::is_same_v<T, HT::DiagramPrimitiveEndpoint>)
                return withPayload(T::caseName,
                                   uuidText(a.id) + (a.isStart ? ", isStart: true" : ", isStart: false"));
            else if constexpr (std::is_same_v<T, HT::LinkEndpoint>)
                return withPayload(T::caseName,
                                   uuidText(a.id) + (a.isHead ? ", isHead: true" : ", isHead: false"));
            else
                return withPayload(T::caseName, uuidText(a.id));
        },
        t.value);
}

std::string describe(const CanvasInputContextMenuTarget& t) {
    return withPayload(caseName(t.kind), uuidText(t.id));
}

std::string describe(const DrawingSubstate& s) {
    using D = DrawingSubstate;
    return std::visit(
        [](const auto& a) -> std::string {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, D::LassoStroke>)
                return withPayload(T::caseName, pathText(a.pathWorld));
            else if constexpr (std::is_same_v<T, D::CircleHeld>)
                return withPayload(T::caseName, circleText(a.circle));
            else if constexpr (std::is_same_v<T, D::LineCandidate>)
                return withPayload(T::caseName, lineText(a.line));
            else
                return std::string(T::caseName);
        },
        s.value);
}

std::string describe(const DragTarget& t) {
    using DT = DragTarget;
    return std::visit(
        [](const auto& a) -> std::string {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, DT::SelectedInk>)
                return std::string(T::caseName);
            else if constexpr (std::is_same_v<T, DT::NodeGroup>) {
                std::string ids;
                for (const auto& id : a.ids)
                    ids += (ids.empty() ? "" : ", ") + uuidText(id);
                return withPayload(T::caseName, ids);
            } else if constexpr (std::is_same_v<T, DT::LinkEndpoint>)
                return withPayload(T::caseName,
                                   uuidText(a.id) + (a.isHead ? ", isHead: true" : ", isHead: false"));
            else if constexpr (std::is_same_v<T, DT::DiagramPrimitiveEndpoint>)
                return withPayload(T::caseName,
                                   uuidText(a.id) + (a.isStart ? ", isStart: true" : ", isStart: false"));
            else
                return withPayload(T::caseName, uuidText(a.id));
        },
        t.value);
}

std::string describe(const CanvasInputResizeTarget& t) {
    using RT = CanvasInputResizeTarget;
    return std::visit(
        [](const auto& a) -> std::string {
            using T = std::decay_t<decltype(a)>;
            std::string payload = uuidText(a.id) + ", " + std::string(caseName(a.handle));
            if constexpr (std::is_same_v<T, RT::Node>)
                payload += ", " + std::string(rawValue(a.part));
            return withPayload(T::caseName, payload);
        },
        t.value);
}

std::string describe(const GestureResult& g) {
    using G = GestureResult;
    return std::visit(
        [](const auto& a) -> std::string {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, G::Ink>)
                return withPayload(T::caseName, a.strokeID);
            else if constexpr (std::is_same_v<T, G::Circle>)
                return withPayload(T::caseName, rectText(a.boundsWorld));
            else if constexpr (std::is_same_v<T, G::Link>)
                return withPayload(T::caseName, idText(a.sourceNodeID) + ", " + idText(a.targetNodeID));
            else
                return withPayload(T::caseName, describe(a.startWorld) + " to " + describe(a.endWorld));
        },
        g.value);
}

std::string describe(const CanvasInputState& s) {
    using S = CanvasInputState;
    return std::visit(
        [](const auto& a) -> std::string {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, S::InteractionPending>)
                return withPayload(
                    T::caseName, std::string(caseName(a.pending.source)) + ", " +
                                     describe(a.pending.anchorWorld) + ", " + describe(a.pending.hitTarget) +
                                     (a.pending.dismissesMarkSelection ? ", dismisses mark" : ""));
            else if constexpr (std::is_same_v<T, S::Panning>)
                return withPayload(T::caseName, describe(a.originWorld));
            else if constexpr (std::is_same_v<T, S::Drawing>)
                return withPayload(T::caseName, describe(a.substate));
            else if constexpr (std::is_same_v<T, S::ObjectDrag>)
                return withPayload(T::caseName, describe(a.target));
            else if constexpr (std::is_same_v<T, S::Resizing>)
                return withPayload(T::caseName, describe(a.target));
            else if constexpr (std::is_same_v<T, S::MarqueeSelect>)
                return withPayload(T::caseName, describe(a.marquee.anchorWorld) + " to " +
                                                    describe(a.marquee.currentWorld));
            else if constexpr (std::is_same_v<T, S::RectangleCreation>) {
                return std::visit(
                    [](const auto& c) -> std::string {
                        using C = std::decay_t<decltype(c)>;
                        std::string payload =
                            std::string(caseName(c.kind)) + ", " + std::string(rawValue(c.previousTool));
                        if constexpr (std::is_same_v<C, RectangleCreationState::Dragging>)
                            payload += ", " + describe(c.anchorWorld) + " to " + describe(c.currentWorld);
                        return withPayload(S::RectangleCreation::caseName, withPayload(C::caseName, payload));
                    },
                    a.creation.value);
            } else if constexpr (std::is_same_v<T, S::ModifierActive>) {
                if (auto l = a.substate.template as<ModifierSubstate::PencilLasso>())
                    return withPayload(T::caseName, withPayload("pencilLasso", pathText(l->pathWorld)));
                return withPayload(T::caseName, "held");
            } else if constexpr (std::is_same_v<T, S::GestureCommitting>)
                return withPayload(T::caseName, describe(a.result));
            else if constexpr (std::is_same_v<T, S::ExternalDrop>)
                return withPayload(T::caseName, describe(a.worldLocation));
            else
                return std::string(T::caseName);
        },
        s.value);
}

void PrintTo(const CanvasInputHitTarget& t, std::ostream* os) {
    *os << describe(t);
}
void PrintTo(const CanvasInputContextMenuTarget& t, std::ostream* os) {
    *os << describe(t);
}
void PrintTo(const CanvasInputState& s, std::ostream* os) {
    *os << describe(s);
}
void PrintTo(const DragTarget& t, std::ostream* os) {
    *os << describe(t);
}
void PrintTo(const GestureResult& g, std::ostream* os) {
    *os << describe(g);
}

void PrintTo(const CanvasInputEvent& e, std::ostream* os) {
    *os << caseName(e);
}

void PrintTo(const CanvasInputEffect& e, std::ostream* os) {
    using F = CanvasInputEffect;
    std::visit(
        [os](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            *os << T::caseName;
            if constexpr (requires { a.id; }) {
                if constexpr (std::is_same_v<decltype(a.id), std::string>)
                    *os << "(" << a.id << ")";
                else
                    *os << "(" << uuidText(a.id) << ")";
            } else if constexpr (std::is_same_v<T, F::CreateTextMark> ||
                                 std::is_same_v<T, F::CreateNodeFromFile>)
                *os << describe(a.worldLocation);
            else if constexpr (std::is_same_v<T, F::CommitMarqueeSelection> ||
                               std::is_same_v<T, F::CreateNodeFromRect> ||
                               std::is_same_v<T, F::CreateRegionFromRect>)
                *os << rectText(a.rectWorld);
            else if constexpr (std::is_same_v<T, F::CommitLassoSelection>)
                *os << "(" << pathText(a.pathWorld) << ")";
            else if constexpr (std::is_same_v<T, F::ShowContextMenu>)
                *os << "(" << describe(a.target) << ", " << describe(a.worldLocation) << ")";
            else if constexpr (std::is_same_v<T, F::RestoreTool>)
                *os << "(" << rawValue(a.tool) << ")";
            else if constexpr (std::is_same_v<T, F::CreateNodeFromCircle>)
                *os << "(" << circleText(a.circle) << ")";
            else if constexpr (std::is_same_v<T, F::CreateLineFromHold>)
                *os << "(" << lineText(a.line) << ")";
            else if constexpr (std::is_same_v<T, F::CreateLinkFromGesture>)
                *os << "(" << idText(a.sourceNodeID) << ", " << idText(a.targetNodeID) << ")";
        },
        e.value);
}

namespace CanvasInputMachine {
void PrintTo(const Output& o, std::ostream* os) {
    *os << describe(o.state) << " [";
    for (std::size_t i = 0; i < o.effects.size(); ++i) {
        if (i)
            *os << ", ";
        vorn::PrintTo(o.effects[i], os);
    }
    *os << "]";
}
} // namespace CanvasInputMachine

} // namespace vorn
