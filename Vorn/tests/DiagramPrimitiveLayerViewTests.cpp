// The diagram primitive layer rendered at known geometry (light and dark,
// device pixel ratio 2): group fill and selection emphasis, dash lengths at
// two zooms, arrowhead size floor, endpoint rings, the blends' animations
// and culling.

#include "Vorn/Canvas/Layers/DiagramPrimitiveLayerView.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"

#include "CanvasStateServicesTestSupport.h"
#include "EventLoopTestSupport.h"
#include "LayerTestSupport.h"

#include <QElapsedTimer>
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

// A clock far after every primitive's creation: nothing springs in.
double lateDiagramClock() {
    return wallClockSeconds() + 3600;
}

DiagramPrimitive diagramGroup(double x, double y, double w, double h, double fillOpacity) {
    return DiagramPrimitive::group(std::nullopt, x, y, w, h, std::nullopt, LineStyle::solid, 1.5,
                                   fillOpacity);
}

DiagramPrimitive diagramLine(Point a, Point b, LineStyle style, ArrowheadStyle head, bool source,
                             bool target) {
    return DiagramPrimitive::line(QUuid::createUuid(), a.x, a.y, b.x, b.y, std::nullopt,
                                  QStringLiteral("#FF0000"), style, 1, head, source, target, std::nullopt);
}

struct DiagramPrimitiveLayerFixture : ::testing::Test {
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;

    QImage render(const DiagramPrimitiveLayerView& layer, QSize size = {300, 240}) {
        return renderLayer(size, theme.canvasTheme().canvasBgColor,
                           [&](QPainter& p) { layer.paint(p, QSizeF(size)); });
    }
};

TEST_F(DiagramPrimitiveLayerFixture, GroupFillIsClampedAndRisesWhenSelected) {
    for (ColorScheme scheme : bothSchemes) {
        theme.setColorScheme(scheme);
        const ThemeProtocol& t = theme.canvasTheme();
        DiagramPrimitive half = diagramGroup(20, 20, 100, 80, 0.5);
        DiagramPrimitive clear = diagramGroup(160, 20, 100, 80, 0);
        state.content().setDiagramPrimitives({half, clear});
        state.selection().setSelectedDiagramPrimitiveID(clear.id);
        DiagramPrimitiveLayerView layer(state.content(), state.selection(), state.primitiveDrag(),
                                        state.viewport(), theme, lateDiagramClock);
        const QImage image = render(layer);
        keepForReview(image, QStringLiteral("diagram-groups-") + schemeName(scheme));
        // 0.5 fills at 0.18; the selected empty group at 0.06.
        EXPECT_TRUE(
            near(pixelAt(image, {70, 60}), over(withOpacity(t.brandAccent, 0.18), t.canvasBgColor), 4));
        EXPECT_TRUE(
            near(pixelAt(image, {210, 60}), over(withOpacity(t.brandAccent, 0.06), t.canvasBgColor), 4));
        // The selected group's edge is fully nodeSelectedBorderColor at 0.9, and it has a
        // handle on each corner and edge midpoint (10 points across at zoom 1).
        const QColor edge = over(withOpacity(t.nodeSelectedBorderColor, 0.9), t.canvasBgColor);
        EXPECT_GT(testing::countNear(image, QRectF(208, 17, 4, 6), edge, 30), 4);
        EXPECT_GT(testing::countNear(image, QRectF(154, 14, 12, 12), t.nodeSelectedBorderColor, 40), 8);
        EXPECT_GT(testing::countNear(image, QRectF(254, 94, 12, 12), t.nodeSelectedBorderColor, 40), 8);
        EXPECT_EQ(testing::countNear(image, QRectF(14, 14, 12, 12), t.nodeSelectedBorderColor, 20), 0);
    }
}

TEST_F(DiagramPrimitiveLayerFixture, DashesAreInViewPointsAtEveryZoom) {
    theme.setColorScheme(ColorScheme::light);
    const QColor bg = theme.canvasTheme().canvasBgColor;
    // Dashed is [8z, 6z] from the line's start at view x 10z: dashes centred
    // at 4z, 18z, 32z, gaps at 11z, 25z (the round caps eat z of each gap).
    for (double z : {1.0, 2.0}) {
        state.content().setDiagramPrimitives(
            {diagramLine({10, 50}, {130, 50}, LineStyle::dashed, ArrowheadStyle::none, false, false)});
        state.viewport().setZoomScale(z);
        DiagramPrimitiveLayerView layer(state.content(), state.selection(), state.primitiveDrag(),
                                        state.viewport(), theme, lateDiagramClock);
        const QImage image = render(layer, {300, 240});
        keepForReview(image, QStringLiteral("diagram-dashes-%1").arg(z));
        const double start = 10 * z;
        const double y = 50 * z;
        for (double on : {4.0, 18.0, 32.0})
            EXPECT_FALSE(near(pixelAt(image, {start + on * z, y}), bg, 40))
                << "zoom " << z << " dash at " << on;
        for (double off : {11.0, 25.0})
            EXPECT_TRUE(near(pixelAt(image, {start + off * z, y}), bg, 6))
                << "zoom " << z << " gap at " << off;
    }
}

