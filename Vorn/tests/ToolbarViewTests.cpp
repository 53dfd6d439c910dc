// The tool palette: its buttons and their names, what a press does to the
// tool state, the pickers and the swatch editor, the tutorial ring, and how
// it draws in light and dark at double resolution.

#include "Vorn/Palette/ToolbarView.h"

#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Palette/CompactToolButton.h"
#include "Vorn/Palette/PalettePickers.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/views/ColorPickerView.h"
#include "Vorn/views/VornModal.h"

#include "EventLoopTestSupport.h"
#include "KitTestSupport.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace vorn {
namespace {

class ScriptedTutorial final : public OnboardingManager {
public:
    bool active = false;
    std::optional<DrawingTool> recommended;
    bool isOnboardingActive() const override { return active; }
    bool isTutorialActive() const override { return active; }
    std::optional<DrawingTool> recommendedTool() const override { return recommended; }
};

struct PaletteFixture : ::testing::Test {
    QTemporaryDir dir;
    QSettings settings{QDir(dir.path()).filePath("tools.ini"), QSettings::IniFormat};
    DrawingToolState tools{Qt::black, true, ColorScheme::light, DrawingTool::cursor, true, settings};
    ThemeManager theme;
    ScriptedTutorial tutorial;
    QWidget window;
    ToolbarView* palette = nullptr;

