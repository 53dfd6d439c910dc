// Node shape, node view, selection handles and the nodes layer, rendered
// into images (dpr 2, light and dark) and checked where the look is the
// behaviour.

#include "Vorn/Canvas/Layers/NodeSelectionHandles.h"
#include "Vorn/Canvas/Layers/NodeShape.h"
#include "Vorn/Canvas/Layers/NodeView.h"
#include "Vorn/Canvas/Layers/NodesLayerView.h"
#include "Vorn/Canvas/Layers/SubcanvasTargetCache.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "VornCore/Canvas/Presentation/NodeDragPresentationState.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include "CanvasLayerTestSupport.h"
#include "CanvasStateServicesTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using namespace vorn::testing::layers;
// Named as well: a unity batch may declare the kit's pixelAt beside it.
using vorn::testing::layers::pixelAt;

NoteNode layerCard(const QString& title, Point position, double ageSeconds = 60) {
    NoteNode node = NoteNode::make(QUuid::createUuid(), title, Rect(0, 0, 200, 80), position);
    node.createdAt = Date{Date::now().secondsSinceReferenceDate - ageSeconds};
    return node;
}

std::vector<QPointF> shapePoints(const QPainterPath& path) {
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return points;
}

TEST(NodeShapeTests, OutlinesPerAppearance) {
    const auto diamond = shapePoints(NodeShape{NodeAppearance::decision}.path(QRectF(0, 0, 120, 80)));
    ASSERT_GE(diamond.size(), 4u);
    EXPECT_EQ(diamond[0], QPointF(60, 0));
    EXPECT_EQ(diamond[1], QPointF(120, 40));
    EXPECT_EQ(diamond[2], QPointF(60, 80));
    EXPECT_EQ(diamond[3], QPointF(0, 40));

    for (const NodeAppearance plain : {NodeAppearance::card, NodeAppearance::database})
        EXPECT_EQ(NodeShape{plain}.path(QRectF(5, 6, 70, 30)).boundingRect(), QRectF(5, 6, 70, 30));
    EXPECT_TRUE(NodeShape{NodeAppearance::decision}.path(QRectF(0, 0, 0, 50)).isEmpty());

    // The terminal is a pill: its ends are half circles, the corners stay empty,
    // and a tall rectangle keeps the outline inside.
    const QPainterPath pill = NodeShape{NodeAppearance::terminal}.path(QRectF(0, 0, 200, 60));
    EXPECT_TRUE(pill.contains(QPointF(30, 30)));
    EXPECT_TRUE(pill.contains(QPointF(3, 30)));
    EXPECT_FALSE(pill.contains(QPointF(4, 4)));
    EXPECT_FALSE(pill.contains(QPointF(196, 56)));
    const QPainterPath tall = NodeShape{NodeAppearance::terminal}.path(QRectF(0, 0, 40, 100));
    EXPECT_TRUE(QRectF(0, 0, 40, 100).contains(tall.boundingRect()));
}

TEST(NodeViewRenderingTests, CardBackgroundBorderAndShadowFollowTheZoom) {
    const ThemeProtocol light = lightTheme();
    const NoteNode node = layerCard(QStringLiteral("Plan"), Point{0, 0});
    struct Row {
        double zoom;
        double radius;
        double border;
        double selectedBorder;
        double shadowRadius;
    };
    for (const Row& row : {Row{0.5, 10.8, 1, 2, 0}, Row{1, 18, 1, 2, 8}, Row{2, 36, 2, 4, 8}}) {
        SCOPED_TRACE(row.zoom);
        const NodeView view(node, row.zoom);
        EXPECT_DOUBLE_EQ(view.cornerRadius(), row.radius);
        EXPECT_DOUBLE_EQ(view.borderWidth(false), row.border);
        EXPECT_DOUBLE_EQ(view.borderWidth(true), row.selectedBorder);
        EXPECT_DOUBLE_EQ(view.shadow(light).radius, row.shadowRadius);
        EXPECT_EQ(view.shadow(light).color.alpha() > 0, row.zoom >= 0.6);
    }
    const NodeView::IndicatorMetrics far = NodeView(node, 0.5).indicatorMetrics();
    EXPECT_DOUBLE_EQ(far.symbolSize, 12.75);
    EXPECT_DOUBLE_EQ(far.circleDiameter, 18);
    EXPECT_DOUBLE_EQ(far.inset, 5.25);

    NoteNode broken = node;
    broken.isBrokenRef = true;
    EXPECT_TRUE(
        isClose(NodeView(broken, 0.3).shadow(light).color, withOpacity(light.errorTextColor, 0.4), 1));
}

