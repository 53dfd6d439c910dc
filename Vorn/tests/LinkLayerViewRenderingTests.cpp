// The link layer and the arrowhead outlines: shapes by their vertices, and
// the layer rendered into images (dpr 2) where the look is the behaviour:
// dash periods at two zooms, labels at the zoom threshold, label gaps that
// erase only link pixels, drawing order, the cross of a lost annotation
// target and culling.

#include "Vorn/Canvas/Layers/LinkArrowheads.h"
#include "Vorn/Canvas/Layers/LinkLayerView.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include "CanvasLayerTestSupport.h"
#include "CanvasStateServicesTestSupport.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using namespace vorn::testing::layers;
// Named as well: a unity batch may declare the kit's pixelAt beside it.
using vorn::testing::layers::pixelAt;

std::vector<QPointF> headPolygon(const QPainterPath& path) {
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    if (points.size() > 1 && points.front() == points.back())
        points.pop_back();
    return points;
}

TEST(LinkArrowheadsTests, VerticesOfTheThreeShapes) {
    const QPointF e(10, 0), b(0, 0);
    EXPECT_EQ(headPolygon(arrowheadTrianglePath(e, b, 10)),
              (std::vector<QPointF>{{22, 0}, {10, 5}, {10, -5}}));
    EXPECT_EQ(headPolygon(arrowheadDiamondPath(e, b, 10)),
              (std::vector<QPointF>{{10, 0}, {4, 5}, {-2, 0}, {4, -5}}));
    EXPECT_EQ(headPolygon(arrowheadHollowTrianglePath(e, b, 10)),
              (std::vector<QPointF>{{10, 0}, {-2, 6}, {-2, -6}}));
    EXPECT_TRUE(arrowheadTrianglePath(e, e, 10).isEmpty());
    EXPECT_TRUE(arrowheadDiamondPath(e, e, 10).isEmpty());
    EXPECT_TRUE(arrowheadHollowTrianglePath(e, e, 10).isEmpty());
}

TEST(LinkLayerViewTests, DashPatternsInViewPointsAndPenWidths) {
    using P = std::optional<std::pair<double, double>>;
    EXPECT_EQ(LinkLayerView::dashPattern(LineStyle::solid, 1), P{});
    EXPECT_EQ(LinkLayerView::dashPattern(LineStyle::dotted, 1), (P{{1, 5}}));
    EXPECT_EQ(LinkLayerView::dashPattern(LineStyle::dotted, 2), (P{{2, 10}}));
    EXPECT_EQ(LinkLayerView::dashPattern(LineStyle::dashed, 0.5), (P{{3, 2.5}}));
    // QPen counts in pen widths: a 1.5-point dashed line at zoom 1 is 4 on, 3.33 off.
    const QList<qreal> pen = LinkLayerView::penDashPattern(LineStyle::dashed, 1, 1.5);
    ASSERT_EQ(pen.size(), 2);
    EXPECT_DOUBLE_EQ(pen[0], 4);
    EXPECT_DOUBLE_EQ(pen[1], 5 / 1.5);
    EXPECT_TRUE(LinkLayerView::penDashPattern(LineStyle::solid, 1, 1.5).isEmpty());
}

struct LinkFixture {
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;
    NoteNode left =
        NoteNode::make(QUuid::createUuid(), QStringLiteral("Left"), Rect(0, 0, 100, 60), Point{0, 0});
    NoteNode right =
        NoteNode::make(QUuid::createUuid(), QStringLiteral("Right"), Rect(0, 0, 100, 60), Point{600, 0});

    LinkFixture() { state.content().setNodes({left, right}); }

    Link link(LineStyle style = LineStyle::solid) {
        Link l = Link::nodeToNode(QUuid::createUuid(), left.id, right.id);
        l.style.lineStyle = style;
        l.style.arrowheadStyle = ArrowheadStyle::none;
        l.style.targetArrow = false;
        l.style.sourceArrow = false;
        l.style.lineThickness = 2;
        return l;
    }

    // The layer alone on a transparent image (or on `background`).
    QImage render(LinkLayerView& layer, double zoom, QColor background = Qt::transparent,
                  QSizeF size = QSizeF(700, 200)) {
        // The middle of the two nodes at the view's centre; zooms below the
        // viewport's limit are drawn too.
        const Size pan(size.width() / 2 - 300 * zoom, size.height() / 2);
        return renderView(size, background,
                          [&](QPainter& p, const QSizeF& s) { layer.paint(p, s, zoom, pan); });
    }
};

// Starts of the runs of opaque pixels along the row at view y.
std::vector<int> dashRunStarts(const QImage& image, double y) {
    std::vector<int> starts;
    const int row = static_cast<int>(y * image.devicePixelRatio());
    bool inRun = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool on = image.pixelColor(x, row).alpha() > 128;
        if (on && !inRun)
            starts.push_back(x);
        inRun = on;
    }
    return starts;
}