    PaletteFixture() {
        theme.setColorScheme(ColorScheme::light);
        window.resize(900, 700);
        palette = new ToolbarView(tools, theme, tutorial, std::nullopt, false, &window);
    }
    void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    CompactToolButton* button(DrawingTool tool) const { return palette->toolButton(tool); }
};

TEST_F(PaletteFixture, TheSevenDesktopToolsCarryTheirIdentifiersNamesAndTooltips) {
    struct Row {
        DrawingTool tool;
        const char* identifier;
        const char* name;
        const char* tooltip;
        const char* hint;
    };
    const Row rows[] = {
        {DrawingTool::cursor, "CanvasTool_cursor", "Cursor", "Cursor", "S / 1"},
        {DrawingTool::pen, "CanvasTool_pen", "Pen", "Pen", "P / 2"},
        {DrawingTool::eraser, "CanvasTool_eraser", "Eraser", "Eraser", "E / 3"},
        {DrawingTool::lasso, "CanvasTool_lasso", "Lasso", "Lasso", "L / 4"},
        {DrawingTool::createNode, "CanvasTool_createNode", "Note", "Node (N)", "N / 5"},
        {DrawingTool::createGroup, "CanvasTool_createGroup", "Group", "Region (G)", "G / 6"},
        {DrawingTool::text, "CanvasTool_text", "Text", "Text", "T / 7"},
    };
    int previousX = -1;
    for (const Row& row : rows) {
        CompactToolButton* b = palette->findChild<CompactToolButton*>(row.identifier);
        ASSERT_NE(b, nullptr) << row.identifier;
        EXPECT_EQ(b->tool(), row.tool);
        EXPECT_EQ(b->accessibleName(), row.name);
        EXPECT_EQ(b->toolTip(), row.tooltip);
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(b->size(), QSize(44, 44));
        EXPECT_GT(b->x(), previousX) << "palette order";
        previousX = b->x();
        EXPECT_FALSE(b->shortcutHint());
    }
    for (const char* hidden : {"CanvasTool_marker", "CanvasTool_pencil", "CanvasTool_highlighter"})
        EXPECT_EQ(palette->findChild<CompactToolButton*>(hidden), nullptr);

    tools.setShowToolbarShortcutHints(true);
    for (const Row& row : rows)
        EXPECT_EQ(button(row.tool)->shortcutHint(), std::optional<QString>(row.hint));
    tools.setShowToolbarShortcutHints(false);
    EXPECT_FALSE(button(DrawingTool::pen)->shortcutHint());
}

TEST_F(PaletteFixture, PressesToggleThePickersAndSelectTools) {
    EXPECT_TRUE(button(DrawingTool::cursor)->isSelected());
    EXPECT_EQ(palette->inkColorButton(), nullptr); // no ink tool current

    click(button(DrawingTool::pen));
    EXPECT_EQ(tools.currentTool(), DrawingTool::pen);
    EXPECT_TRUE(tools.isInkPickerPresented());
    EXPECT_TRUE(palette->isInkPickerShown());
    EXPECT_NE(palette->inkColorButton(), nullptr);
    click(button(DrawingTool::pen)); // again: the picker closes
    EXPECT_FALSE(tools.isInkPickerPresented());
    click(palette->inkColorButton()); // the colour button opens it too
    EXPECT_TRUE(tools.isInkPickerPresented());
    click(button(DrawingTool::cursor));
    EXPECT_FALSE(tools.isInkPickerPresented());
    EXPECT_FALSE(palette->isInkPickerShown());

    click(button(DrawingTool::eraser));
    EXPECT_EQ(tools.currentTool(), DrawingTool::eraser);
    EXPECT_TRUE(palette->isEraserSizePickerShown());
    click(button(DrawingTool::eraser));
    EXPECT_FALSE(tools.isEraserSizePickerPresented());

    // An armed region shows as selected while another tool stays current.
    tools.setArmedCreationTool(DrawingTool::createGroup);
    EXPECT_TRUE(button(DrawingTool::createGroup)->isSelected());
    EXPECT_FALSE(button(DrawingTool::eraser)->isSelected());
    EXPECT_EQ(tools.currentTool(), DrawingTool::eraser);
}

TEST_F(PaletteFixture, TheNodeAndRegionToolsAskForACreationInstead) {
    std::vector<MarqueeKeyAction> requested;
    QObject::connect(&tools, &DrawingToolState::creationRequested,
                     [&](MarqueeKeyAction action) { requested.push_back(action); });
    int taps = 0;
    QObject::connect(palette, &ToolbarView::tapped, [&] { ++taps; });
    click(button(DrawingTool::createNode));
    click(button(DrawingTool::createGroup));
    EXPECT_EQ(requested,
              (std::vector<MarqueeKeyAction>{MarqueeKeyAction::createNode, MarqueeKeyAction::createGroup}));
    EXPECT_EQ(tools.currentTool(), DrawingTool::cursor);
    EXPECT_EQ(taps, 2); // each press is also one palette tap
}

TEST_F(PaletteFixture, UndoAndRedoFollowTheirFlagsAndRestartTheCollapseTimer) {
    int undone = 0;
    tools.performUndo = [&] { ++undone; };
    EXPECT_FALSE(palette->undoButton()->isEnabled());
    tools.setCanUndo(true);
    EXPECT_TRUE(palette->undoButton()->isEnabled());
    EXPECT_FALSE(palette->redoButton()->isEnabled());
    click(palette->undoButton());
    EXPECT_EQ(undone, 1);
    EXPECT_TRUE(tools.isAutoMinimizeScheduled());
    // A missing hook only restarts the timer.
    tools.setCanRedo(true);
    click(palette->redoButton());
    EXPECT_TRUE(tools.isAutoMinimizeScheduled());
}

TEST_F(PaletteFixture, TheEraserPickerSizesAndKeepsItsPlace) {
    EXPECT_DOUBLE_EQ(eraserSizeButtonDiameter(EraserSize::compact), 12);
    EXPECT_DOUBLE_EQ(eraserSizeButtonDiameter(EraserSize::regular), 13);
    EXPECT_DOUBLE_EQ(eraserSizeButtonDiameter(EraserSize::wide), 26);
    tools.toggleEraserSizePicker();
    tools.autoMinimizeToolbar();
    EraserSizePicker* picker = palette->eraserSizePicker();
    ASSERT_EQ(picker->buttons().size(), 3u);
    EXPECT_TRUE(picker->buttons()[1]->isCurrent());
    click(picker->buttons()[2]);
    EXPECT_EQ(tools.eraserSize(), EraserSize::wide);
    EXPECT_TRUE(picker->buttons()[2]->isCurrent());
    EXPECT_FALSE(picker->buttons()[1]->isCurrent());
    EXPECT_TRUE(tools.isEraserSizePickerPresented());
    EXPECT_TRUE(tools.isAutoMinimizeScheduled());
}

TEST_F(PaletteFixture, SwatchesChooseColoursAndASecondPressEditsTheCustomOne) {
    tools.toggleInkPicker(DrawingTool::pen);
    InkPicker* picker = palette->inkPicker();
    const std::vector<QColor> colors = picker->swatchColors();
    ASSERT_GE(colors.size(), 2u);
    ASSERT_EQ(picker->swatches().size(), colors.size());

    // First press on an unselected custom swatch: its colour, no editor.
    click(picker->swatches()[1]);
    testing::drainEvents();
    EXPECT_EQ(tools.currentColor(), colors[1]);
    EXPECT_FALSE(palette->showSwatchColorPicker());
    // Second press on it, now selected: the editor, 520 wide, with that colour.
    click(picker->swatches()[1]);
    testing::drainEvents();
    EXPECT_TRUE(palette->showSwatchColorPicker());
    EXPECT_EQ(palette->editingSwatchIndex(), 1);
    EXPECT_EQ(palette->swatchPickerColor(), colors[1]);
    ASSERT_NE(palette->swatchEditor(), nullptr);
    EXPECT_TRUE(palette->swatchEditor()->isPresented());
    EXPECT_EQ(palette->swatchEditor()->panelRect().width(), 520);

    for (QColor picked : {QColor("#C8452C"), QColor("#5F7161"), QColor("#3A2F28")}) {
        palette->setSwatchPickerColor(picked);
        EXPECT_EQ(tools.slotColors()[0], picked);
        EXPECT_EQ(tools.currentColor(), picked);
    }
    palette->swatchEditor()->dismiss();
    EXPECT_FALSE(palette->showSwatchColorPicker());
    EXPECT_FALSE(palette->editingSwatchIndex());

    // The default colour never opens the editor.
    click(picker->swatches()[0]);
    testing::drainEvents();
    click(picker->swatches()[0]);
    testing::drainEvents();
    EXPECT_FALSE(palette->showSwatchColorPicker());
}

TEST_F(PaletteFixture, TheWidthSliderStaysWithinTwoAndTwentyFourPoints) {
    tools.toggleInkPicker(DrawingTool::pen);
    PaletteWidthSlider* slider = palette->inkPicker()->slider();
    EXPECT_EQ(slider->accessibleName(), QStringLiteral("Stroke width"));
    for (auto [set, expected] : {std::pair{30.0, 24.0}, std::pair{0.5, 2.0}, std::pair{7.5, 7.5}}) {
        slider->setValue(static_cast<int>(set * PaletteWidthSlider::scale));
        EXPECT_DOUBLE_EQ(tools.toolWidth(DrawingTool::pen), expected) << set;
    }
}

TEST_F(PaletteFixture, TheTutorialRingsTheRecommendedToolUntilItIsCurrent) {
    tutorial.active = true;
    tutorial.recommended = DrawingTool::pen;
    EXPECT_EQ(palette->tutorialHighlightLabel(DrawingTool::pen),
              std::optional<QString>("Select Pen (P / 2)"));
    EXPECT_FALSE(palette->tutorialHighlightLabel(DrawingTool::cursor));
    palette->refresh();
    EXPECT_TRUE(palette->isTutorialRingAnimating());
    palette->setIsInstallingLoadedCanvas(true);
    EXPECT_FALSE(palette->tutorialHighlightLabel(DrawingTool::pen));
    EXPECT_FALSE(palette->isTutorialRingAnimating());
    palette->setIsInstallingLoadedCanvas(false);
    tools.selectTool(DrawingTool::pen);
    EXPECT_FALSE(palette->tutorialHighlightLabel(DrawingTool::pen));
    EXPECT_FALSE(palette->isTutorialRingAnimating());
    tutorial.recommended = DrawingTool::text;
    EXPECT_EQ(palette->tutorialHighlightLabel(DrawingTool::text),
              std::optional<QString>("Select Text (T / 7)"));
    EXPECT_DOUBLE_EQ(ToolbarView::tutorialRingProgress(3.2), 0);
    EXPECT_NEAR(ToolbarView::tutorialRingProgress(4.0), 0.5, 1e-9);
}

TEST_F(PaletteFixture, OnePressCallsTheActionOnceAndTheBadgeFollowsTheHint) {
    int calls = 0;
    CompactToolButton b(
        DrawingTool::pen, false, false, std::nullopt, [&] { ++calls; }, theme);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(22, 22));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(b.hintBadgeRect().isEmpty());
    b.setShortcutHint(QStringLiteral("P / 2"));
    const QRectF badge = b.hintBadgeRect();
    EXPECT_DOUBLE_EQ(badge.right(), 44);
    EXPECT_DOUBLE_EQ(badge.top(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return b.hintOpacity() == 1; }, 3000));
}

