#pragma once

// The state of a canvas's input machine and every value that rides inside it.
// Plain immutable values compared by value; only the pure reducer
// (CanvasInputMachine) produces new states. Coordinates are world points.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Input/CanvasInputHitTarget.h"
#include "VornCore/Canvas/Presentation/DrawingTool.h"
#include "VornCore/Document/CanvasInputResizeHandle.h"
#include "VornCore/Document/NodeResizePart.h"

#include <QUuid>

#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorn {

// Only the left and right edge handles are side edges.
constexpr bool isSideEdge(CanvasInputResizeHandle h) {
    return h == CanvasInputResizeHandle::right || h == CanvasInputResizeHandle::left;
}

enum class PrimaryInputSource { finger, pointer };
enum class RectangleCreationKind { node, region };

std::string_view caseName(PrimaryInputSource s);
std::string_view caseName(RectangleCreationKind k);
std::string_view caseName(CanvasInputResizeHandle h);

struct PendingInteraction {
    PrimaryInputSource source = PrimaryInputSource::finger;
    Point anchorWorld;
    CanvasInputHitTarget hitTarget;
    bool dismissesMarkSelection = false;
    friend bool operator==(const PendingInteraction&, const PendingInteraction&) = default;
};

struct ArmedCircle {
    Rect boundsWorld;
    std::vector<Point> pathWorld;
    bool isClockwise = true;
    double startAngle = 0;
    friend bool operator==(const ArmedCircle&, const ArmedCircle&) = default;
};

struct ArmedLine {
    Point startWorld;
    Point endWorld;
    std::string colorHex;
    friend bool operator==(const ArmedLine&, const ArmedLine&) = default;
};

struct DrawingSubstate {
    struct LassoStroke {
        static constexpr std::string_view caseName = "lassoStroke";
        std::vector<Point> pathWorld;
        friend bool operator==(const LassoStroke&, const LassoStroke&) = default;
    };
    struct CircleHeld {
        static constexpr std::string_view caseName = "circleHeld";
        ArmedCircle circle;
        friend bool operator==(const CircleHeld&, const CircleHeld&) = default;
    };
    struct LineCandidate {
        static constexpr std::string_view caseName = "lineCandidate";
        ArmedLine line;
        friend bool operator==(const LineCandidate&, const LineCandidate&) = default;
    };
    struct InkStroke {
        static constexpr std::string_view caseName = "inkStroke";
        friend bool operator==(const InkStroke&, const InkStroke&) = default;
    };
    struct Erasing {
        static constexpr std::string_view caseName = "erasing";
        friend bool operator==(const Erasing&, const Erasing&) = default;
    };

    using Value = std::variant<LassoStroke, CircleHeld, LineCandidate, InkStroke, Erasing>;
    Value value = InkStroke{};

    static DrawingSubstate lassoStroke(std::vector<Point> pathWorld) {
        return {LassoStroke{std::move(pathWorld)}};
    }
    static DrawingSubstate circleHeld(ArmedCircle c) { return {CircleHeld{std::move(c)}}; }
    static DrawingSubstate lineCandidate(ArmedLine l) { return {LineCandidate{std::move(l)}}; }
    static DrawingSubstate inkStroke() { return {InkStroke{}}; }
    static DrawingSubstate erasing() { return {Erasing{}}; }

    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const DrawingSubstate&, const DrawingSubstate&) = default;
};

struct DragTarget {
    struct Node {
        static constexpr std::string_view caseName = "node";
        QUuid id;
        friend bool operator==(const Node&, const Node&) = default;
    };
    struct NodeGroup {
        static constexpr std::string_view caseName = "nodeGroup";
        std::set<QUuid> ids;
        friend bool operator==(const NodeGroup&, const NodeGroup&) = default;
    };
    struct LinkEndpoint {
        static constexpr std::string_view caseName = "linkEndpoint";
        QUuid id;
        bool isHead = true;
        friend bool operator==(const LinkEndpoint&, const LinkEndpoint&) = default;
    };
    struct LinkCurve {
        static constexpr std::string_view caseName = "linkCurve";
        QUuid id;
        friend bool operator==(const LinkCurve&, const LinkCurve&) = default;
    };
    struct LinkLabel {
        static constexpr std::string_view caseName = "linkLabel";
        QUuid id;
        friend bool operator==(const LinkLabel&, const LinkLabel&) = default;
    };
    struct DiagramPrimitive {
        static constexpr std::string_view caseName = "diagramPrimitive";
        QUuid id;
        friend bool operator==(const DiagramPrimitive&, const DiagramPrimitive&) = default;
    };
    struct DiagramPrimitiveEndpoint {
        static constexpr std::string_view caseName = "diagramPrimitiveEndpoint";
        QUuid id;
        bool isStart = true;
        friend bool operator==(const DiagramPrimitiveEndpoint&, const DiagramPrimitiveEndpoint&) = default;
    };
    struct AnnotationAnchor {
        static constexpr std::string_view caseName = "annotationAnchor";
        QUuid id;
        friend bool operator==(const AnnotationAnchor&, const AnnotationAnchor&) = default;
    };
    struct Mark {
        static constexpr std::string_view caseName = "mark";
        QUuid id;
        friend bool operator==(const Mark&, const Mark&) = default;
    };
    struct SelectedInk {
        static constexpr std::string_view caseName = "selectedInk";
        friend bool operator==(const SelectedInk&, const SelectedInk&) = default;
    };

