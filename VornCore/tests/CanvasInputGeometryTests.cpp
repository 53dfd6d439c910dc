#include "VornCore/Canvas/Input/CanvasInputGeometry.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::CanvasInputGeometry;
using H = CanvasInputResizeHandle;

TEST(CanvasInputGeometry, ZonesAreCentredOnAnchorsInOrder) {
    const auto zones = resizeAnchorZones(Rect(10, 20, 100, 50), 18);
    const ResizeZone expected[] = {
        {H::topLeft, Rect(1, 11, 18, 18)},       {H::top, Rect(51, 11, 18, 18)},
        {H::topRight, Rect(101, 11, 18, 18)},    {H::right, Rect(101, 36, 18, 18)},
        {H::bottomRight, Rect(101, 61, 18, 18)}, {H::bottom, Rect(51, 61, 18, 18)},
        {H::bottomLeft, Rect(1, 61, 18, 18)},    {H::left, Rect(1, 36, 18, 18)},
    };
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(zones[i], expected[i]) << i;
}

TEST(CanvasInputGeometry, ResizeTarget) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    const std::vector<FrameEntry> frames{
        {a, Rect(0, 0, 100, 100)}, {b, Rect(95, 95, 100, 100)}, {c, Rect(300, 300, 10, 10)}};
    const QSet<QUuid> selected{a, b, c};
    struct Row {
        const char* name;
        Point at;
        QSet<QUuid> selected;
        double size;
        std::optional<ResizeHit> expected;
    } rows[] = {
        {"later entry wins", {100, 100}, selected, 18, ResizeHit{b, H::topLeft}},
        {"earlier when later unselected", {100, 100}, {a, c}, 18, ResizeHit{a, H::bottomRight}},
        {"unselected is never hit", {0, 0}, {b, c}, 18, std::nullopt},
        {"lower edge inside", {-9, -9}, selected, 18, ResizeHit{a, H::topLeft}},
        {"upper edge outside", {9, 0}, selected, 18, std::nullopt},
        {"small frame overlap: table order", {303, 300}, selected, 18, ResizeHit{c, H::topLeft}},
        {"small frame: right before bottomRight", {305, 312}, selected, 18, ResizeHit{c, H::right}},
        {"zero size never hits", {0, 0}, selected, 0, std::nullopt},
        {"empty selection", {0, 0}, {}, 18, std::nullopt},
        {"off every zone", {50, 50}, selected, 18, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(resizeTarget(row.at, frames, row.selected, row.size), row.expected) << row.name;
    EXPECT_EQ(resizeTarget({0, 0}, {}, selected, 18), std::nullopt);
}

TEST(CanvasInputGeometry, SymbolResizeHandles) {
    const auto handles =
        symbolResizeHandles(Rect(0, 0, 100, 120), Rect(20, 10, 60, 60), Rect(10, 80, 80, 20));
    ASSERT_EQ(handles.size(), 13u);
    EXPECT_EQ(handles[0], (SymbolResizeHandle{NodeResizePart::block, H::bottomRight, {114, 134}}));
    EXPECT_EQ(handles[1], (SymbolResizeHandle{NodeResizePart::icon, H::topLeft, {20, 10}}));
    EXPECT_EQ(handles[2], (SymbolResizeHandle{NodeResizePart::icon, H::topRight, {80, 10}}));
    EXPECT_EQ(handles[3], (SymbolResizeHandle{NodeResizePart::icon, H::bottomRight, {80, 70}}));
    EXPECT_EQ(handles[4], (SymbolResizeHandle{NodeResizePart::icon, H::bottomLeft, {20, 70}}));
    const Point titleCentres[] = {{10, 80},  {50, 80},  {90, 80},  {90, 90},
                                  {90, 100}, {50, 100}, {10, 100}, {10, 90}};
    const H order[] = {H::topLeft,     H::top,    H::topRight,   H::right,
                       H::bottomRight, H::bottom, H::bottomLeft, H::left};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(handles[5 + i], (SymbolResizeHandle{NodeResizePart::title, order[i], titleCentres[i]}))
            << i;

    const auto zero = symbolResizeHandles(Rect(5, 5, 0, 0), Rect(7, 7, 0, 0), Rect(9, 9, 0, 0));
    EXPECT_EQ(zero.size(), 13u);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(zero[i].center, Point(7, 7));
    for (int i = 5; i < 13; ++i)
        EXPECT_EQ(zero[i].center, Point(9, 9));
}

TEST(CanvasInputGeometry, MouseButtonRules) {
    const auto primary = PointerButtonMask::primary();
    const auto secondary = PointerButtonMask::secondary();
    const auto third = PointerButtonMask::forButtonNumber(3);
    const auto fourth = PointerButtonMask::forButtonNumber(4);
    EXPECT_TRUE(isMiddleMouseButton(third));
    EXPECT_TRUE(isMiddleMouseButton(fourth));
    EXPECT_TRUE(isMiddleMouseButton(primary | third));
    EXPECT_FALSE(isMiddleMouseButton(primary | secondary));
    EXPECT_FALSE(isMiddleMouseButton(PointerButtonMask{}));

    const auto background = CanvasInputHitTarget::background();
    const auto resize = CanvasInputResizeTarget::node(QUuid::createUuid(), H::left, NodeResizePart::block);
    struct Row {
        const char* name;
        bool enabled;
        PointerButtonMask mask;
        CanvasInputHitTarget hit;
        std::optional<CanvasInputResizeTarget> resize;
        bool draws;
    } rows[] = {
        {"draws", true, primary, background, std::nullopt, true},
        {"over a node", true, primary, CanvasInputHitTarget::node(QUuid::createUuid()), std::nullopt, true},
        {"drawing disabled", false, primary, background, std::nullopt, false},
        {"secondary only", true, secondary, background, std::nullopt, false},
        {"primary and middle", true, primary | third, background, std::nullopt, false},
        {"primary and button 4", true, primary | fourth, background, std::nullopt, false},
        {"over selected ink", true, primary, CanvasInputHitTarget::selectedInk(), std::nullopt, false},
        {"over a resize handle", true, primary, background, resize, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(shouldPointerTouchDraw(row.enabled, row.mask, row.hit, row.resize), row.draws) << row.name;
}