TEST_F(DiagramPrimitiveLayerFixture, ArrowheadsKeepTheirFloorSizeAndRingsSitOnlyOnFreeEnds) {
    for (ColorScheme scheme : bothSchemes) {
        theme.setColorScheme(scheme);
        const ThemeProtocol& t = theme.canvasTheme();
        // Zoom 0.5: the head is max(8 × 0.5, 6) = 6, its tip 7.2 past the end.
        state.viewport().setZoomScale(0.5);
        DiagramPrimitive arrow =
            diagramLine({100, 200}, {400, 200}, LineStyle::solid, ArrowheadStyle::arrow, false, true);
        state.content().setDiagramPrimitives({arrow});
        state.selection().setSelectedDiagramPrimitiveID(arrow.id);
        DiagramPrimitiveLayerView layer(state.content(), state.selection(), state.primitiveDrag(),
                                        state.viewport(), theme, lateDiagramClock);
        const QImage image = render(layer, {300, 240});
        keepForReview(image, QStringLiteral("diagram-arrow-") + schemeName(scheme));
        // End at view (200, 100), start at (50, 100); selected, so drawn 3% larger
        // about the midpoint: the end at 202.25, the tip 7.4 beyond.
        EXPECT_FALSE(near(pixelAt(image, {206, 100}), t.canvasBgColor, 30));
        EXPECT_TRUE(near(pixelAt(image, {212, 100}), t.canvasBgColor, 6));
        EXPECT_FALSE(near(pixelAt(image, {203, 101.5}), t.canvasBgColor, 30)); // inside the 6-point base
        // The free start gets a ring (8.5 across below zoom 0.85); the headed end none.
        EXPECT_GT(testing::countNear(image, QRectF(44, 94, 12, 12), t.nodeSelectedBorderColor, 40), 6);
        EXPECT_EQ(testing::countNear(image, QRectF(194, 94, 12, 12), t.nodeSelectedBorderColor, 20), 0);

        // With style none, both ends get rings whatever the arrow flags say.
        arrow.arrowheadStyle = ArrowheadStyle::none;
        state.content().setDiagramPrimitives({arrow});
        const QImage plain = render(layer, {300, 240});
        EXPECT_GT(testing::countNear(plain, QRectF(194, 94, 12, 12), t.nodeSelectedBorderColor, 40), 6);
        state.viewport().setZoomScale(1);
    }
}

TEST(DiagramLayerMetricsTests, HandlesFollowTheZoomTable) {
    struct Row {
        double zoom, diameter, border;
    };
    for (Row row : {Row{0.5, 8.5, 1.0625}, Row{0.85, 8.5, 1.0625}, Row{1, 10, 1.25}, Row{2, 13, 2},
                    Row{0.9, 9, 1.125}}) {
        const HandleMetrics m = HandleMetrics::forZoom(row.zoom);
        EXPECT_DOUBLE_EQ(m.diameter, row.diameter) << row.zoom;
        EXPECT_DOUBLE_EQ(m.borderWidth, row.border) << row.zoom;
    }
    EXPECT_EQ(mixColor(QColor(0, 0, 0), QColor(255, 255, 255), -1), QColor(0, 0, 0));
    EXPECT_EQ(mixColor(QColor(0, 0, 0), QColor(200, 100, 0), 0.5).red(), 100);
}