    using Value = std::variant<Node, NodeGroup, LinkEndpoint, LinkCurve, LinkLabel, DiagramPrimitive,
                               DiagramPrimitiveEndpoint, AnnotationAnchor, Mark, SelectedInk>;
    Value value = SelectedInk{};

    static DragTarget node(QUuid id) { return {Node{id}}; }
    static DragTarget nodeGroup(std::set<QUuid> ids) { return {NodeGroup{std::move(ids)}}; }
    static DragTarget linkEndpoint(QUuid id, bool isHead) { return {LinkEndpoint{id, isHead}}; }
    static DragTarget linkCurve(QUuid id) { return {LinkCurve{id}}; }
    static DragTarget linkLabel(QUuid id) { return {LinkLabel{id}}; }
    static DragTarget diagramPrimitive(QUuid id) { return {DiagramPrimitive{id}}; }
    static DragTarget diagramPrimitiveEndpoint(QUuid id, bool isStart) {
        return {DiagramPrimitiveEndpoint{id, isStart}};
    }
    static DragTarget annotationAnchor(QUuid id) { return {AnnotationAnchor{id}}; }
    static DragTarget mark(QUuid id) { return {Mark{id}}; }
    static DragTarget selectedInk() { return {SelectedInk{}}; }

    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const DragTarget&, const DragTarget&) = default;
};

struct CanvasInputResizeTarget {
    struct Node {
        static constexpr std::string_view caseName = "node";
        QUuid id;
        CanvasInputResizeHandle handle = CanvasInputResizeHandle::bottomRight;
        NodeResizePart part = NodeResizePart::block;
        friend bool operator==(const Node&, const Node&) = default;
    };
    struct DiagramPrimitive {
        static constexpr std::string_view caseName = "diagramPrimitive";
        QUuid id;
        CanvasInputResizeHandle handle = CanvasInputResizeHandle::bottomRight;
        friend bool operator==(const DiagramPrimitive&, const DiagramPrimitive&) = default;
    };
    struct Writing {
        static constexpr std::string_view caseName = "writing";
        QUuid id;
        CanvasInputResizeHandle handle = CanvasInputResizeHandle::bottomRight;
        friend bool operator==(const Writing&, const Writing&) = default;
    };

    using Value = std::variant<Node, DiagramPrimitive, Writing>;
    Value value = Node{};

    static CanvasInputResizeTarget node(QUuid id, CanvasInputResizeHandle handle, NodeResizePart part) {
        return {Node{id, handle, part}};
    }
    static CanvasInputResizeTarget diagramPrimitive(QUuid id, CanvasInputResizeHandle handle) {
        return {DiagramPrimitive{id, handle}};
    }
    static CanvasInputResizeTarget writing(QUuid id, CanvasInputResizeHandle handle) {
        return {Writing{id, handle}};
    }

    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const CanvasInputResizeTarget&, const CanvasInputResizeTarget&) = default;
};

// The rectangle spanned by two points, whichever way the drag went.
constexpr Rect rectSpanning(Point a, Point b) {
    return Rect{Point{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y},
                Size{a.x < b.x ? b.x - a.x : a.x - b.x, a.y < b.y ? b.y - a.y : a.y - b.y}};
}

struct MarqueeState {
    Point anchorWorld;
    Point currentWorld;
    Rect rectWorld() const { return rectSpanning(anchorWorld, currentWorld); }
    friend bool operator==(const MarqueeState&, const MarqueeState&) = default;
};