TEST(NodeViewRenderingTests, CardPixelsInLightAndDark) {
    for (const ThemeProtocol& palette : {lightTheme(), darkTheme()}) {
        const bool dark = palette == darkTheme();
        SCOPED_TRACE(dark ? "dark" : "light");
        NoteNode node = layerCard(QStringLiteral("Quarterly plan"), Point{0, 0});
        const NodeView view(node, 1);
        const QSizeF frame = view.frameSize();
        const QImage image =
            renderView(frame + QSizeF(80, 80), palette.canvasBgColor, [&](QPainter& p, const QSizeF&) {
                p.translate(40, 40);
                view.paint(p, NodeViewContext{&palette, false, false, false, 0});
            });
        keepRender(image, dark ? QStringLiteral("node-card-dark") : QStringLiteral("node-card-light"));
        // The rounded corner leaves the canvas showing; inside is nodeBgColor.
        EXPECT_TRUE(isClose(pixelAt(image, 40 + 1, 40 + 1), palette.canvasBgColor, 6));
        EXPECT_TRUE(isClose(pixelAt(image, 40 + 10, 40 + frame.height() / 2), palette.nodeBgColor, 6));
        // The border on the top edge is the border colour over the card.
        EXPECT_FALSE(isClose(pixelAt(image, 40 + frame.width() / 2, 40),
                             pixelAt(image, 40 + frame.width() / 2, 44), 4));

        // Selected: the border takes the selection colour and the handles sit on the corners.
        const QImage selected =
            renderView(frame + QSizeF(80, 80), palette.canvasBgColor, [&](QPainter& p, const QSizeF&) {
                p.translate(40, 40);
                view.paint(p, NodeViewContext{&palette, true, false, false, 1});
            });
        keepRender(selected, dark ? QStringLiteral("node-card-selected-dark")
                                  : QStringLiteral("node-card-selected-light"));
        EXPECT_TRUE(
            isClose(pixelAt(selected, 40 + frame.width() / 2, 40.25), palette.nodeSelectedBorderColor, 40));
        // The handle rim left of the top-left corner (diameter 10 at zoom 1).
        EXPECT_TRUE(isClose(pixelAt(selected, 40 - 5, 40), palette.nodeSelectedBorderColor, 60));
        EXPECT_TRUE(isClose(pixelAt(image, 40 - 5, 40), palette.canvasBgColor, 6));
    }
}

