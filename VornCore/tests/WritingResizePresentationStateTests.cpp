#include "VornCore/Canvas/Presentation/MarkTextLayout.h"
#include "VornCore/Canvas/Presentation/WritingResizePresentationState.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn;
using H = CanvasInputResizeHandle;

namespace {

int countWillChange(WritingResizePresentationState& s, const std::function<void()>& run) {
    int n = 0;
    auto c = QObject::connect(&s, &WritingResizePresentationState::objectWillChange, [&] { ++n; });
    run();
    QObject::disconnect(c);
    return n;
}

// A text mark whose measured bounds are exactly the wanted width (a stored
// width is used as it is); the height comes from the layout.
Mark wrappingMark(Point at, double width, double fontSize) {
    return Mark::typedText("Resizable text that wraps when narrow", at, width, fontSize);
}

} // namespace

TEST(WritingResizePresentationStateTests, EdgeHandlesChangeTheWrapWidth) {
    WritingResizePresentationState s;
    const Mark m = wrappingMark({100, 50}, 200, 20);
    const Rect b = *MarkTextLayout::worldBounds(m);
    ASSERT_EQ(b.width(), 200);
    ASSERT_TRUE(s.beginResize(m, H::right));
    EXPECT_EQ(s.resizingID(), m.id);
    EXPECT_EQ(countWillChange(s,
                              [&] {
                                  s.applyWorldDelta({30, 7});
                                  s.applyWorldDelta({-10, 0});
                              }),
              2);
    Mark w = *s.workingMark();
    EXPECT_EQ(w.width, 220);
    EXPECT_EQ(w.fontSize, 20);
    EXPECT_EQ(w.position, (Point{100, 50}));

    ASSERT_TRUE(s.beginResize(m, H::left));
    s.applyWorldDelta({250, 3});
    w = *s.workingMark();
    EXPECT_EQ(w.width, 24);
    EXPECT_EQ(w.position, (Point{300 - 24, 50}));
}

TEST(WritingResizePresentationStateTests, CornerHandlesScaleWithinLimits) {
    WritingResizePresentationState s;
    for (H handle : {H::bottomRight, H::topLeft}) {
        const Mark m = wrappingMark({0, 0}, 300, 20);
        const Rect b = *MarkTextLayout::worldBounds(m);
        const double w = b.width(), h = b.height();
        ASSERT_TRUE(s.beginResize(m, handle));
        const double sign = handle == H::bottomRight ? 1 : -1;
        s.applyWorldDelta({sign * 30, sign * 40});
        const double expected = 1 + (30 * w + 40 * h) / (w * w + h * h);
        const Mark working = *s.workingMark();
        EXPECT_NEAR(*working.width, w * expected, 1e-9);
        EXPECT_NEAR(working.fontSize, 20 * expected, 1e-9);
        const double height = MarkTextLayout::worldBounds(working)->height();
        if (handle == H::bottomRight)
            EXPECT_EQ(working.position, (Point{0, 0}));
        else
            EXPECT_EQ(working.position, (Point{b.maxX() - *working.width, b.maxY() - height}));
    }

    // Far past the frame: raised to the smallest font size.
    const Mark m = wrappingMark({0, 0}, 300, 20);
    const Rect b = *MarkTextLayout::worldBounds(m);
    ASSERT_TRUE(s.beginResize(m, H::topLeft));
    s.applyWorldDelta({5000, 5000});
    Mark working = *s.workingMark();
    EXPECT_NEAR(working.fontSize, 8, 1e-9);
    EXPECT_NEAR(*working.width, 120, 1e-9);
    EXPECT_NEAR(working.position->x, 180, 1e-9);
    EXPECT_NEAR(working.position->y, b.maxY() - MarkTextLayout::worldBounds(working)->height(), 1e-9);
    // The display copy keeps the bottom edge on the frame's bottom.
    const Mark shown = s.markForDisplay(m);
    EXPECT_NEAR(shown.position->y + MarkTextLayout::worldBounds(shown)->height(), b.maxY(), 1e-9);

    // Lowered to the largest font size.
    const Mark big = wrappingMark({0, 0}, 100, 48);
    ASSERT_TRUE(s.beginResize(big, H::bottomRight));
    s.applyWorldDelta({10000, 10000});
    working = *s.workingMark();
    EXPECT_NEAR(working.fontSize, 96, 1e-9);
    EXPECT_NEAR(*working.width, 200, 1e-9);
}

TEST(WritingResizePresentationStateTests, RefusedHandlesMarksAndDeltas) {
    WritingResizePresentationState s;
    const Mark m = wrappingMark({0, 0}, 200, 17);
    int notified = 0;
    QObject::connect(&s, &WritingResizePresentationState::objectWillChange, [&] { ++notified; });
    EXPECT_FALSE(s.beginResize(m, H::top));
    EXPECT_FALSE(s.beginResize(m, H::bottom));
    EXPECT_FALSE(s.beginResize(Mark::strokes(QUuid::createUuid()), H::right));
    Mark unplaced = m;
    unplaced.position.reset();
    EXPECT_FALSE(s.beginResize(unplaced, H::right));
    s.applyWorldDelta({10, 10});
    EXPECT_FALSE(s.isActive());
    EXPECT_EQ(notified, 0);

    ASSERT_TRUE(s.beginResize(m, H::right));
    s.applyWorldDelta({10, 0});
    const Mark before = *s.workingMark();
    notified = 0;
    for (Point bad : {Point{std::nan(""), 0}, Point{INFINITY, 0}, Point{0, -INFINITY}})
        s.applyWorldDelta(bad);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(*s.workingMark(), before);

    const Mark other = wrappingMark({500, 500}, 100, 17);
    EXPECT_EQ(s.markForDisplay(other), other);
    EXPECT_EQ(s.boundsForDisplay(Rect(1, 2, 3, 4), other.id), Rect(1, 2, 3, 4));
    EXPECT_EQ(s.boundsForDisplay(Rect(1, 2, 3, 4), m.id), MarkTextLayout::worldBounds(before));
    EXPECT_EQ(s.markForDisplay(m).width, 210);

    auto result = s.takeResizeResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width, 210);
    notified = 0;
    EXPECT_EQ(s.takeResizeResult(), std::nullopt);
    EXPECT_EQ(notified, 1);
    s.cancelResize();
    EXPECT_EQ(notified, 2);
}