struct RectangleCreationState {
    struct Armed {
        static constexpr std::string_view caseName = "armed";
        RectangleCreationKind kind = RectangleCreationKind::node;
        DrawingTool previousTool = DrawingTool::cursor;
        friend bool operator==(const Armed&, const Armed&) = default;
    };
    struct Dragging {
        static constexpr std::string_view caseName = "dragging";
        RectangleCreationKind kind = RectangleCreationKind::node;
        DrawingTool previousTool = DrawingTool::cursor;
        Point anchorWorld;
        Point currentWorld;
        friend bool operator==(const Dragging&, const Dragging&) = default;
    };

    using Value = std::variant<Armed, Dragging>;
    Value value = Armed{};

    static RectangleCreationState armed(RectangleCreationKind kind, DrawingTool previousTool) {
        return {Armed{kind, previousTool}};
    }
    static RectangleCreationState dragging(RectangleCreationKind kind, DrawingTool previousTool,
                                           Point anchorWorld, Point currentWorld) {
        return {Dragging{kind, previousTool, anchorWorld, currentWorld}};
    }

    RectangleCreationKind kind() const {
        return std::visit([](const auto& s) { return s.kind; }, value);
    }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const RectangleCreationState&, const RectangleCreationState&) = default;
};

struct ModifierSubstate {
    struct PencilLasso {
        static constexpr std::string_view caseName = "pencilLasso";
        std::vector<Point> pathWorld;
        friend bool operator==(const PencilLasso&, const PencilLasso&) = default;
    };
    struct Held {
        static constexpr std::string_view caseName = "held";
        friend bool operator==(const Held&, const Held&) = default;
    };

    using Value = std::variant<PencilLasso, Held>;
    Value value = Held{};

    static ModifierSubstate pencilLasso(std::vector<Point> pathWorld) {
        return {PencilLasso{std::move(pathWorld)}};
    }
    static ModifierSubstate held() { return {Held{}}; }

    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const ModifierSubstate&, const ModifierSubstate&) = default;
};

struct GestureResult {
    struct Ink {
        static constexpr std::string_view caseName = "ink";
        std::string strokeID;
        friend bool operator==(const Ink&, const Ink&) = default;
    };
    struct Circle {
        static constexpr std::string_view caseName = "circle";
        Rect boundsWorld;
        friend bool operator==(const Circle&, const Circle&) = default;
    };
    struct Link {
        static constexpr std::string_view caseName = "link";
        std::optional<QUuid> sourceNodeID;
        std::optional<QUuid> targetNodeID;
        friend bool operator==(const Link&, const Link&) = default;
    };
    struct Line {
        static constexpr std::string_view caseName = "line";
        Point startWorld;
        Point endWorld;
        friend bool operator==(const Line&, const Line&) = default;
    };

    using Value = std::variant<Ink, Circle, Link, Line>;
    Value value = Ink{};

    static GestureResult ink(std::string strokeID) { return {Ink{std::move(strokeID)}}; }
    static GestureResult circle(Rect boundsWorld) { return {Circle{boundsWorld}}; }
    static GestureResult link(std::optional<QUuid> sourceNodeID, std::optional<QUuid> targetNodeID) {
        return {Link{sourceNodeID, targetNodeID}};
    }
    static GestureResult line(Point startWorld, Point endWorld) { return {Line{startWorld, endWorld}}; }

    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const GestureResult&, const GestureResult&) = default;
};

// Which inspector is open. Shared vocabulary; no input state carries it.
struct InspectorState {
    enum class Kind { nodeEditor, linkStyle, primitiveStyle, closed };
    Kind kind = Kind::closed;
    QUuid id; // null for `closed`
    friend bool operator==(const InspectorState&, const InspectorState&) = default;
};

