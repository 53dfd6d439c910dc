#include "CanvasInputTestSupport.h"

#include "VornCore/Canvas/Input/CanvasInputOverlay.h"

// Inside the helpers' namespace, so their short names stay out of other files.
namespace vorn::inputtest {

TEST(CanvasInputState, MarqueeRectIsStandardisedWhicheverWayTheDragWent) {
    MarqueeState upLeft{{10, 10}, {4, 2}};
    EXPECT_EQ(upLeft.rectWorld(), (Rect{{4, 2}, {6, 8}}));
    MarqueeState same{{3, 3}, {3, 3}};
    EXPECT_EQ(same.rectWorld(), (Rect{{3, 3}, {0, 0}}));
}

TEST(CanvasInputState, ResizeHandleCornerAndSideEdge) {
    using H = CanvasInputResizeHandle;
    struct R {
        H h;
        bool corner, side;
    };
    for (auto [h, corner, side] :
         {R{H::topLeft, true, false}, R{H::top, false, false}, R{H::topRight, true, false},
          R{H::right, false, true}, R{H::bottomRight, true, false}, R{H::bottom, false, false},
          R{H::bottomLeft, true, false}, R{H::left, false, true}}) {
        SCOPED_TRACE(std::string(caseName(h)));
        EXPECT_EQ(isCorner(h), corner);
        EXPECT_EQ(isSideEdge(h), side);
    }
}

TEST(CanvasInputState, LassoPointsSkipOnlyConsecutiveDuplicates) {
    using CanvasInputMachine::appendingLassoPoint;
    Point a{1, 1}, b{2, 3};
    auto p = appendingLassoPoint(a, {});
    p = appendingLassoPoint(a, p);
    EXPECT_EQ(p, (std::vector<Point>{a}));
    p = appendingLassoPoint(b, p);
    p = appendingLassoPoint(a, p);
    EXPECT_EQ(p, (std::vector<Point>{a, b, a}));
}

TEST(CanvasInputState, LassoEnclosesAreaOnlyAboveEpsilon) {
    using CanvasInputMachine::lassoPathEnclosesArea;
    EXPECT_FALSE(lassoPathEnclosesArea({}));
    EXPECT_FALSE(lassoPathEnclosesArea({{0, 0}, {5, 5}}));
    EXPECT_FALSE(lassoPathEnclosesArea({{0, 0}, {1, 1}, {2, 2}}));
    EXPECT_TRUE(lassoPathEnclosesArea({{0, 0}, {1e-8, 0}, {0, 1e-7}}));  // doubled area 1e-15
    EXPECT_FALSE(lassoPathEnclosesArea({{0, 0}, {1e-9, 0}, {0, 1e-7}})); // doubled area 1e-16
    EXPECT_TRUE(lassoPathEnclosesArea({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
}

TEST(CanvasInputState, ValueEquality) {
    EXPECT_EQ(St::objectDrag(DragTarget::nodeGroup({A, B})), St::objectDrag(DragTarget::nodeGroup({B, A})));
    EXPECT_NE(HT::linkEndpoint(L, true), HT::linkEndpoint(L, false));
    EXPECT_EQ(CanvasInputMachine::openEffects(HT::linkEndpoint(L, true)),
              CanvasInputMachine::openEffects(HT::linkEndpoint(L, false)));
    EXPECT_NE(Ev::fingerEnded({1, 1}, HT::node(A), true), Ev::fingerEnded({1, 1}, HT::node(A), false));
    EXPECT_NE(Ev::pencilLineCandidateChanged(std::nullopt),
              Ev::pencilLineCandidateChanged(ArmedLine{{0, 0}, {1, 1}, "#fff"}));
    EXPECT_NE(St::drawing(DrawingSubstate::inkStroke()), St::drawing(DrawingSubstate::erasing()));
}

TEST(CanvasInputState, OpenEffectsAndContextMenusFollowTheHitTargetTable) {
    using CanvasInputMachine::contextMenuOutput;
    using CanvasInputMachine::openEffects;
    using MT = CanvasInputContextMenuTarget;
    struct R {
        CanvasInputHitTarget target;
        std::vector<CanvasInputEffect> open;
        std::optional<MT> menu;
    };
    const std::vector<R> rows = {
        {HT::annotationAnchor(X), {Fx::openExcerpt(X)}, MT::excerpt(X)},
        {HT::node(A), {Fx::openNodeEditor(A)}, MT::node(A)},
        {HT::mark(M), {Fx::openMark(M)}, MT::mark(M)},
        {HT::diagramPrimitive(P), {Fx::openPrimitiveInspector(P)}, MT::diagramPrimitive(P)},
        {HT::diagramPrimitiveEndpoint(P, false), {Fx::openPrimitiveInspector(P)}, MT::diagramPrimitive(P)},
        {HT::linkCurve(L), {Fx::openLinkInspector(L)}, MT::link(L)},
        {HT::linkLabel(L), {Fx::openLinkLabelEditor(L)}, MT::link(L)},
        {HT::linkEndpoint(L, true), {Fx::openLinkInspector(L)}, MT::link(L)},
        {HT::selectedInk(), {}, std::nullopt},
        {HT::background(), {}, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(describe(r.target));
        EXPECT_EQ(openEffects(r.target), r.open);
        auto out = contextMenuOutput(r.target, {7, 8});
        if (r.menu) {
            ASSERT_TRUE(out.has_value());
            EXPECT_EQ(*out, idle({Fx::showContextMenu(*r.menu, {7, 8})}));
        } else {
            EXPECT_FALSE(out.has_value());
        }
    }
}

TEST(CanvasInputContext, SelectionQuestions) {
    auto single = with(ctx(), [](auto& c) { c.selectedNodeID = A; });
    EXPECT_TRUE(single.selectionContains(HT::node(A)));
    EXPECT_EQ(CanvasInputMachine::effectiveSelectedNodeIDs(single), (std::set<QUuid>{A}));

    auto multi = with(ctx(), [](auto& c) {
        c.selectedNodeID = A;
        c.selectedNodeIDs = {B, C};
    });
    EXPECT_EQ(CanvasInputMachine::effectiveSelectedNodeIDs(multi), (std::set<QUuid>{B, C}));
    EXPECT_TRUE(multi.selectionContains(HT::node(A)));
    EXPECT_TRUE(multi.selectionContains(HT::node(B)));

    auto link = with(ctx(), [](auto& c) {
        c.selectedLinkID = L;
        c.selectedPrimitiveID = P;
        c.selectedMarkID = M;
    });
    EXPECT_FALSE(link.selectionContains(HT::linkCurve(L)));
    EXPECT_FALSE(link.selectionContains(HT::diagramPrimitive(P)));
    EXPECT_FALSE(link.selectionContains(HT::mark(M)));
    EXPECT_FALSE(link.selectionContains(HT::background()));
    EXPECT_TRUE(link.selectionContains(HT::selectedInk()));
    EXPECT_TRUE(CanvasInputMachine::effectiveSelectedNodeIDs(ctx()).empty());

    auto writing = with(ctx(), [](auto& c) { c.selectedWritingIDs = {M, X}; });
    EXPECT_TRUE(writing.selectionContains(HT::mark(M)));
    EXPECT_TRUE(writing.selectionContains(HT::annotationAnchor(X)));
}

TEST(CanvasInputContext, MouseDrawingNeedsDesktopAndADrawingTool) {
    for (auto tool : {DrawingTool::cursor, DrawingTool::pen, DrawingTool::marker, DrawingTool::pencil,
                      DrawingTool::highlighter, DrawingTool::eraser, DrawingTool::lasso, DrawingTool::text,
                      DrawingTool::createNode, DrawingTool::createGroup}) {
        SCOPED_TRACE(std::string(rawValue(tool)));
        const bool draws = tool != DrawingTool::cursor && tool != DrawingTool::text &&
                           tool != DrawingTool::createNode && tool != DrawingTool::createGroup;
        EXPECT_EQ(ctx(tool, true).isMouseDrawingEnabled(), draws);
        EXPECT_FALSE(ctx(tool, false).isMouseDrawingEnabled());
    }
}

TEST(CanvasInputContext, MakePassesEveryArgumentThrough) {
    auto c = CanvasInputContext::make(DrawingTool::lasso, false, A, {B}, L, P, M, {X}, true, true, true, true,
                                      "#abc");
    EXPECT_EQ(c, (CanvasInputContext{
                     DrawingTool::lasso, false, A, {B}, L, P, M, {X}, true, true, true, true, "#abc"}));
}

TEST(CanvasInputOverlay, DerivedFromStateAlone) {
    using O = CanvasInputOverlay;
    ArmedCircle circle{{{0, 0}, {10, 10}}, {{0, 0}, {10, 0}}, true, 0.5};
    ArmedLine line{{0, 0}, {5, 5}, "#ff0000"};
    EXPECT_EQ(O::from(St::marqueeSelect({{10, 10}, {4, 2}})), (O{O::Marquee{{{4, 2}, {6, 8}}}}));
    EXPECT_EQ(O::from(St::marqueeSelect({{3, 3}, {3, 3}})), (O{O::Marquee{{{3, 3}, {0, 0}}}}));
    EXPECT_EQ(O::from(St::rectangleCreation(RectangleCreationState::dragging(
                  RectangleCreationKind::region, DrawingTool::pen, {20, 20}, {5, 8}))),
              (O{O::CreationRect{RectangleCreationKind::region, {{5, 8}, {15, 12}}}}));
    EXPECT_EQ(O::from(St::rectangleCreation(
                  RectangleCreationState::armed(RectangleCreationKind::node, DrawingTool::pen))),
              O{});
    EXPECT_EQ(O::from(St::drawing(DrawingSubstate::circleHeld(circle))), (O{O::CircleHeld{circle}}));
    EXPECT_EQ(O::from(St::drawing(DrawingSubstate::lineCandidate(line))), (O{O::Line{line}}));
    for (const auto& s :
         {St::idle(), St::panning({1, 1}), St::objectDrag(DragTarget::node(A)),
          St::resizing(CanvasInputResizeTarget::writing(M, CanvasInputResizeHandle::left)),
          St::modifierActive(ModifierSubstate::held()),
          St::modifierActive(ModifierSubstate::pencilLasso({{1, 1}})),
          St::gestureCommitting(GestureResult::ink("s")), St::externalDrop({1, 2}), St::zooming(),
          St::pencilSuppressedAfterModifierCancel(), St::drawing(DrawingSubstate::inkStroke()),
          St::drawing(DrawingSubstate::erasing()), St::drawing(DrawingSubstate::lassoStroke({{1, 1}}))}) {
        SCOPED_TRACE(describe(s));
        EXPECT_EQ(O::from(s), O{});
    }
    EXPECT_EQ(O::rectWorld({9, 9}, {1, 2}), (Rect{{1, 2}, {8, 7}}));
}

} // namespace vorn::inputtest
