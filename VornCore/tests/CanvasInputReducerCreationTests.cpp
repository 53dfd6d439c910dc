#include "CanvasInputTestSupport.h"

// Inside the helpers' namespace, so their short names stay out of other files.
namespace vorn::inputtest {

namespace {
using RC = RectangleCreationState;
using K = RectangleCreationKind;
St armed(K k, DrawingTool p = DrawingTool::lasso) {
    return St::rectangleCreation(RC::armed(k, p));
}
St dragging(K k, Point a, Point c, DrawingTool p = DrawingTool::lasso) {
    return St::rectangleCreation(RC::dragging(k, p, a, c));
}
const St modifierHeldS = St::modifierActive(ModifierSubstate::held());
St modifierLassoS(std::vector<Point> p) {
    return St::modifierActive(ModifierSubstate::pencilLasso(std::move(p)));
}
const auto restore = Fx::restoreTool(DrawingTool::lasso);
} // namespace

TEST(CanvasInputReducerCreation, Armed) {
    const auto resize = CanvasInputResizeTarget::node(A, CanvasInputResizeHandle::top, NodeResizePart::title);
    runRows({
        {"pencil starts the drag anywhere", armed(K::region), Ev::pencilBegan({5, 6}, 1, false, HT::node(A)),
         ctx(), same(dragging(K::region, {5, 6}, {5, 6}))},
        {"finger on background starts", armed(K::node), Ev::fingerBegan({5, 6}, HT::background(), 1), ctx(),
         same(dragging(K::node, {5, 6}, {5, 6}))},
        {"pointer on a node stays armed", armed(K::node), Ev::pointerBegan({5, 6}, HT::node(A)), ctx(),
         same(armed(K::node))},
        {"node tap creates a point node", armed(K::node), Ev::pointerEnded({50, 60}, HT::node(A), false),
         ctx(), idle({Fx::createNodeFromRect({{50, 60}, {0, 0}}), restore})},
        {"region tap unhandled", armed(K::region), Ev::pointerEnded({50, 60}, HT::node(A), false), ctx(),
         same(armed(K::region))},
        {"drag end unhandled", armed(K::node), Ev::fingerEnded({50, 60}, HT::node(A), true), ctx(),
         same(armed(K::node))},
        {"resize restores", armed(K::node), Ev::resizeDragThresholdCrossed(resize), ctx(),
         Out(St::resizing(resize), {restore})},
        {"pencil cancel restores", armed(K::region), Ev::pencilCancelled(), ctx(), idle({restore})},
        {"gesture cancel restores", armed(K::node), Ev::gestureCancelled(), ctx(), idle({restore})},
        {"moves unhandled", armed(K::node), Ev::pointerMoved({1, 1}), ctx(), same(armed(K::node))},
        {"pencil end unhandled", armed(K::node), Ev::pencilEnded(GestureResult::ink("s")), ctx(),
         same(armed(K::node))},
    });
}

TEST(CanvasInputReducerCreation, Dragging) {
    runRows({
        {"pencil move", dragging(K::node, {1, 1}, {1, 1}), Ev::pencilMoved({9, 9}, 1), ctx(),
         same(dragging(K::node, {1, 1}, {9, 9}))},
        {"finger threshold", dragging(K::node, {1, 1}, {1, 1}), Ev::fingerDragThresholdCrossed({8, 9}, 1),
         ctx(), same(dragging(K::node, {1, 1}, {8, 9}))},
        {"finger move", dragging(K::node, {1, 1}, {1, 1}), Ev::fingerMoved({7, 9}, 1), ctx(),
         same(dragging(K::node, {1, 1}, {7, 9}))},
        {"region pencil end uses the stored point", dragging(K::region, {10, 10}, {20, 30}),
         Ev::pencilEnded(GestureResult::ink("s")), ctx(),
         idle({Fx::createRegionFromRect({{10, 10}, {10, 20}}), restore})},
        {"finger end uses its point", dragging(K::node, {10, 10}, {20, 30}),
         Ev::fingerEnded({0, 0}, HT::background(), false), ctx(),
         idle({Fx::createNodeFromRect({{0, 0}, {10, 10}}), restore})},
        {"gesture cancel only restores", dragging(K::region, {10, 10}, {20, 30}), Ev::gestureCancelled(),
         ctx(), idle({restore})},
        {"new pencil abandons without restore", dragging(K::node, {10, 10}, {20, 30}),
         Ev::pencilBegan({1, 1}, 1, false, HT::background()), ctx(DrawingTool::pen),
         same(St::drawing(DrawingSubstate::inkStroke()))},
        {"pointer threshold unhandled", dragging(K::node, {10, 10}, {20, 30}),
         Ev::pointerDragThresholdCrossed({0, 0}), ctx(), same(dragging(K::node, {10, 10}, {20, 30}))},
    });
}

TEST(CanvasInputReducerCreation, KeyPressDragRelease) {
    const auto c = ctx(DrawingTool::pen);
    auto out = CanvasInputMachine::reduce(St::idle(), Ev::keyDown(MarqueeKeyAction::createNode), c);
    out = CanvasInputMachine::reduce(out.state, Ev::pointerBegan({10, 10}, HT::background()), c);
    out = CanvasInputMachine::reduce(out.state, Ev::pointerMoved({4, 30}), c);
    out = CanvasInputMachine::reduce(out.state, Ev::pointerEnded({4, 30}, HT::background(), true), c);
    EXPECT_EQ(out, idle({Fx::createNodeFromRect({{4, 10}, {6, 20}}), Fx::restoreTool(DrawingTool::pen)}));

    out = CanvasInputMachine::reduce(St::idle(), Ev::keyDown(MarqueeKeyAction::createGroup), c);
    out = CanvasInputMachine::reduce(out.state, Ev::pointerBegan({50, 60}, HT::background()), c);
    out = CanvasInputMachine::reduce(out.state, Ev::pointerEnded({50, 60}, HT::background(), false), c);
    EXPECT_EQ(out, idle({Fx::createRegionFromRect({{50, 60}, {0, 0}}), Fx::restoreTool(DrawingTool::pen)}));
}

TEST(CanvasInputReducerCreation, ModifierHold) {
    const std::vector<Point> area{{0, 0}, {10, 0}, {10, 10}};
    runRows({
        {"pencil starts a lasso", modifierHeldS, Ev::pencilBegan({3, 3}, 1, false, HT::node(A)), ctx(),
         same(modifierLassoS({{3, 3}}))},
        {"lasso grows", modifierLassoS({{0, 0}}), Ev::pencilMoved({2, 2}, 1), ctx(),
         same(modifierLassoS({{0, 0}, {2, 2}}))},
        {"lasso ends with a selection and stays armed", modifierLassoS(area),
         Ev::pencilEnded(GestureResult::ink("s")), ctx(),
         Out(modifierHeldS, {Fx::commitLassoSelection(area)})},
        {"thin lasso ends without one", modifierLassoS({{0, 0}, {1, 1}}),
         Ev::pencilEnded(GestureResult::ink("s")), ctx(), same(modifierHeldS)},
        {"pencil cancel keeps the modifier", modifierLassoS(area), Ev::pencilCancelled(), ctx(),
         same(modifierHeldS)},
        {"pencil cancel while held ends", modifierHeldS, Ev::pencilCancelled(), ctx(), idle()},
        {"finger moves keep", modifierLassoS(area), Ev::fingerMoved({1, 1}, 1), ctx(),
         same(modifierLassoS(area))},
        {"finger threshold keeps", modifierHeldS, Ev::fingerDragThresholdCrossed({1, 1}, 1), ctx(),
         same(modifierHeldS)},
        {"finger up while held", modifierHeldS, Ev::fingerEnded({1, 1}, HT::background(), false), ctx(),
         idle()},
        {"finger up during a lasso suppresses", modifierLassoS(area),
         Ev::fingerEnded({1, 1}, HT::background(), false), ctx(),
         same(St::pencilSuppressedAfterModifierCancel())},
        {"finger cancel", modifierLassoS(area), Ev::fingerCancelled(), ctx(), idle()},
        {"pinch", modifierHeldS, Ev::pinchBegan(), ctx(), same(St::zooming())},
        {"pencil end while held unhandled", modifierHeldS, Ev::pencilEnded(GestureResult::ink("s")), ctx(),
         same(modifierHeldS)},
    });
}

TEST(CanvasInputReducerCreation, ExternalDrop) {
    const QUrl url = QUrl::fromLocalFile("/tmp/a.pdf");
    const St drop = St::externalDrop({1, 1});
    runRows({
        {"move", drop, Ev::dropSessionMoved({5, 5}), ctx(), same(St::externalDrop({5, 5}))},
        {"drop", drop, Ev::dropSessionEnded(url, {6, 7}), ctx(), idle({Fx::createNodeFromFile(url, {6, 7})})},
        {"re-enter stores the new point", drop, Ev::dropSessionEntered({9, 9}), ctx(),
         same(St::externalDrop({9, 9}))},
        {"pencil starts a stroke", drop, Ev::pencilBegan({1, 1}, 1, false, HT::background()),
         ctx(DrawingTool::eraser), same(St::drawing(DrawingSubstate::erasing()))},
        {"finger move ends", drop, Ev::fingerMoved({1, 1}, 1), ctx(), idle()},
        {"pinch ends", drop, Ev::pinchBegan(), ctx(), idle()},
        {"cancel ends", drop, Ev::dropSessionCancelled(), ctx(), idle()},
    });
}

} // namespace vorn::inputtest