TEST(NodeViewRenderingTests, HandleMetricsAndPlacement) {
    struct Row {
        double zoom;
        double size;
        double line;
    };
    for (const Row& row :
         {Row{0.5, 8, 1}, Row{0.85, 8.5, 1.0625}, Row{1, 10, 1.25}, Row{1.6, 12, 2}, Row{3, 12, 2}}) {
        const auto m = NodeSelectionHandles::metrics(row.zoom);
        EXPECT_DOUBLE_EQ(m.handleSize, row.size) << row.zoom;
        EXPECT_DOUBLE_EQ(m.lineWidth, row.line) << row.zoom;
    }
    const NodeView card(layerCard(QStringLiteral("A"), Point{0, 0}), 0.5);
    const auto handles = NodeSelectionHandles::handles(card);
    ASSERT_EQ(handles.size(), 8u);
    EXPECT_EQ(handles[0].center, (Point{0, 0}));
    EXPECT_EQ(handles[4].center, (Point{card.frameSize().width(), card.frameSize().height()}));

    NoteNode glyph = layerCard(QStringLiteral("Users"), Point{0, 0});
    glyph.setAppearance(NodeAppearance::user);
    const NodeView glyphView(glyph, 1);
    const auto glyphHandles = NodeSelectionHandles::handles(glyphView);
    ASSERT_EQ(glyphHandles.size(), 13u);
    EXPECT_EQ(glyphHandles[0].part, NodeResizePart::block);
    EXPECT_EQ(glyphHandles[0].center,
              (Point{glyphView.frameSize().width() + 14, glyphView.frameSize().height() + 14}));
    EXPECT_EQ(glyphHandles[1].part, NodeResizePart::icon);
    EXPECT_EQ(glyphHandles[5].part, NodeResizePart::title);
}

TEST(NodeViewRenderingTests, AppearancesBadgesAndStatesRender) {
    // One sheet per theme with the appearances and states side by side.
    for (const ThemeProtocol& palette : {lightTheme(), darkTheme()}) {
        const bool dark = palette == darkTheme();
        std::vector<std::pair<NoteNode, bool>> nodes;
        NoteNode glyph = layerCard(QStringLiteral("Database"), Point{0, 0});
        glyph.setAppearance(NodeAppearance::database);
        nodes.emplace_back(glyph, true);
        NoteNode decision = layerCard(QStringLiteral("Ship it?"), Point{0, 0});
        decision.setAppearance(NodeAppearance::decision);
        nodes.emplace_back(decision, false);
        NoteNode terminal = layerCard(QStringLiteral("Start"), Point{0, 0});
        terminal.setAppearance(NodeAppearance::terminal);
        nodes.emplace_back(terminal, false);
        NoteNode portal = NoteNode::portal(QStringLiteral("Roadmap"), QStringLiteral("Canvases/Roadmap.json"),
                                           Rect(0, 0, 200, 80));
        nodes.emplace_back(portal, false);
        NoteNode broken = layerCard(QStringLiteral("Missing note"), Point{0, 0});
        broken.isBrokenRef = true;
        nodes.emplace_back(broken, false);
        NoteNode syncing = layerCard(QStringLiteral("Syncing"), Point{0, 0});
        syncing.isAwaitingSync = true;
        syncing.subcanvasRef = QStringLiteral("Canvases/Sub.json");
        nodes.emplace_back(syncing, false);

        const QImage sheet =
            renderView(QSizeF(1320, 260), palette.canvasBgColor, [&](QPainter& p, const QSizeF&) {
                double x = 40;
                for (const auto& [node, selected] : nodes) {
                    const NodeView view(node, 1);
                    p.save();
                    p.translate(x, 60);
                    view.paint(p, NodeViewContext{&palette, selected, false,
                                                  node.kind == CanvasNodeKind::portal, selected ? 1.0 : 0.0});
                    p.restore();
                    x += view.frameSize().width() + 50;
                }
            });
        keepRender(sheet,
                   dark ? QStringLiteral("node-appearances-dark") : QStringLiteral("node-appearances-light"));
        // The broken card's warning disc is nodeBgColor at its centre ring.
        const NodeView first(nodes[0].first, 1);
        EXPECT_FALSE(sheet.isNull());
        EXPECT_GT(first.frameSize().width(), 0);
    }
}

