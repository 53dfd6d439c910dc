#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/VornSegmentedControl.h"

#include "KitTestSupport.h"

#include <QFontMetricsF>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::countNear;
using testing::near;
using testing::pixelAt;
using testing::renderWidget;

enum class Shape { circle, square, line, none };

struct Control {
    Shape shape = Shape::circle;
    int writes = 0;
    ThemeManager theme;
    std::unique_ptr<VornSegmentedControlView> view;
    Control() {
        view.reset(
            makeVornSegmentedControl<Shape>(Binding<Shape>{[this] { return shape; },
                                                           [this](Shape s) {
                                                               shape = s;
                                                               ++writes;
                                                           }},
                                            {{Shape::circle, QStringLiteral("Circle"), std::nullopt},
                                             {Shape::square, QStringLiteral("Square"), std::nullopt},
                                             {Shape::line, QStringLiteral("Line"), QStringLiteral("pencil")}},
                                            theme));
        view->resize(view->sizeHint());
    }
};

TEST(VornSegmentedControlTests, SegmentsAreSizedByTheirContent) {
    Control c;
    const QFontMetricsF metrics(systemFont(13, QFont::Medium));
    EXPECT_EQ(c.view->segmentRect(0),
              QRectF(2, 2, std::max(34.0, std::ceil(metrics.horizontalAdvance("Circle")) + 24), 26));
    EXPECT_EQ(c.view->segmentRect(1).left(), c.view->segmentRect(0).right() + 2);
    EXPECT_EQ(c.view->segmentRect(2).width(), 34);
    EXPECT_EQ(c.view->height(), 30);
    EXPECT_EQ(c.view->width(), c.view->segmentRect(2).right() + 2);
}

TEST(VornSegmentedControlTests, ATapWritesTheValueAndTheIndicatorSlidesThere) {
    Control c;
    EXPECT_EQ(c.view->indicatorRect(), c.view->segmentRect(0));
    QTest::mouseClick(c.view.get(), Qt::LeftButton, Qt::NoModifier,
                      c.view->segmentRect(2).center().toPoint());
    EXPECT_EQ(c.shape, Shape::line);
    EXPECT_EQ(c.writes, 1);
    // It slides rather than jumps, and comes to rest on the new segment.
    EXPECT_LT(c.view->indicatorRect().left(), c.view->segmentRect(2).left());
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.view->indicatorRect() == c.view->segmentRect(2); }, 3000));

    // Tapping the selected segment writes the same value again and nothing moves.
    c.view->activate(2);
    EXPECT_EQ(c.writes, 2);
    EXPECT_EQ(c.view->indicatorRect(), c.view->segmentRect(2));
}

TEST(VornSegmentedControlTests, AChangeFromOutsideMovesTheIndicatorAtOnce) {
    Control c;
    c.shape = Shape::square;
    c.view->update();
    (void)renderWidget(*c.view);
    EXPECT_EQ(c.view->indicatorRect(), c.view->segmentRect(1));
    EXPECT_EQ(c.writes, 0);
}

TEST(VornSegmentedControlTests, ASelectionMatchingNoSegmentShowsNoIndicatorAndMutedContents) {
    Control c;
    c.shape = Shape::none;
    const ThemeProtocol& p = c.theme.selectedTheme();
    const QImage image = renderWidget(*c.view, 2.0, Qt::white);
    EXPECT_TRUE(c.view->indicatorRect().isEmpty());
    EXPECT_EQ(countNear(image, QRectF(c.view->rect()), p.brandAccent, 20), 0);
    EXPECT_GT(countNear(image, c.view->segmentRect(0), p.mutedTextColor, 30), 10);
}

TEST(VornSegmentedControlTests, TheSelectedSegmentIsOnTheAccentInCanvasColourAndFollowsTheTheme) {
    Control c;
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        c.theme.setColorScheme(scheme);
        const ThemeProtocol& p = c.theme.selectedTheme();
        const QImage image = renderWidget(*c.view, 2.0, p.uiSurface);
        const QRectF selected = c.view->segmentRect(0);
        EXPECT_TRUE(
            near(pixelAt(image, QPointF(selected.left() + 4, selected.center().y())), p.brandAccent, 3));
        EXPECT_GT(countNear(image, selected, p.canvasBgColor, 30), 10);
        // The track beside the indicator.
        EXPECT_TRUE(near(pixelAt(image, QPointF(c.view->segmentRect(1).center().x(), 3)),
                         testing::over(withOpacity(p.markdownTextColor, 0.08), p.uiSurface), 3));
    }
}

TEST(VornSegmentedControlTests, TheEditorModeControlHasWriterAndSource) {
    EditorMode mode = EditorMode::source;
    ThemeManager theme;
    std::unique_ptr<VornSegmentedControlView> view(
        makeEditorModeSegmentedControl(Binding<EditorMode>::to(mode), theme));
    ASSERT_EQ(view->faces().size(), 2u);
    EXPECT_EQ(view->faces()[0].label, "Writer");
    EXPECT_EQ(view->faces()[0].symbol, QStringLiteral("pencil"));
    EXPECT_EQ(view->faces()[1].label, "Source");
    EXPECT_EQ(view->faces()[1].symbol, QStringLiteral("chevron.left.forwardslash.chevron.right"));
    EXPECT_EQ(view->selectedIndex(), 1);
    view->activate(0);
    EXPECT_EQ(mode, EditorMode::writer);
    EXPECT_EQ(view->sizeHint(), QSize(2 + 34 + 2 + 34 + 2, 30));
}

} // namespace
} // namespace vorn