TEST_F(PaletteFixture, ANarrowAreaWrapsTheBarSoThatEveryButtonStaysInside) {
    const int oneRow = palette->toolBar()->width();
    std::vector<QAbstractButton*> buttons;
    for (DrawingTool tool : {DrawingTool::cursor, DrawingTool::pen, DrawingTool::eraser, DrawingTool::lasso,
                             DrawingTool::createNode, DrawingTool::createGroup, DrawingTool::text})
        buttons.push_back(button(tool));
    buttons.push_back(palette->undoButton());
    buttons.push_back(palette->redoButton());
    // Wide enough: one row, as before. Narrower (a canvas beside the docked
    // editor), and far too narrow: more rows, never wider than allowed.
    for (const int limit : {2000, 360, 200, 60}) {
        palette->setMaximumBarWidth(limit);
        QWidget* bar = palette->toolBar();
        const QRect inside = bar->rect();
        if (limit >= oneRow) {
            EXPECT_EQ(bar->width(), oneRow);
        } else {
            // A single column is the narrowest the bar gets.
            const int column = palette->undoButton()->width() + 2 * (6 + 12);
            EXPECT_LE(bar->width(), std::max(limit, column)) << limit;
            EXPECT_GT(bar->height(), 2 * palette->undoButton()->height()) << limit;
        }
        std::vector<QRect> frames;
        for (QAbstractButton* b : buttons) {
            EXPECT_TRUE(inside.contains(b->geometry())) << limit << " " << b->objectName().toStdString();
            for (const QRect& other : frames)
                EXPECT_FALSE(other.intersects(b->geometry())) << limit;
            frames.push_back(b->geometry());
        }
        EXPECT_TRUE(palette->inputRegion().contains(bar->geometry().center()));
    }
    palette->setMaximumBarWidth(2000);
    EXPECT_EQ(palette->toolBar()->width(), oneRow);
}