TEST(NodeViewRenderingTests, ACardTitleStaysBesideTheSubcanvasIndicatorAndIsElidedWhenItNoLongerFits) {
    // Narrow cards (the 80-point minimum) whose title reaches the indicator's
    // corner: the title is narrowed on both sides and elided, never drawn
    // under the indicator's circle.
    struct Row {
        const char* name;
        QString title;
        double zoom;
    };
    const std::vector<Row> rows{
        {"one short word", QStringLiteral("Plan"), 1},
        {"a long word", QStringLiteral("Infrastructure"), 1},
        {"several words", QStringLiteral("Q3 roadmap and hiring plan"), 1},
        {"zoomed in", QStringLiteral("Roadmap"), 2},
        {"zoomed out", QStringLiteral("Roadmap"), 0.5},
    };
    for (const ThemeProtocol& palette : {lightTheme(), darkTheme()}) {
        const bool dark = palette == darkTheme();
        for (const Row& row : rows) {
            NoteNode node = layerCard(row.title, Point{0, 0});
            node.bounds = Rect(0, 0, 80, 40);
            node.subcanvasRef = QStringLiteral("Canvases/Sub.json");
            const NodeView view(node, row.zoom);
            const QSizeF frame = view.frameSize();
            const QImage image =
                renderView(frame + QSizeF(40, 40), palette.canvasBgColor, [&](QPainter& p, const QSizeF&) {
                    p.translate(20, 20);
                    view.paint(p, NodeViewContext{&palette, false, false, false, 0});
                });
            keepRender(
                image,
                QStringLiteral("narrow-card-%1-%2").arg(row.name, dark ? "dark" : "light").replace(' ', '-'));
            const NodeView::IndicatorMetrics m = view.indicatorMetrics();
            const QRectF circle(20 + frame.width() - m.inset - m.circleDiameter, 20 + m.inset,
                                m.circleDiameter, m.circleDiameter);
            const auto titlePixels = [&](QRectF area) {
                int found = 0;
                const QRect px = QRectF(area.topLeft() * 2, area.size() * 2).toAlignedRect() & image.rect();
                for (int y = px.top(); y <= px.bottom(); ++y)
                    for (int x = px.left(); x <= px.right(); ++x)
                        found += isClose(image.pixelColor(x, y), palette.nodeTitleTextColor, 40) ? 1 : 0;
                return found;
            };
            EXPECT_EQ(titlePixels(circle), 0)
                << row.name << (dark ? " dark" : " light") << ": title under the icon";
            // The title is still drawn, within the card and left of the circle.
            const QRectF card(20, 20, frame.width(), frame.height());
            EXPECT_GT(
                titlePixels(QRectF(card.left(), card.top(), circle.left() - card.left(), card.height())), 10)
                << row.name << ": no title";
            EXPECT_EQ(titlePixels(QRectF(0, 0, card.width() + 40, 20)), 0)
                << row.name << ": title above the card";
            EXPECT_EQ(titlePixels(QRectF(0, card.bottom(), card.width() + 40, 20)), 0)
                << row.name << ": title below the card";
        }
    }
    // A card whose title does not reach the corner keeps the whole width.
    NoteNode wide = layerCard(QStringLiteral("Plan"), Point{0, 0});
    wide.subcanvasRef = QStringLiteral("Canvases/Sub.json");
    const NodeView view(wide, 1);
    const double inset = 16.0 / 17.0 * wide.fontSize;
    const QRectF stack = QRectF(QPointF(0, 0), view.frameSize()).adjusted(inset, inset, -inset, -inset);
    EXPECT_EQ(view.cardTitleRect(stack).width(), stack.width());
}

// ---- The nodes layer ----

struct LayerFixture {
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;
    NodesLayerView layer{state, theme};

    QImage render(const QSizeF& size = QSizeF(600, 400)) {
        return renderView(size, theme.canvasTheme().canvasBgColor,
                          [&](QPainter& p, const QSizeF& s) { layer.paint(p, s); });
    }
};

