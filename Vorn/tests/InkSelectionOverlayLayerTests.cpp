// The ink selection overlay: halo geometry at known zoom (light and dark,
// device pixel ratio 2), the bag instead of halos for a lasso selection,
// writing items' strokes losing their halos and turning the colours, and
// drags moving cached paths without rebuilding them.

#include "Vorn/Canvas/Layers/InkSelectionOverlayLayer.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "VornCore/Canvas/Ink/InkStore.h"

#include "CanvasStateServicesTestSupport.h"
#include "LayerTestSupport.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::bothSchemes;
using testing::keepForReview;
using testing::near;
using testing::over;
using testing::pixelAt;
using testing::renderLayer;
using testing::schemeName;

InkStroke haloStroke(const QString& id, std::vector<Point> points, double width) {
    InkStroke s;
    s.id = id;
    for (Point p : points)
        s.samples.push_back({p, 1, std::nullopt, std::nullopt, std::nullopt});
    s.width = width;
    s.color = {0, 0, 0, 1};
    return s;
}

struct InkSelectionOverlayLayerFixture : ::testing::Test {
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;
    InkStore& store = state.metalRuntime().inkStore();

    void select(QSet<QString> ids, std::vector<Point> lasso = {}) {
        ModifierGestureState m = state.selection().modifierGestureState();
        m.selectedStrokeIDs = std::move(ids);
        m.selectedLassoPathWorld = std::move(lasso);
        state.selection().setModifierGestureState(m);
    }
    QImage render(const InkSelectionOverlayLayer& layer, const QString& name) {
        const QImage image = renderLayer({200, 150}, theme.canvasTheme().canvasBgColor,
                                         [&](QPainter& p) { layer.paint(p, QSizeF(200, 150)); });
        keepForReview(image, name);
        return image;
    }
};

TEST_F(InkSelectionOverlayLayerFixture, ASinglePointStrokeShowsARoundDotHaloSevenPointsAcross) {
    for (ColorScheme scheme : bothSchemes) {
        theme.setColorScheme(scheme);
        store.install(std::vector<InkStroke>{haloStroke("dot", {{50, 50}}, 2),
                                             haloStroke("bar", {{100, 100}, {180, 100}}, 4)});
        select({"dot", "bar"});
        InkSelectionOverlayLayer layer(state.content(), state.selection(), state.metalRuntime(),
                                       state.nodeDrag(), state.markDrag(), state.viewport(), theme);
        layer.update();
        const QImage image = render(layer, QStringLiteral("ink-halos-") + schemeName(scheme));
        const QColor halo = over(theme.canvasTheme().selectionStrokeColor, theme.canvasTheme().canvasBgColor);
        EXPECT_TRUE(near(pixelAt(image, {50, 50}), halo, 10));
        EXPECT_TRUE(near(pixelAt(image, {53, 50}), halo, 10));    // radius 3.5
        EXPECT_FALSE(near(pixelAt(image, {54.5, 50}), halo, 40)); // outside
        EXPECT_TRUE(near(pixelAt(image, {140, 104}), halo, 10));  // 4 + 5 = 9 wide
        EXPECT_FALSE(near(pixelAt(image, {140, 105.5}), halo, 40));
        EXPECT_FALSE(layer.geometry().lassoPath.has_value());
    }
}

TEST_F(InkSelectionOverlayLayerFixture, ALassoSelectionShowsTheBagAndNoHalosAndItsAntsMarch) {
    store.install(std::vector<InkStroke>{haloStroke("a", {{60, 60}, {80, 80}}, 2)});
    select({"a"}, {{20, 20}, {150, 20}, {150, 120}, {20, 120}});
    InkSelectionOverlayLayer layer(state.content(), state.selection(), state.metalRuntime(), state.nodeDrag(),
                                   state.markDrag(), state.viewport(), theme);
    const QImage image = render(layer, QStringLiteral("ink-bag"));
    ASSERT_TRUE(layer.geometry().lassoPath.has_value());
    EXPECT_TRUE(layer.geometry().stationaryHaloPaths.empty());
    EXPECT_TRUE(layer.isMarchingAnts());
    EXPECT_TRUE(near(pixelAt(image, {70, 70}),
                     over(theme.canvasTheme().selectionFillColor, theme.canvasTheme().canvasBgColor), 4));
    // A one-point lasso gives no bag, and the ants stop.
    select({"a"}, {{20, 20}});
    EXPECT_FALSE(layer.geometry().lassoPath.has_value());
    EXPECT_FALSE(layer.isMarchingAnts());
}

TEST_F(InkSelectionOverlayLayerFixture,
       StrokesOfASelectedMarkLoseTheirHalosAndTheColoursTurnToTheLinkColour) {
    store.install(std::vector<InkStroke>{haloStroke("a", {{10, 10}, {20, 20}}, 2),
                                         haloStroke("b", {{40, 40}, {50, 50}}, 2)});
    Excerpt excerpt = Excerpt::make(QUuid::createUuid(), {"a"}, Rect(0, 0, 30, 30), QString(), std::nullopt,
                                    std::nullopt, Date::now());
    state.content().setAnnotationAnchors({excerpt});
    ModifierGestureState m;
    m.selectedStrokeIDs = {"a", "b"};
    m.selectedWritingIDs = {excerpt.id};
    state.selection().setModifierGestureState(m);
    InkSelectionOverlayLayer layer(state.content(), state.selection(), state.metalRuntime(), state.nodeDrag(),
                                   state.markDrag(), state.viewport(), theme);
    ASSERT_EQ(layer.geometry().stationaryHaloPaths.size(), 1u);
    QColor expected = theme.canvasTheme().canvasLinkColor;
    expected.setAlphaF(0.65f);
    EXPECT_EQ(layer.strokeColor(), expected);
    EXPECT_NEAR(layer.fillColor().alphaF(), 0.04, 0.01);
}

TEST_F(InkSelectionOverlayLayerFixture, DragsTranslateCachedPathsAndZoomRebuildsThem) {
    store.install(std::vector<InkStroke>{haloStroke("a", {{10, 10}, {20, 20}}, 2),
                                         haloStroke("b", {{40, 40}, {50, 50}}, 2)});
    store.setSelection({"a"});
    select({"a", "b"});
    InkSelectionOverlayLayer layer(state.content(), state.selection(), state.metalRuntime(), state.nodeDrag(),
                                   state.markDrag(), state.viewport(), theme);
    store.beginSelectionDrag();
    layer.update();
    const int rebuilds = layer.geometry().rebuildCount;
    EXPECT_EQ(layer.geometry().translatedHaloPaths.size(), 1u);
    EXPECT_EQ(layer.geometry().stationaryHaloPaths.size(), 1u);
    for (int i = 1; i <= 5; ++i) {
        (void)store.moveSelection({3, 1});
        layer.update();
    }
    EXPECT_EQ(layer.geometry().rebuildCount, rebuilds);
    EXPECT_EQ(layer.inkTranslationViewport(), QPointF(15, 5));
    // The bag and the halos ignore a node drag's offset except for the bag.
    state.viewport().setZoomScale(2);
    EXPECT_EQ(layer.geometry().rebuildCount, rebuilds + 1);
    EXPECT_EQ(layer.inkTranslationViewport(), QPointF(30, 10));
}

} // namespace
} // namespace vorn