TEST_F(DiagramPrimitiveLayerFixture, NewPrimitivesSpringInSuppressedAndOldOnesShowAtOnce) {
    DiagramPrimitive fresh = diagramGroup(0, 0, 50, 50, 0.1);
    DiagramPrimitive suppressed = diagramGroup(60, 0, 50, 50, 0.1);
    DiagramPrimitive old = diagramGroup(120, 0, 50, 50, 0.1);
    old.createdAt = Date::fromUnixSeconds(wallClockSeconds() - 10);
    state.content().setDiagramPrimitives({old});
    DiagramPrimitiveLayerView layer(state.content(), state.selection(), state.primitiveDrag(),
                                    state.viewport(), theme);
    EXPECT_EQ(layer.appearBlendByID().value(old.id), 1);

    state.content().setDiagramPrimitiveIDsWithSuppressedAppearAnimation({suppressed.id});
    state.content().setDiagramPrimitives({old, fresh, suppressed});
    EXPECT_EQ(layer.appearBlendByID().value(suppressed.id), 1);
    EXPECT_FALSE(state.content().diagramPrimitiveIDsWithSuppressedAppearAnimation().contains(suppressed.id));
    EXPECT_LT(layer.appearBlendByID().value(fresh.id), 0.5);
    QElapsedTimer clock;
    clock.start();
    while (layer.appearBlendByID().value(fresh.id) != 1 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(layer.appearBlendByID().value(fresh.id), 1);

    // A restyle keeps the identifier and does not animate again.
    fresh.fillOpacity = 0.2;
    state.content().setDiagramPrimitives({old, fresh, suppressed});
    EXPECT_EQ(layer.appearBlendByID().value(fresh.id), 1);
}

TEST_F(DiagramPrimitiveLayerFixture, SelectionEasesInAndTheOldSelectionEasesOut) {
    DiagramPrimitive a = diagramGroup(0, 0, 50, 50, 0.1);
    DiagramPrimitive b = diagramGroup(60, 0, 50, 50, 0.1);
    state.content().setDiagramPrimitives({a, b});
    state.selection().setSelectedDiagramPrimitiveID(a.id);
    DiagramPrimitiveLayerView layer(state.content(), state.selection(), state.primitiveDrag(),
                                    state.viewport(), theme, lateDiagramClock);
    EXPECT_EQ(layer.selectionBlendByID().value(a.id), 1);
    state.selection().setSelectedDiagramPrimitiveID(b.id);
    EXPECT_LT(layer.selectionBlendByID().value(b.id), 0.5);
    QElapsedTimer clock;
    clock.start();
    while ((layer.selectionBlendByID().value(b.id) != 1 || layer.selectionBlendByID().value(a.id) != 0) &&
           clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(layer.selectionBlendByID().value(b.id), 1);
    EXPECT_EQ(layer.selectionBlendByID().value(a.id), 0);
}

TEST_F(DiagramPrimitiveLayerFixture, OnlyPrimitivesNearTheViewArePainted) {
    DiagramPrimitive inside = diagramGroup(10, 10, 50, 50, 0.1);
    DiagramPrimitive far = diagramGroup(5000, 5000, 50, 50, 0.1);
    DiagramPrimitive farLine =
        diagramLine({-900, -900}, {-800, -850}, LineStyle::solid, ArrowheadStyle::none, false, false);
    // A title reaches into the view although the group's edge lies left of it.
    DiagramPrimitive titled = diagramGroup(-200, 100, 150, 50, 0.1);
    titled.title = QStringLiteral("Backend services and their queues");
    state.content().setDiagramPrimitives({inside, far, farLine, titled});
    DiagramPrimitiveLayerView layer(state.content(), state.selection(), state.primitiveDrag(),
                                    state.viewport(), theme, lateDiagramClock);
    render(layer);
    EXPECT_EQ(layer.lastPaintedCount(), 2);
    state.viewport().setPanOffset({-4950, -4950});
    render(layer);
    EXPECT_EQ(layer.lastPaintedCount(), 1);
}

TEST_F(DiagramPrimitiveLayerFixture, TitlesRender) {
    for (ColorScheme scheme : bothSchemes) {
        theme.setColorScheme(scheme);
        DiagramPrimitive region = diagramGroup(20, 20, 220, 120, 0.06);
        region.title = QStringLiteral("Payments");
        DiagramPrimitive slanted =
            diagramLine({260, 200}, {40, 160}, LineStyle::dotted, ArrowheadStyle::hollowTriangle, true, true);
        slanted.title = QStringLiteral("calls");
        slanted.color = QStringLiteral("blue");
        state.content().setDiagramPrimitives({region, slanted});
        DiagramPrimitiveLayerView layer(state.content(), state.selection(), state.primitiveDrag(),
                                        state.viewport(), theme, lateDiagramClock);
        const QImage image = render(layer);
        keepForReview(image, QStringLiteral("diagram-titles-") + schemeName(scheme));
        // The region title starts 16 right of the corner, centred 14 below it.
        EXPECT_GT(testing::countNear(image, QRectF(36, 28, 60, 12), theme.canvasTheme().brandAccent, 90), 10);
    }
}

} // namespace
} // namespace vorn