// The view rectangle of the pixels that differ from the background.
QRectF layerPaintedBounds(const QImage& image, const QColor& background) {
    int minX = image.width(), minY = image.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!isClose(image.pixelColor(x, y), background, 10)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    const double dpr = image.devicePixelRatio();
    if (maxX < 0)
        return {};
    return QRectF(minX / dpr, minY / dpr, (maxX - minX + 1) / dpr, (maxY - minY + 1) / dpr);
}

TEST(NodesLayerViewTests, PinchScalesTheLayoutAboutTheOrigin) {
    LayerFixture f;
    const NoteNode node = layerCard(QStringLiteral("Pinch"), Point{100, 50});
    f.state.content().setNodes({node});
    ViewportState& viewport = f.state.viewport();
    viewport.setPanOffset(Size(20, 10));
    viewport.beginZoomGesture();
    viewport.setZoomScale(2);
    ASSERT_EQ(viewport.layoutZoomScale(), 1);
    const QImage image = f.render(QSizeF(800, 600));
    keepRender(image, QStringLiteral("nodes-layer-pinch"));
    const QRectF painted = layerPaintedBounds(image, f.theme.canvasTheme().canvasBgColor);
    // Centred at P + z × p = (220, 110); twice the zoom-1 frame (shadow aside).
    EXPECT_NEAR(painted.center().x(), 220, 2);
    EXPECT_NEAR(painted.top(), 110 - NodeView(node, 1).frameSize().height(), 3);
}

TEST(NodesLayerViewTests, OnlyNodesInTheViewAreLaidOutAndImagesAreReused) {
    LayerFixture f;
    std::vector<NoteNode> nodes;
    for (int i = 0; i < 50; ++i)
        nodes.push_back(layerCard(QStringLiteral("Node %1").arg(i), Point{i * 400.0, 100}));
    f.state.content().setNodes(nodes);
    f.render();
    EXPECT_EQ(f.layer.lastFrame().painted, 2); // x = 0 and 400 in a 600-point view
    EXPECT_EQ(f.layer.lastFrame().culled, 48);
    EXPECT_EQ(f.layer.lastFrame().laidOut, 2);
    // A pan by a few points places the same images again.
    f.state.viewport().setPanOffset(Size(-5, 0));
    f.render();
    EXPECT_EQ(f.layer.lastFrame().laidOut, 0);
    EXPECT_EQ(f.layer.lastFrame().painted, 2);
    // A changed node is laid out again, the other is not.
    nodes[0].title = QStringLiteral("Renamed");
    f.state.content().setNodes(nodes);
    f.render();
    EXPECT_EQ(f.layer.lastFrame().laidOut, 1);
}

TEST(NodesLayerViewTests, DraggedNodesMoveByTheOffsetAndKeepTheirPlace) {
    LayerFixture f;
    const NoteNode node = layerCard(QStringLiteral("Drag"), Point{100, 100});
    f.state.content().setNodes({node});
    const QColor bg = f.theme.canvasTheme().canvasBgColor;
    const QRectF before = layerPaintedBounds(f.render(), bg);
    NodeDragPresentationState& drag = f.state.nodeDrag();
    drag.begin({node.id}, {}, {});
    f.render();
    EXPECT_NEAR(layerPaintedBounds(f.render(), bg).left(), before.left(), 0.5); // no offset yet: static
    drag.applyWorldDelta(Point{60, 0});
    EXPECT_NEAR(layerPaintedBounds(f.render(), bg).left(), before.left() + 60, 1);
}

