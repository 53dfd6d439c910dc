#pragma once

// One thing the user did that the canvas input machine must hear about.
// Built by the gesture coordinator for one reduction and dropped afterwards.
// Hit targets are resolved before the event is built; locations are world
// points.

#include "VornCore/Canvas/Input/CanvasInputState.h"

#include <QUrl>

#include <optional>
#include <string_view>
#include <variant>

namespace vorn {

// The creation key carried by `keyDown`.
enum class MarqueeKeyAction { createGroup, createNode };
std::string_view caseName(MarqueeKeyAction a);

#define VORN_INPUT_EVENT_CASE(Type, name, ...)                                                               \
    struct Type {                                                                                            \
        static constexpr std::string_view caseName = name;                                                   \
        __VA_ARGS__                                                                                          \
        friend bool operator==(const Type&, const Type&) = default;                                          \
    };

struct CanvasInputEvent {
    VORN_INPUT_EVENT_CASE(PencilBegan, "pencilBegan", Point worldLocation; float pressure = 0;
                          bool isInsideSelectionBag = false; CanvasInputHitTarget hitTarget;)
    VORN_INPUT_EVENT_CASE(PencilMoved, "pencilMoved", Point worldLocation; float pressure = 0;)
    VORN_INPUT_EVENT_CASE(PencilCircleHoldDetected, "pencilCircleHoldDetected", ArmedCircle circle;)
    VORN_INPUT_EVENT_CASE(PencilLineCandidateChanged, "pencilLineCandidateChanged",
                          std::optional<ArmedLine> line;)
    VORN_INPUT_EVENT_CASE(PencilEnded, "pencilEnded", GestureResult gesture;)
    VORN_INPUT_EVENT_CASE(FingerBegan, "fingerBegan", Point worldLocation; CanvasInputHitTarget hitTarget;
                          int fingerCount = 1;)
    VORN_INPUT_EVENT_CASE(FingerDragThresholdCrossed, "fingerDragThresholdCrossed", Point worldLocation;
                          int fingerCount = 1;)
    VORN_INPUT_EVENT_CASE(FingerMoved, "fingerMoved", Point worldLocation; int fingerCount = 1;)
    VORN_INPUT_EVENT_CASE(FingerHoldFired, "fingerHoldFired", Point worldLocation; double zoomScale = 1;)
    VORN_INPUT_EVENT_CASE(ResizeDragThresholdCrossed, "resizeDragThresholdCrossed",
                          CanvasInputResizeTarget target;)
    VORN_INPUT_EVENT_CASE(FingerEnded, "fingerEnded", Point worldLocation; CanvasInputHitTarget hitTarget;
                          bool wasDrag = false;)
    VORN_INPUT_EVENT_CASE(FingerDoubleTapped, "fingerDoubleTapped", CanvasInputHitTarget hitTarget;)
    VORN_INPUT_EVENT_CASE(PointerBegan, "pointerBegan", Point worldLocation; CanvasInputHitTarget hitTarget;)
    VORN_INPUT_EVENT_CASE(PointerDragThresholdCrossed, "pointerDragThresholdCrossed", Point worldLocation;)
    VORN_INPUT_EVENT_CASE(PointerMoved, "pointerMoved", Point worldLocation;)
    VORN_INPUT_EVENT_CASE(PointerEnded, "pointerEnded", Point worldLocation; CanvasInputHitTarget hitTarget;
                          bool wasDrag = false;)
    VORN_INPUT_EVENT_CASE(PointerDoubleClicked, "pointerDoubleClicked", CanvasInputHitTarget hitTarget;)
    VORN_INPUT_EVENT_CASE(SecondaryTapped, "secondaryTapped", CanvasInputHitTarget hitTarget;
                          Point worldLocation;)
    VORN_INPUT_EVENT_CASE(MiddlePointerBegan, "middlePointerBegan", Point worldLocation;)
    VORN_INPUT_EVENT_CASE(ContextMenuRequested, "contextMenuRequested", CanvasInputHitTarget hitTarget;
                          Point worldLocation;)
    VORN_INPUT_EVENT_CASE(KeyDown, "keyDown", MarqueeKeyAction action = MarqueeKeyAction::createNode;)
    VORN_INPUT_EVENT_CASE(DropSessionEntered, "dropSessionEntered", Point worldLocation;)
    VORN_INPUT_EVENT_CASE(DropSessionMoved, "dropSessionMoved", Point worldLocation;)
    VORN_INPUT_EVENT_CASE(DropSessionEnded, "dropSessionEnded", QUrl fileURL; Point worldLocation;)
    VORN_INPUT_EVENT_CASE(LinkEndpointTextRequested, "linkEndpointTextRequested", QUuid linkID;)
    VORN_INPUT_EVENT_CASE(PencilCircleHoldReleased, "pencilCircleHoldReleased", )
    VORN_INPUT_EVENT_CASE(PencilCancelled, "pencilCancelled", )
    VORN_INPUT_EVENT_CASE(FingerCancelled, "fingerCancelled", )
    VORN_INPUT_EVENT_CASE(PinchBegan, "pinchBegan", )
    VORN_INPUT_EVENT_CASE(PinchEnded, "pinchEnded", )
    VORN_INPUT_EVENT_CASE(MiddlePointerEnded, "middlePointerEnded", )
    VORN_INPUT_EVENT_CASE(DropSessionCancelled, "dropSessionCancelled", )
    VORN_INPUT_EVENT_CASE(GestureCancelled, "gestureCancelled", )
    VORN_INPUT_EVENT_CASE(GestureCommitCompleted, "gestureCommitCompleted", )