TEST_F(PaletteFixture, ThePaletteDrawsSelectionAndGlassInLightAndDarkAtDoubleResolution) {
    tools.toggleInkPicker(DrawingTool::pen);
    tools.setCanUndo(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(DrawingTool::pen)->selectionProgress() == 1; }, 3000));
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        theme.setColorScheme(scheme);
        const QColor backdrop =
            scheme == ColorScheme::dark ? QColor(0x10, 0x10, 0x10) : QColor(0xE8, 0xE8, 0xE8);
        QWidget* bar = palette->toolBar();
        const QImage image = testing::renderWidget(*bar, 2.0, backdrop);
        EXPECT_EQ(image.size(), bar->size() * 2);
        const QColor label = theme.selectedTheme().nodeTitleTextColor;
        const QRect pen = button(DrawingTool::pen)->geometry();
        const QRect lasso = button(DrawingTool::lasso)->geometry();
        // The selected pen sits on a tinted square; the lasso on bare glass.
        const QColor penFill = testing::pixelAt(image, QPointF(pen.left() + 5, pen.top() + 22));
        const QColor lassoFill = testing::pixelAt(image, QPointF(lasso.left() + 5, lasso.top() + 22));
        EXPECT_GT(std::abs(penFill.lightness() - lassoFill.lightness()), 10) << int(scheme);
        if (scheme == ColorScheme::dark)
            EXPECT_LT(lassoFill.lightness(), 80);
        else
            EXPECT_GT(lassoFill.lightness(), 220);
        // Both symbols are drawn: label-coloured pixels for the pen, secondary ones for the lasso.
        EXPECT_GT(testing::countNear(image, QRectF(pen).adjusted(10, 10, -10, -10), label, 40), 30);
        EXPECT_GT(testing::countNear(image, QRectF(lasso).adjusted(10, 10, -10, -10),
                                     testing::over(withOpacity(label, 0.6), lassoFill), 40),
                  20);
        // Sharp edges at double resolution: the symbol has fully covered device pixels.
        EXPECT_GT(testing::countNear(image, QRectF(pen).adjusted(10, 10, -10, -10), label, 8), 8);
        // The ink colour dot.
        const QRect ink = palette->inkColorButton()->geometry();
        EXPECT_TRUE(testing::near(testing::pixelAt(image, QPointF(ink.center()) + QPointF(0.5, 0.5)),
                                  tools.currentColor(), 30));
        const QImage pickerImage = testing::renderWidget(*palette->inkPicker(), 2.0, backdrop);
        const QRectF panel = palette->inkPicker()->panelRect();
        const QColor glass = testing::pixelAt(pickerImage, QPointF(panel.right() - 8, panel.center().y()));
        if (scheme == ColorScheme::dark)
            EXPECT_LT(glass.lightness(), 80);
        else
            EXPECT_GT(glass.lightness(), 220);
    }
}

} // namespace
} // namespace vorn
