#include "CanvasInputTestSupport.h"

// Inside the helpers' namespace, so their short names stay out of other files.
namespace vorn::inputtest {

namespace {
using D = DrawingSubstate;
const ArmedCircle circle{{{0, 0}, {20, 20}}, {{0, 0}, {20, 0}, {20, 20}}, false, 1.25};
const ArmedCircle circle2{{{5, 5}, {10, 10}}, {{5, 5}}, true, 0};
const ArmedLine line{{0, 0}, {30, 0}, "#112233"};
const ArmedLine line2{{0, 0}, {40, 5}, "#445566"};
const St inkS = St::drawing(D::inkStroke());
const St eraseS = St::drawing(D::erasing());
const St heldS = St::drawing(D::circleHeld(circle));
const St lineS = St::drawing(D::lineCandidate(line));
St lassoS(std::vector<Point> p) {
    return St::drawing(D::lassoStroke(std::move(p)));
}
CanvasInputEvent ended(GestureResult g) {
    return Ev::pencilEnded(std::move(g));
}
} // namespace

TEST(CanvasInputReducerDrawing, WhileThePencilMoves) {
    runRows({
        {"ink move changes nothing", inkS, Ev::pencilMoved({1, 1}, 0.5f), ctx(), same(inkS)},
        {"lasso grows", lassoS({{0, 0}}), Ev::pencilMoved({1, 1}, 0.5f), ctx(),
         same(lassoS({{0, 0}, {1, 1}}))},
        {"lasso skips a repeat", lassoS({{0, 0}, {1, 1}}), Ev::pencilMoved({1, 1}, 0.5f), ctx(),
         same(lassoS({{0, 0}, {1, 1}}))},
        {"ink becomes held", inkS, Ev::pencilCircleHoldDetected(circle), ctx(), same(heldS)},
        {"held replaced by newer hold", heldS, Ev::pencilCircleHoldDetected(circle2), ctx(),
         same(St::drawing(D::circleHeld(circle2)))},
        {"line displaced by hold", lineS, Ev::pencilCircleHoldDetected(circle), ctx(), same(heldS)},
        {"hold ignored while lassoing", lassoS({{0, 0}}), Ev::pencilCircleHoldDetected(circle), ctx(),
         same(lassoS({{0, 0}}))},
        {"hold ignored while erasing", eraseS, Ev::pencilCircleHoldDetected(circle), ctx(), same(eraseS)},
        {"release falls back to ink", heldS, Ev::pencilCircleHoldReleased(), ctx(), same(inkS)},
        {"release ignored in ink", inkS, Ev::pencilCircleHoldReleased(), ctx(), same(inkS)},
        {"ink gets a line", inkS, Ev::pencilLineCandidateChanged(line), ctx(), same(lineS)},
        {"line changes", lineS, Ev::pencilLineCandidateChanged(line2), ctx(),
         same(St::drawing(D::lineCandidate(line2)))},
        {"line goes away", lineS, Ev::pencilLineCandidateChanged(std::nullopt), ctx(), same(inkS)},
        {"nil line in ink", inkS, Ev::pencilLineCandidateChanged(std::nullopt), ctx(), same(inkS)},
        {"line does not displace a held circle", heldS, Ev::pencilLineCandidateChanged(line), ctx(),
         same(heldS)},
        {"finger while drawing", inkS, Ev::fingerBegan({1, 1}, HT::node(A), 1), ctx(), same(inkS)},
        {"pencil cancel drops a held circle", heldS, Ev::pencilCancelled(), ctx(), idle()},
        {"gesture cancel drops a lasso", lassoS({{0, 0}, {5, 0}, {5, 5}}), Ev::gestureCancelled(), ctx(),
         idle()},
    });
}

TEST(CanvasInputReducerDrawing, WhenThePencilLifts) {
    const std::vector<Point> area{{0, 0}, {10, 0}, {10, 10}};
    runRows({
        {"lasso around an area", lassoS(area), ended(GestureResult::ink("s")), ctx(),
         idle({Fx::commitLassoSelection(area)})},
        {"two point lasso", lassoS({{0, 0}, {1, 1}}), ended(GestureResult::ink("s")), ctx(), idle()},
        {"collinear lasso", lassoS({{0, 0}, {1, 1}, {2, 2}}), ended(GestureResult::ink("s")), ctx(), idle()},
        {"erasing ends quietly", eraseS, ended(GestureResult::circle({{0, 0}, {9, 9}})), ctx(), idle()},
        {"held circle wins over ink", heldS, ended(GestureResult::ink("s")), ctx(),
         Out(St::gestureCommitting(GestureResult::circle(circle.boundsWorld)),
             {Fx::discardInkStroke(), Fx::createNodeFromCircle(circle)})},
        {"held line keeps its colour", lineS, ended(GestureResult::ink("s")), ctx(),
         Out(St::gestureCommitting(GestureResult::line({0, 0}, {30, 0})),
             {Fx::discardInkStroke(), Fx::createLineFromHold(line)})},
        {"ink commits", inkS, ended(GestureResult::ink("stroke-1")), ctx(),
         idle({Fx::commitInkStroke("stroke-1")})},
        {"link to a free end", inkS, ended(GestureResult::link(A, std::nullopt)), ctx(),
         Out(St::gestureCommitting(GestureResult::link(A, std::nullopt)),
             {Fx::createLinkFromGesture(A, std::nullopt)})},
        {"late line is black", inkS, ended(GestureResult::line({1, 2}, {3, 4})), ctx(),
         Out(St::gestureCommitting(GestureResult::line({1, 2}, {3, 4})),
             {Fx::discardInkStroke(), Fx::createLineFromHold(ArmedLine{{1, 2}, {3, 4}, "#000000"})})},
        {"late circle has an empty path", inkS, ended(GestureResult::circle({{1, 2}, {3, 4}})), ctx(),
         Out(St::gestureCommitting(GestureResult::circle({{1, 2}, {3, 4}})),
             {Fx::discardInkStroke(), Fx::createNodeFromCircle(ArmedCircle{{{1, 2}, {3, 4}}, {}, true, 0})})},
        {"line cleared then ink committed", St::drawing(D::inkStroke()), ended(GestureResult::ink("t")),
         ctx(), idle({Fx::commitInkStroke("t")})},
    });
}

TEST(CanvasInputReducerDrawing, PenCircleRoundTrip) {
    const auto c = ctx(DrawingTool::pen);
    auto out =
        CanvasInputMachine::reduce(St::idle(), Ev::pencilBegan({0, 0}, 0.5f, false, HT::background()), c);
    out = CanvasInputMachine::reduce(out.state, Ev::pencilCircleHoldDetected(circle), c);
    EXPECT_EQ(out.state, heldS);
    out = CanvasInputMachine::reduce(out.state, ended(GestureResult::ink("x")), c);
    EXPECT_EQ(out.effects, (std::vector{Fx::discardInkStroke(), Fx::createNodeFromCircle(circle)}));
    out = CanvasInputMachine::reduce(out.state, Ev::gestureCommitCompleted(), c);
    EXPECT_EQ(out, idle());
}

} // namespace vorn::inputtest
