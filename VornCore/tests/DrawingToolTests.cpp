#include "VornCore/Canvas/Presentation/DrawingTool.h"
#include "VornCore/Canvas/Presentation/EraserSize.h"

#include <gtest/gtest.h>

using namespace vorn;
using DT = DrawingTool;

TEST(DrawingToolTests, TableOfTools) {
    struct Row {
        DT tool;
        const char* raw;
        const char* name;
        const char* icon;
        double width;
        double alpha;
        bool brush, circle, mouse, followsTheme;
    };
    const Row rows[] = {
        {DT::cursor, "cursor", "Cursor", "cursorarrow", 1, 1, false, false, false, true},
        {DT::pen, "pen", "Pen", "pencil.tip", 2, 1, true, true, true, true},
        {DT::marker, "marker", "Marker", "pencil.tip.crop.circle", 8, 1, true, false, true, true},
        {DT::pencil, "pencil", "Pencil", "pencil", 1.5, 1, true, false, true, true},
        {DT::highlighter, "highlighter", "Highlighter", "highlighter", 12, 0.35, true, false, true, false},
        {DT::eraser, "eraser", "Eraser", "eraser", 20, 1, false, false, true, true},
        {DT::lasso, "lasso", "Lasso", "lasso", 1, 1, false, false, true, true},
        {DT::text, "text", "Text", "textformat", 1, 1, false, false, false, true},
        {DT::createNode, "createNode", "Note", "app", 1, 1, false, false, false, true},
        {DT::createGroup, "createGroup", "Group", "rectangle.dashed", 1, 1, false, false, false, true},
    };
    ASSERT_EQ(std::size(rows), DrawingTools::allCases.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.raw);
        EXPECT_EQ(DrawingTools::allCases[i], r.tool);
        EXPECT_EQ(rawValue(r.tool), r.raw);
        EXPECT_EQ(id(r.tool), QString::fromLatin1(r.raw));
        EXPECT_EQ(drawingTool(r.raw), r.tool);
        EXPECT_EQ(displayName(r.tool), r.name);
        EXPECT_EQ(iconName(r.tool), r.icon);
        EXPECT_EQ(defaultWidth(r.tool), r.width);
        EXPECT_EQ(inkAlpha(r.tool), r.alpha);
        EXPECT_EQ(supportsBrushSize(r.tool), r.brush);
        EXPECT_EQ(supportsCircleDetection(r.tool), r.circle);
        EXPECT_EQ(supportsMouseDrawing(r.tool), r.mouse);
        EXPECT_EQ(autoColorFollowsTheme(r.tool), r.followsTheme);
    }
    EXPECT_EQ(drawingTool("Cursor"), std::nullopt);
    EXPECT_EQ(drawingTool(""), std::nullopt);
}

TEST(DrawingToolTests, ToolbarsAndShortcuts) {
    EXPECT_TRUE(DrawingTools::isMacCatalyst);
    const auto desktop = toolbarTools(true);
    EXPECT_EQ(std::vector<DT>(desktop.begin(), desktop.end()),
              (std::vector<DT>{DT::cursor, DT::pen, DT::eraser, DT::lasso, DT::createNode, DT::createGroup,
                               DT::text}));
    const auto tablet = toolbarTools(false);
    EXPECT_EQ(std::vector<DT>(tablet.begin(), tablet.end()),
              (std::vector<DT>{DT::pen, DT::highlighter, DT::eraser, DT::lasso, DT::text, DT::createGroup}));

    struct Row {
        DT tool;
        int index;
        const char* hint;
        KeyboardUsage letter;
    };
    const Row rows[] = {
        {DT::cursor, 1, "S / 1", KeyboardUsage::s},     {DT::pen, 2, "P / 2", KeyboardUsage::p},
        {DT::eraser, 3, "E / 3", KeyboardUsage::e},     {DT::lasso, 4, "L / 4", KeyboardUsage::l},
        {DT::createNode, 5, "N / 5", KeyboardUsage::n}, {DT::createGroup, 6, "G / 6", KeyboardUsage::g},
        {DT::text, 7, "T / 7", KeyboardUsage::t}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.hint);
        EXPECT_EQ(macKeyboardShortcutIndex(r.tool), r.index);
        EXPECT_EQ(macKeyboardShortcutHint(r.tool), QString::fromLatin1(r.hint));
        EXPECT_EQ(macTool(r.index), r.tool);
        EXPECT_EQ(macTool(static_cast<KeyboardUsage>(0x1E + r.index - 1)), r.tool);
        EXPECT_EQ(macTool(r.letter), r.tool);
    }
    for (DT t : {DT::marker, DT::pencil, DT::highlighter}) {
        EXPECT_EQ(macKeyboardShortcutIndex(t), std::nullopt);
        EXPECT_EQ(macKeyboardShortcutHint(t), std::nullopt);
    }
    EXPECT_EQ(macTool(0), std::nullopt);
    EXPECT_EQ(macTool(-1), std::nullopt);
    EXPECT_EQ(macTool(8), std::nullopt);
    EXPECT_EQ(macTool(KeyboardUsage::digit8), std::nullopt); // 0x25
    EXPECT_EQ(macTool(KeyboardUsage::v), std::nullopt);      // 0x19
    EXPECT_EQ(macTool(KeyboardUsage::digit0), std::nullopt);
}

TEST(DrawingToolTests, EraserSizes) {
    struct Row {
        EraserSize size;
        double raw;
        double diameter;
    };
    const Row rows[] = {
        {EraserSize::compact, 1, 20}, {EraserSize::regular, 2, 40}, {EraserSize::wide, 4, 80}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(EraserSizes::allCases[i], rows[i].size);
        EXPECT_EQ(rawValue(rows[i].size), rows[i].raw);
        EXPECT_EQ(id(rows[i].size), rows[i].raw);
        EXPECT_EQ(eraserSize(rows[i].raw), rows[i].size);
        EXPECT_EQ(diameterPoints(rows[i].size), rows[i].diameter);
    }
    EXPECT_EQ(eraserSize(3), std::nullopt);
    EXPECT_EQ(eraserSize(0), std::nullopt);
    EXPECT_EQ(eraserSize(2.0000001), std::nullopt);
}