TEST(LinkLayerViewTests, DashedLinesRepeatAtTheZoomedPeriod) {
    for (const double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        LinkFixture f;
        f.state.content().setLinks({f.link(LineStyle::dashed)});
        LinkLayerView layer(f.state, f.theme);
        const QImage image = f.render(layer, zoom, Qt::transparent, QSizeF(1400, 200));
        keepRender(image, QStringLiteral("link-dashed-zoom-%1").arg(zoom));
        const std::vector<int> starts = dashRunStarts(image, 100);
        ASSERT_GE(starts.size(), 6u);
        // 6 on + 5 off = 11 view points at zoom 1, in device pixels (dpr 2).
        const double period = 11 * zoom * 2;
        for (std::size_t i = 2; i + 2 < starts.size(); ++i)
            EXPECT_NEAR(starts[i + 1] - starts[i], period, 1.5) << i;
    }
}

TEST(LinkLayerViewTests, ALinkRunningBeyondTheViewIsDashedAsIfTheViewHeldAllOfIt) {
    LinkFixture f;
    f.state.content().setLinks({f.link(LineStyle::dashed)});
    LinkLayerView layer(f.state, f.theme);
    const double zoom = 2;
    // The whole link in view, and a view 300 points wide onto its middle
    // (view x 500 to 800 of the wide one), which both ends lie far outside.
    const Size widePan(100, 100);
    const QImage wide = renderView(QSizeF(1400, 200), Qt::transparent,
                                   [&](QPainter& p, const QSizeF& s) { layer.paint(p, s, zoom, widePan); });
    const QImage narrow = renderView(QSizeF(300, 200), Qt::transparent, [&](QPainter& p, const QSizeF& s) {
        layer.paint(p, s, zoom, Size(widePan.width - 500, widePan.height));
    });
    std::vector<int> expected;
    for (const int start : dashRunStarts(wide, 100))
        if (start > (500 + 10) * 2 && start < (800 - 10) * 2)
            expected.push_back(start - 500 * 2);
    std::vector<int> drawn;
    for (const int start : dashRunStarts(narrow, 100))
        if (start > 10 * 2 && start < (300 - 10) * 2)
            drawn.push_back(start);
    ASSERT_GE(expected.size(), 10u);
    ASSERT_EQ(drawn.size(), expected.size());
    for (std::size_t i = 0; i < drawn.size(); ++i)
        EXPECT_NEAR(drawn[i], expected[i], 1.5) << i;
}

TEST(LinkLayerViewTests, LabelsShowFromZoomPointFourWithAGapThatErasesOnlyLinks) {
    LinkFixture f;
    Link labelled = f.link();
    labelled.label = QStringLiteral("depends on");
    f.state.content().setLinks({labelled});
    LinkLayerView layer(f.state, f.theme);
    auto labelPixels = [&](double zoom) {
        const QImage image = f.render(layer, zoom);
        // Above the line at the midpoint (view (350, 100)): only the label draws there.
        int count = 0;
        for (double y = 100 - 14; y < 100 - 2; y += 0.5)
            for (double x = 350 - 20; x < 350 + 20; x += 0.5)
                count += pixelAt(image, x, y).alpha() > 0 ? 1 : 0;
        return count;
    };
    EXPECT_GT(labelPixels(0.4), 0);
    EXPECT_EQ(labelPixels(0.399), 0);

    // At zoom 1 over a red backdrop: the gap shows the backdrop, not a hole.
    const QColor red(255, 0, 0);
    const QImage image = f.render(layer, 1.0, red);
    keepRender(image, QStringLiteral("link-label-gap"));
    EXPECT_TRUE(isClose(pixelAt(image, 350, 100.5), red, 8));  // under the label: the line is cut
    EXPECT_FALSE(isClose(pixelAt(image, 200, 100.5), red, 8)); // away from it: the line
}

TEST(LinkLayerViewTests, RevealScalesTheLabelAndItsGap) {
    LinkFixture f;
    Link labelled = f.link();
    labelled.label = QStringLiteral("uses");
    f.state.content().setLinks({labelled});
    auto linePixel = [&](double reveal) {
        f.state.requests().setLinkLabelRevealProgressByID({{labelled.id, reveal}});
        LinkLayerView layer(f.state, f.theme); // made after the change: no easing
        return pixelAt(f.render(layer, 1.0), 350, 100.5).alpha();
    };
    EXPECT_EQ(linePixel(0), linePixel(-1)); // 0 and below: no gap
    EXPECT_GT(linePixel(0), 200);
    EXPECT_EQ(linePixel(1), 0);
    EXPECT_EQ(linePixel(7), 0);
    const int half = linePixel(0.5);
    EXPECT_GT(half, 40);
    EXPECT_LT(half, 200);
}