    using Value =
        std::variant<PencilBegan, PencilMoved, PencilCircleHoldDetected, PencilLineCandidateChanged,
                     PencilEnded, FingerBegan, FingerDragThresholdCrossed, FingerMoved, FingerHoldFired,
                     ResizeDragThresholdCrossed, FingerEnded, FingerDoubleTapped, PointerBegan,
                     PointerDragThresholdCrossed, PointerMoved, PointerEnded, PointerDoubleClicked,
                     SecondaryTapped, MiddlePointerBegan, ContextMenuRequested, KeyDown, DropSessionEntered,
                     DropSessionMoved, DropSessionEnded, LinkEndpointTextRequested, PencilCircleHoldReleased,
                     PencilCancelled, FingerCancelled, PinchBegan, PinchEnded, MiddlePointerEnded,
                     DropSessionCancelled, GestureCancelled, GestureCommitCompleted>;
    Value value = GestureCancelled{};

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const CanvasInputEvent&, const CanvasInputEvent&) = default;
};

#undef VORN_INPUT_EVENT_CASE

// Builders with the payload in declaration order.
namespace CanvasInputEvents {
inline CanvasInputEvent pencilBegan(Point w, float pressure, bool insideBag, CanvasInputHitTarget t) {
    return {CanvasInputEvent::PencilBegan{w, pressure, insideBag, std::move(t)}};
}
inline CanvasInputEvent pencilMoved(Point w, float pressure) {
    return {CanvasInputEvent::PencilMoved{w, pressure}};
}
inline CanvasInputEvent pencilCircleHoldDetected(ArmedCircle c) {
    return {CanvasInputEvent::PencilCircleHoldDetected{std::move(c)}};
}
inline CanvasInputEvent pencilLineCandidateChanged(std::optional<ArmedLine> l) {
    return {CanvasInputEvent::PencilLineCandidateChanged{std::move(l)}};
}
inline CanvasInputEvent pencilEnded(GestureResult g) {
    return {CanvasInputEvent::PencilEnded{std::move(g)}};
}
inline CanvasInputEvent fingerBegan(Point w, CanvasInputHitTarget t, int count) {
    return {CanvasInputEvent::FingerBegan{w, std::move(t), count}};
}
inline CanvasInputEvent fingerDragThresholdCrossed(Point w, int count) {
    return {CanvasInputEvent::FingerDragThresholdCrossed{w, count}};
}
inline CanvasInputEvent fingerMoved(Point w, int count) {
    return {CanvasInputEvent::FingerMoved{w, count}};
}
inline CanvasInputEvent fingerHoldFired(Point w, double zoomScale) {
    return {CanvasInputEvent::FingerHoldFired{w, zoomScale}};
}
inline CanvasInputEvent resizeDragThresholdCrossed(CanvasInputResizeTarget r) {
    return {CanvasInputEvent::ResizeDragThresholdCrossed{std::move(r)}};
}
inline CanvasInputEvent fingerEnded(Point w, CanvasInputHitTarget t, bool wasDrag) {
    return {CanvasInputEvent::FingerEnded{w, std::move(t), wasDrag}};
}
inline CanvasInputEvent fingerDoubleTapped(CanvasInputHitTarget t) {
    return {CanvasInputEvent::FingerDoubleTapped{std::move(t)}};
}
inline CanvasInputEvent pointerBegan(Point w, CanvasInputHitTarget t) {
    return {CanvasInputEvent::PointerBegan{w, std::move(t)}};
}
inline CanvasInputEvent pointerDragThresholdCrossed(Point w) {
    return {CanvasInputEvent::PointerDragThresholdCrossed{w}};
}
inline CanvasInputEvent pointerMoved(Point w) {
    return {CanvasInputEvent::PointerMoved{w}};
}
inline CanvasInputEvent pointerEnded(Point w, CanvasInputHitTarget t, bool wasDrag) {
    return {CanvasInputEvent::PointerEnded{w, std::move(t), wasDrag}};
}
inline CanvasInputEvent pointerDoubleClicked(CanvasInputHitTarget t) {
    return {CanvasInputEvent::PointerDoubleClicked{std::move(t)}};
}
inline CanvasInputEvent secondaryTapped(CanvasInputHitTarget t, Point w) {
    return {CanvasInputEvent::SecondaryTapped{std::move(t), w}};
}
inline CanvasInputEvent middlePointerBegan(Point w) {
    return {CanvasInputEvent::MiddlePointerBegan{w}};
}
inline CanvasInputEvent contextMenuRequested(CanvasInputHitTarget t, Point w) {
    return {CanvasInputEvent::ContextMenuRequested{std::move(t), w}};
}
inline CanvasInputEvent keyDown(MarqueeKeyAction a) {
    return {CanvasInputEvent::KeyDown{a}};
}
inline CanvasInputEvent dropSessionEntered(Point w) {
    return {CanvasInputEvent::DropSessionEntered{w}};
}
inline CanvasInputEvent dropSessionMoved(Point w) {
    return {CanvasInputEvent::DropSessionMoved{w}};
}
inline CanvasInputEvent dropSessionEnded(QUrl url, Point w) {
    return {CanvasInputEvent::DropSessionEnded{std::move(url), w}};
}
inline CanvasInputEvent linkEndpointTextRequested(QUuid l) {
    return {CanvasInputEvent::LinkEndpointTextRequested{l}};
}
inline CanvasInputEvent pencilCircleHoldReleased() {
    return {CanvasInputEvent::PencilCircleHoldReleased{}};
}
inline CanvasInputEvent pencilCancelled() {
    return {CanvasInputEvent::PencilCancelled{}};
}
inline CanvasInputEvent fingerCancelled() {
    return {CanvasInputEvent::FingerCancelled{}};
}
inline CanvasInputEvent pinchBegan() {
    return {CanvasInputEvent::PinchBegan{}};
}
inline CanvasInputEvent pinchEnded() {
    return {CanvasInputEvent::PinchEnded{}};
}
inline CanvasInputEvent middlePointerEnded() {
    return {CanvasInputEvent::MiddlePointerEnded{}};
}
inline CanvasInputEvent dropSessionCancelled() {
    return {CanvasInputEvent::DropSessionCancelled{}};
}
inline CanvasInputEvent gestureCancelled() {
    return {CanvasInputEvent::GestureCancelled{}};
}
inline CanvasInputEvent gestureCommitCompleted() {
    return {CanvasInputEvent::GestureCommitCompleted{}};
}
} // namespace CanvasInputEvents

void PrintTo(const CanvasInputEvent& e, std::ostream* os);

} // namespace vorn
