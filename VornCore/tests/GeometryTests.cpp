#include "VornCore/Base/Geometry.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(Rect, StandardisesNegativeSizes) {
    Rect r(10, 10, -4, -6);
    EXPECT_EQ(r.standardized(), Rect(6, 4, 4, 6));
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxY(), 10);
    EXPECT_EQ(r.width(), 4);
}

TEST(Rect, ContainsIsHalfOpen) {
    Rect r(0, 0, 10, 10);
    struct Row {
        Point p;
        bool inside;
    } rows[] = {
        {{0, 0}, true}, {{9.99, 9.99}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-0.01, 5}, false}};
    for (const auto& row : rows)
        EXPECT_EQ(r.contains(row.p), row.inside) << row.p;
    EXPECT_FALSE(Rect(0, 0, 0, 10).contains(Point{0, 0}));
}

TEST(Rect, TouchingRectanglesIntersect) {
    Rect a(0, 0, 10, 10), b(10, 0, 10, 10), c(10.5, 0, 1, 1);
    EXPECT_TRUE(a.intersects(b));
    EXPECT_EQ(a.intersection(b), Rect(10, 0, 0, 10));
    EXPECT_FALSE(a.intersects(c));
    EXPECT_TRUE(a.intersection(c).isNull());
}

TEST(Rect, NullIsTheIdentityOfUnion) {
    Rect a(1, 2, 3, 4);
    EXPECT_EQ(Rect::null().united(a), a);
    EXPECT_EQ(a.united(Rect::null()), a);
    EXPECT_TRUE(Rect::null().united(Rect::null()).isNull());
    // An empty, non-null rectangle still counts.
    EXPECT_EQ(Rect(0, 0, 0, 0).united(Rect(10, 10, 5, 5)), Rect(0, 0, 15, 15));
    EXPECT_FALSE(Rect::null().intersects(Rect::infinite()));
    EXPECT_TRUE(Rect::infinite().contains(Point{1e300, -1e300}));
}

TEST(Rect, InsetPastEmptyIsNull) {
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4));
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(-1, -1), Rect(-1, -1, 12, 12));
    EXPECT_TRUE(Rect(0, 0, 10, 10).insetBy(6, 0).isNull());
    EXPECT_EQ(Rect(0.5, 0.2, 1, 1).integral(), Rect(0, 0, 2, 2));
}