struct CanvasInputState {
    struct InteractionPending {
        static constexpr std::string_view caseName = "interactionPending";
        PendingInteraction pending;
        friend bool operator==(const InteractionPending&, const InteractionPending&) = default;
    };
    struct Panning {
        static constexpr std::string_view caseName = "panning";
        Point originWorld;
        friend bool operator==(const Panning&, const Panning&) = default;
    };
    struct Drawing {
        static constexpr std::string_view caseName = "drawing";
        DrawingSubstate substate;
        friend bool operator==(const Drawing&, const Drawing&) = default;
    };
    struct ObjectDrag {
        static constexpr std::string_view caseName = "objectDrag";
        DragTarget target;
        friend bool operator==(const ObjectDrag&, const ObjectDrag&) = default;
    };
    struct Resizing {
        static constexpr std::string_view caseName = "resizing";
        CanvasInputResizeTarget target;
        friend bool operator==(const Resizing&, const Resizing&) = default;
    };
    struct MarqueeSelect {
        static constexpr std::string_view caseName = "marqueeSelect";
        MarqueeState marquee;
        friend bool operator==(const MarqueeSelect&, const MarqueeSelect&) = default;
    };
    struct RectangleCreation {
        static constexpr std::string_view caseName = "rectangleCreation";
        RectangleCreationState creation;
        friend bool operator==(const RectangleCreation&, const RectangleCreation&) = default;
    };
    struct ModifierActive {
        static constexpr std::string_view caseName = "modifierActive";
        ModifierSubstate substate;
        friend bool operator==(const ModifierActive&, const ModifierActive&) = default;
    };
    struct GestureCommitting {
        static constexpr std::string_view caseName = "gestureCommitting";
        GestureResult result;
        friend bool operator==(const GestureCommitting&, const GestureCommitting&) = default;
    };
    struct ExternalDrop {
        static constexpr std::string_view caseName = "externalDrop";
        Point worldLocation;
        friend bool operator==(const ExternalDrop&, const ExternalDrop&) = default;
    };
    struct Idle {
        static constexpr std::string_view caseName = "idle";
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    struct Zooming {
        static constexpr std::string_view caseName = "zooming";
        friend bool operator==(const Zooming&, const Zooming&) = default;
    };
    struct PencilSuppressedAfterModifierCancel {
        static constexpr std::string_view caseName = "pencilSuppressedAfterModifierCancel";
        friend bool operator==(const PencilSuppressedAfterModifierCancel&,
                               const PencilSuppressedAfterModifierCancel&) = default;
    };

    using Value = std::variant<InteractionPending, Panning, Drawing, ObjectDrag, Resizing, MarqueeSelect,
                               RectangleCreation, ModifierActive, GestureCommitting, ExternalDrop, Idle,
                               Zooming, PencilSuppressedAfterModifierCancel>;
    Value value = Idle{};

    static CanvasInputState interactionPending(PendingInteraction p) {
        return {InteractionPending{std::move(p)}};
    }
    static CanvasInputState panning(Point originWorld) { return {Panning{originWorld}}; }
    static CanvasInputState drawing(DrawingSubstate s) { return {Drawing{std::move(s)}}; }
    static CanvasInputState objectDrag(DragTarget t) { return {ObjectDrag{std::move(t)}}; }
    static CanvasInputState resizing(CanvasInputResizeTarget t) { return {Resizing{std::move(t)}}; }
    static CanvasInputState marqueeSelect(MarqueeState m) { return {MarqueeSelect{m}}; }
    static CanvasInputState rectangleCreation(RectangleCreationState c) {
        return {RectangleCreation{std::move(c)}};
    }
    static CanvasInputState modifierActive(ModifierSubstate s) { return {ModifierActive{std::move(s)}}; }
    static CanvasInputState gestureCommitting(GestureResult r) { return {GestureCommitting{std::move(r)}}; }
    static CanvasInputState externalDrop(Point worldLocation) { return {ExternalDrop{worldLocation}}; }
    static CanvasInputState idle() { return {Idle{}}; }
    static CanvasInputState zooming() { return {Zooming{}}; }
    static CanvasInputState pencilSuppressedAfterModifierCancel() {
        return {PencilSuppressedAfterModifierCancel{}};
    }

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const CanvasInputState&, const CanvasInputState&) = default;
};

// Case name of a variant-backed value: the alternative's caseName.
template <class V>
requires requires(const V& v) {
    v.value.index();
}
std::string_view caseName(const V& v) {
    return std::visit([](const auto& alt) { return std::decay_t<decltype(alt)>::caseName; }, v.value);
}

// Text forms: case name, then the payload in parentheses where there is one.
std::string describe(Point p); // "(x, y)"
std::string describe(const CanvasInputState& s);
std::string describe(const DrawingSubstate& s);
std::string describe(const DragTarget& t);
std::string describe(const CanvasInputResizeTarget& t);
std::string describe(const GestureResult& g);

void PrintTo(const CanvasInputState& s, std::ostream* os);
void PrintTo(const DragTarget& t, std::ostream* os);
void PrintTo(const GestureResult& g, std::ostream* os);

} // namespace vorn