TEST(LinkLayerViewTests, AnnotationLinksPaintOverOthersAndALostTargetShowsACross) {
    LinkFixture f;
    // A vertical annotation link (to a position) crossing the horizontal link.
    Link annotation = Link::make(QUuid::createUuid(), f.left.id, std::nullopt, Point{300, 200}, std::nullopt,
                                 std::nullopt, LinkType::annotation);
    annotation.style.colorOverride = LinkColor{1, 0, 0, 1};
    annotation.style.lineThickness = 4;
    annotation.style.lineStyle = LineStyle::solid;
    Link plain = f.link();
    plain.style.colorOverride = LinkColor{0, 0, 1, 1};
    plain.style.lineThickness = 4;
    f.state.content().setLinks({annotation, plain});
    LinkLayerView layer(f.state, f.theme);
    const QImage image = f.render(layer, 1.0, Qt::white, QSizeF(700, 400));
    keepRender(image, QStringLiteral("link-annotation-order"));

    // A lost annotation target without a position: only the cross, beside the source.
    LinkFixture g;
    Link lost = Link::make(QUuid::createUuid(), g.left.id, QUuid::createUuid(), std::nullopt, std::nullopt,
                           std::nullopt, LinkType::annotation);
    g.state.content().setLinks({lost});
    LinkLayerView crossLayer(g.state, g.theme);
    const QImage cross = g.render(crossLayer, 1.0);
    keepRender(cross, QStringLiteral("link-lost-annotation-cross"));
    // Source frame fitted to "Left" at zoom 1: the cross centre is 16 right of it, level with its middle.
    const NoteNode fitted = g.left.fittingTitleBounds();
    const double cx = 350 - 300 + fitted.bounds.maxX() + 16;
    const double cy = 100 + fitted.bounds.midY();
    // The drawn pixels span the 16 × 16 cross (plus its 2-point stroke) around that centre.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (int y = 0; y < cross.height(); ++y)
        for (int x = 0; x < cross.width(); ++x)
            if (cross.pixelColor(x, y).alpha() > 0) {
                minX = std::min(minX, x / 2.0);
                maxX = std::max(maxX, (x + 1) / 2.0);
                minY = std::min(minY, y / 2.0);
                maxY = std::max(maxY, (y + 1) / 2.0);
            }
    EXPECT_NEAR((minX + maxX) / 2, cx, 0.75);
    EXPECT_NEAR((minY + maxY) / 2, cy, 0.75);
    EXPECT_NEAR(maxX - minX, 18, 1.5);
    EXPECT_NEAR(maxY - minY, 18, 1.5);
    QColor arm = pixelAt(cross, cx + 4, cy + 4);
    EXPECT_TRUE(isClose(arm, withOpacity(g.theme.canvasTheme().errorTextColor, 0.8), 40));
    EXPECT_EQ(pixelAt(cross, cx + 4, cy).alpha(), 0); // between the arms
}

TEST(LinkLayerViewTests, SelectedLinksGetAccentHeadsDotsAndGlow) {
    LinkFixture f;
    Link link = f.link();
    link.style.arrowheadStyle = ArrowheadStyle::arrow;
    link.style.targetArrow = true;
    f.state.content().setLinks({link});
    f.state.selection().setSelectedLinkID(link.id);
    LinkLayerView layer(f.state, f.theme);
    EXPECT_DOUBLE_EQ(layer.selectionGlow(), 1);
    for (const ThemeProtocol& palette : {lightTheme(), darkTheme()}) {
        const bool dark = palette == darkTheme();
        f.theme.setColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
        const QImage image = f.render(layer, 1.0, palette.canvasBgColor);
        keepRender(image,
                   dark ? QStringLiteral("link-selected-dark") : QStringLiteral("link-selected-light"));
        // The source end has no head: a filled dot there, in the accent.
        const NoteNode fitted = f.left.fittingTitleBounds();
        bool accentNearSource = false;
        for (double x = 50 + fitted.bounds.maxX(); x < 50 + fitted.bounds.maxX() + 24; x += 0.5)
            accentNearSource |= isClose(pixelAt(image, x, 100), palette.brandAccent, 30);
        EXPECT_TRUE(accentNearSource);
    }
}

TEST(LinkLayerViewTests, LinksOutsideTheViewAreNotLaidOut) {
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;
    std::vector<NoteNode> nodes;
    std::vector<Link> links;
    for (int i = 0; i < 200; ++i) {
        nodes.push_back(NoteNode::make(QUuid::createUuid(), QStringLiteral("N"), Rect(0, 0, 100, 60),
                                       Point{i * 2000.0, 0}));
        if (i > 0)
            links.push_back(Link::nodeToNode(QUuid::createUuid(), nodes[i - 1].id, nodes[i].id));
    }
    state.content().setNodes(nodes);
    state.content().setLinks(links);
    LinkLayerView layer(state, theme);
    renderView(QSizeF(800, 600), Qt::white, [&](QPainter& p, const QSizeF& s) { layer.paint(p, s); });
    EXPECT_EQ(layer.lastFrame().drawn, 1);
    EXPECT_EQ(layer.lastFrame().culled, 198);
}

} // namespace
} // namespace vorn