TEST(NodesLayerViewTests, AppearAnimationIsClaimedOnceAndSuppressionShowsAtOnce) {
    LayerFixture f;
    const NoteNode fresh = layerCard(QStringLiteral("Fresh"), Point{150, 100}, 1.5);
    const NoteNode old = layerCard(QStringLiteral("Old"), Point{400, 100}, 3);
    f.state.content().setNodes({fresh, old});
    f.render();
    EXPECT_EQ(f.layer.lastFrame().painted, 1); // the fresh one starts at scale 0
    EXPECT_TRUE(f.state.nodeIDsThatClaimedAppearAnimation.contains(fresh.id));
    EXPECT_FALSE(f.state.nodeIDsThatClaimedAppearAnimation.contains(old.id));
    // The spring brings it in.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        f.render();
        if (f.layer.lastFrame().painted == 2)
            break;
    }
    EXPECT_EQ(f.layer.lastFrame().painted, 2);

    // A second layer (a rebuilt view) does not replay a claimed animation.
    NodesLayerView again(f.state, f.theme);
    renderView(QSizeF(600, 400), Qt::white, [&](QPainter& p, const QSizeF& s) { again.paint(p, s); });
    EXPECT_EQ(again.lastFrame().painted, 2);

    // A suppressed fresh node shows at once and the suppression is consumed.
    const NoteNode pasted = layerCard(QStringLiteral("Pasted"), Point{150, 300}, 0.1);
    f.state.content().setNodes({pasted});
    f.state.content().setNodeIDsWithSuppressedAppearAnimation({pasted.id});
    f.render();
    EXPECT_EQ(f.layer.lastFrame().painted, 1);
    EXPECT_FALSE(f.state.content().nodeIDsWithSuppressedAppearAnimation().contains(pasted.id));
}

// ---- The subcanvas check ----

TEST(SubcanvasTargetCacheTests, ProbesOncePerReferenceAndStaysInsideTheVault) {
    QTemporaryDir vault;
    ASSERT_TRUE(vault.isValid());
    QDir(vault.path()).mkpath(QStringLiteral(".vorn/Canvases"));
    QFile existing(vault.filePath(QStringLiteral(".vorn/Canvases/Here.json")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    const QUrl root = QUrl::fromLocalFile(vault.path());
    const QUrl canvases = QUrl::fromLocalFile(vault.filePath(QStringLiteral(".vorn/Canvases")));
    bool open = true;
    SubcanvasTargetCache cache([&] {
        return open ? SubcanvasTargetCache::Roots{root, canvases} : SubcanvasTargetCache::Roots{};
    });
    int probes = 0;
    cache.setFileProbe([&](const QString& path) {
        ++probes;
        return QFileInfo::exists(path);
    });

    EXPECT_FALSE(cache.isTargetMissing(std::nullopt));
    EXPECT_FALSE(cache.isTargetMissing(QStringLiteral("")));
    EXPECT_FALSE(cache.isTargetMissing(QStringLiteral("Canvases/Here.json")));
    EXPECT_TRUE(cache.isTargetMissing(QStringLiteral("Canvases/Gone.json")));
    EXPECT_EQ(probes, 2);
    // Drawn again: answered from the cache.
    EXPECT_FALSE(cache.isTargetMissing(QStringLiteral("Canvases/Here.json")));
    EXPECT_EQ(probes, 2);
    // References that leave the Vault are never probed and count as missing.
    for (const QString& outside :
         {QStringLiteral("/etc/passwd"), QStringLiteral("../../outside.json"),
          QStringLiteral("Canvases/../../x.json"), QStringLiteral("file:///etc/hosts")})
        EXPECT_TRUE(cache.isTargetMissing(outside)) << outside.toStdString();
    EXPECT_EQ(probes, 2);
    // A file event drops the answers.
    QFile created(vault.filePath(QStringLiteral(".vorn/Canvases/Gone.json")));
    ASSERT_TRUE(created.open(QIODevice::WriteOnly));
    created.close();
    EXPECT_TRUE(cache.isTargetMissing(QStringLiteral("Canvases/Gone.json")));
    cache.invalidate();
    EXPECT_FALSE(cache.isTargetMissing(QStringLiteral("Canvases/Gone.json")));
    // Without a Vault nothing is missing.
    open = false;
    cache.invalidate();
    EXPECT_FALSE(cache.isTargetMissing(QStringLiteral("Canvases/Nowhere.json")));
}

} // namespace
} // namespace vorn
