// The canvas surface: the world container's render window (no GL needed),
// and the GL layers rendered for real and read back with grabFramebuffer()
// (needs a display: `make test` runs under Xvfb; without one the GL cases
// are skipped with a note).

#include "Vorn/Canvas/MetalCanvasLayerStack.h"

#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "VornCore/Canvas/Input/CanvasInputRuntimeOutput.h"

#include "GLTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace vorn {
namespace {

// Shown, so the GL context belongs to a real window (a hidden widget's
// offscreen context leaks inside the GL driver).
void layOutStack(MetalCanvasLayerStack& stack, QSize size) {
    stack.resize(size);
    stack.show();
}

bool sameRect(const std::optional<Rect>& a, const Rect& b) {
    return a && std::abs(a->origin.x - b.origin.x) < 1e-9 && std::abs(a->origin.y - b.origin.y) < 1e-9 &&
           std::abs(a->size.width - b.size.width) < 1e-9 && std::abs(a->size.height - b.size.height) < 1e-9;
}

TEST(MetalCanvasLayerStackTests, TheRenderWindowIsKeptForSmallPansAndReplacedOnZoomOrNearItsEdge) {
    MetalCanvasLayerStack stack;
    auto* hosted = new QWidget(stack.worldContainer());
    layOutStack(stack, QSize(800, 600));
    // First layout: the viewport grown by 400 view points on every side.
    ASSERT_TRUE(sameRect(stack.renderWindow(), Rect(-400, -400, 1600, 1400)));
    EXPECT_EQ(hosted->geometry(), QRect(0, 0, 1600, 1400));
    EXPECT_EQ(stack.worldContainer()->geometry(), QRect(-400, -400, 1600, 1400));

    // Pans of up to 200 view points only move the container.
    EXPECT_FALSE(stack.setViewport(1, {200, -200}).has_value());
    EXPECT_TRUE(sameRect(stack.renderWindow(), Rect(-400, -400, 1600, 1400)));
    EXPECT_EQ(stack.worldContainer()->pos(), QPoint(-200, -600));
    EXPECT_EQ(stack.worldContainer()->size(), QSize(1600, 1400));
    // One point more and the window follows.
    const std::optional<Rect> moved = stack.setViewport(1, {201, -200});
    ASSERT_TRUE(moved.has_value());
    EXPECT_TRUE(sameRect(moved, Rect(-601, -200, 1600, 1400)));
    EXPECT_EQ(stack.worldContainer()->pos(), QPoint(-400, -400));

    // Any zoom change replaces it, sized in view points at the new zoom: the
    // container never scales, its hosted widgets are resized instead.
    const std::optional<Rect> zoomed = stack.setViewport(2, {201, -200});
    ASSERT_TRUE(zoomed.has_value());
    EXPECT_TRUE(sameRect(zoomed, Rect(-300.5, -100, 800, 700)));
    EXPECT_EQ(hosted->size(), QSize(1600, 1400));
    EXPECT_EQ(stack.worldContainer()->pos(), QPoint(-400, -400));
    EXPECT_EQ(stack.worldToHostedPoint({0, 0}), (Point{601, 200}));
    EXPECT_EQ(stack.inkLayer().zoomScale, 2);
    EXPECT_EQ(stack.inkLayer().panOffset, (Point{201, -200}));
    EXPECT_FALSE(stack.setViewport(0, {0, 0}).has_value());
    EXPECT_EQ(stack.zoomScale(), 2);
}

TEST(MetalCanvasLayerStackTests, AStackWithoutSizeNeverGetsAWindow) {
    MetalCanvasLayerStack stack;
    stack.resize(0, 0);
    QResizeEvent event(QSize(0, 0), QSize(0, 0));
    QApplication::sendEvent(&stack, &event);
    EXPECT_FALSE(stack.setViewport(2, {10, 10}).has_value());
    EXPECT_FALSE(stack.renderWindow().has_value());
}

TEST(MetalCanvasLayerStackTests, TheBackgroundTakesTheCanvasColoursAndFollowsTheViewport) {
    MetalCanvasLayerStack stack;
    stack.setCanvasColors({QColor(0xAA, 0xA5, 0x9D, 38), QColor(0x16, 0x14, 0x12)});
    stack.setViewport(0.5, {-100, 10});
    const MetalDotGridView::DotGridUniforms& u = stack.dotGridLayer().uniforms;
    EXPECT_FLOAT_EQ(u.backgroundColor[0], 0x16 / 255.0f);
    EXPECT_FLOAT_EQ(u.dotColor[1], 0xA5 / 255.0f);
    EXPECT_EQ(u.worldStride, 32.0f);
    EXPECT_FLOAT_EQ(u.worldOrigin[0], 8);
    EXPECT_FLOAT_EQ(u.worldOrigin[1], -20);
}

// --- rendered -------------------------------------------------------------

// Whether a shown surface gets its GL programs built.
bool glAvailable() {
    static const bool available = [] {
        if (!testing::openGLAvailable())
            return false;
        MetalCanvasLayerStack probe;
        layOutStack(probe, QSize(8, 8));
        return !probe.grabFramebuffer().isNull() && probe.hasPipelines();
    }();
    return available;
}

InkStrokeList renderedStrokes(std::vector<std::pair<Point, Point>> lines, InkColor color, double width) {
    InkStrokeList list;
    int n = 0;
    for (auto [from, to] : lines) {
        InkStroke stroke;
        stroke.id = QStringLiteral("s%1").arg(n++);
        stroke.samples = {{from, 1, std::nullopt, std::nullopt, std::nullopt},
                          {to, 1, std::nullopt, std::nullopt, std::nullopt}};
        stroke.color = color;
        stroke.width = width;
        list.emplace_back(std::move(stroke));
    }
    return list;
}

struct Rgb {
    int r, g, b;
};

::testing::AssertionResult pixelNear(const QImage& image, int x, int y, Rgb expected, int tolerance = 3) {
    const QColor c = image.pixelColor(x, y);
    if (std::abs(c.red() - expected.r) <= tolerance && std::abs(c.green() - expected.g) <= tolerance &&
        std::abs(c.blue() - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is (" << c.red() << ", " << c.green() << ", " << c.blue()
           << "), expected (" << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

// Light theme: paper #F5F2EB, dots #706D67 at 0.3 over it.
constexpr Rgb lightPaper{245, 242, 235};
constexpr Rgb lightDot{205, 203, 195};
constexpr Rgb stackRed{255, 0, 0};

struct RenderedStackFixture : ::testing::Test {
    MetalCanvasLayerStack stack;

    void SetUp() override {
        if (!glAvailable())
            GTEST_SKIP() << "no OpenGL display (run under xvfb-run -a)";
        layOutStack(stack, QSize(300, 200));
    }
    QImage render() {
        QImage image = stack.grabFramebuffer();
        EXPECT_TRUE(stack.hasPipelines());
        return image;
    }
};

TEST_F(RenderedStackFixture, DrawsTheDotGridAndAStrokeWherePanAndZoomPutThem) {
    // A red bar 10 world points wide along y = 60, from x = 20 to x = 130.
    stack.inkLayer().setStrokes(renderedStrokes({{{20, 60}, {130, 60}}}, {1, 0, 0, 1}, 10));
    stack.setViewport(2, {0, 0});
    QImage image = render();
    ASSERT_EQ(image.size(), QSize(300, 200));
    // Zoom 2: dots 32 view points apart, 3 across; the bar at y = 120.
    EXPECT_TRUE(pixelNear(image, 32, 32, lightDot));
    EXPECT_TRUE(pixelNear(image, 64, 32, lightDot));
    EXPECT_TRUE(pixelNear(image, 48, 40, lightPaper));
    EXPECT_TRUE(pixelNear(image, 150, 120, stackRed));
    EXPECT_TRUE(pixelNear(image, 150, 112, stackRed));
    EXPECT_TRUE(pixelNear(image, 150, 131, lightPaper));
    EXPECT_TRUE(pixelNear(image, 270, 120, lightPaper));

    // Panning by (5, 30) moves dots and ink alike.
    stack.setViewport(2, {5, 30});
    image = render();
    EXPECT_TRUE(pixelNear(image, 37, 62, lightDot));
    EXPECT_TRUE(pixelNear(image, 32, 32, lightPaper));
    EXPECT_TRUE(pixelNear(image, 150, 150, stackRed));
    EXPECT_TRUE(pixelNear(image, 150, 120, lightPaper));

    // Zoom 1 (geometry unchanged until the viewport settles): the bar is 10
    // points wide at y = 60 and ends at x = 130.
    stack.setViewport(1, {0, 0});
    image = render();
    EXPECT_TRUE(pixelNear(image, 100, 60, stackRed));
    EXPECT_TRUE(pixelNear(image, 100, 67, lightPaper));
    EXPECT_TRUE(pixelNear(image, 140, 60, lightPaper));
}

TEST_F(RenderedStackFixture, PanningUploadsAndTessellatesNothingNew) {
    std::vector<std::pair<Point, Point>> lines;
    for (int i = 0; i < 50; ++i)
        lines.push_back({{10.0 + i * 5, 20}, {10.0 + i * 5, 180}});
    stack.inkLayer().setStrokes(renderedStrokes(lines, {0, 0, 1, 1}, 2));
    for (int i = 0; i < 3; ++i)
        render();
    const int uploads = stack.inkLayer().committedVertexBuffers->uploadCount();
    const int tessellations = stack.inkLayer().committedStrokeTessellationCount;
    EXPECT_EQ(tessellations, 50);
    EXPECT_LE(uploads, 3);
    for (int i = 0; i < 12; ++i) {
        stack.setViewport(1, {i * 7.0, i * -3.0});
        render();
    }
    EXPECT_EQ(stack.inkLayer().committedVertexBuffers->uploadCount(), uploads);
    EXPECT_EQ(stack.inkLayer().committedStrokeTessellationCount, tessellations);

    // Settling at a new zoom tessellates every stroke once more.
    stack.setViewport(2, {0, 0});
    stack.inkLayer().setGeometryZoomScale(2);
    render();
    EXPECT_EQ(stack.inkLayer().committedStrokeTessellationCount, 100);
}

TEST_F(RenderedStackFixture, LiveInkTranslationAndPainterLayersDrawInOrder) {
    stack.setCanvasColors(
        {QColor::fromRgbF(0xAA / 255.0f, 0xA5 / 255.0f, 0x9D / 255.0f, 0.15f), QColor(0x16, 0x14, 0x12)});
    stack.inkLayer().setStrokes(renderedStrokes({{{20, 40}, {120, 40}}}, {0, 1, 0, 1}, 10));
    // A live stroke above the stored ink, half transparent (a highlighter).
    stack.inkLayer().beginLiveStroke({1, 0, 0, 0.5}, 10);
    stack.inkLayer().appendLiveSample({{70, 10}, 1, std::nullopt, std::nullopt, std::nullopt});
    stack.inkLayer().appendLiveSample({{70, 90}, 1, std::nullopt, std::nullopt, std::nullopt});
    stack.addPainterLayer([](QPainter& p) { p.fillRect(QRectF(200, 150, 20, 20), QColor(0, 0, 255)); });
    QImage image = render();
    constexpr Rgb darkPaper{22, 20, 18};
    EXPECT_TRUE(pixelNear(image, 40, 40, {0, 255, 0}));
    EXPECT_TRUE(pixelNear(image, 70, 40, {128, 128, 0}, 4)); // red at 0.5 over green
    EXPECT_TRUE(pixelNear(image, 70, 70, {139, 10, 9}, 4));  // red at 0.5 over the dark paper
    EXPECT_TRUE(pixelNear(image, 210, 160, {0, 0, 255}));
    EXPECT_TRUE(pixelNear(image, 250, 100, darkPaper));

    // A selection drag shifts the stored stroke by (0, 100) world points.
    stack.inkLayer().finishLiveStroke();
    stack.inkLayer().setSelectionTranslation({"s0"}, {0, 100});
    image = render();
    EXPECT_TRUE(pixelNear(image, 40, 140, {0, 255, 0}));
    EXPECT_TRUE(pixelNear(image, 40, 40, darkPaper, 6));
    EXPECT_TRUE(pixelNear(image, 70, 70, darkPaper, 6));
}

} // namespace
} // namespace vorn

namespace vorn {
namespace {

using PresentationEvent = CanvasInputPresentationEvent;

CanvasInputRuntimeOutput stackPresentation(decltype(PresentationEvent::value) value) {
    PresentationEvent event;
    event.value = std::move(value);
    return CanvasInputRuntimeOutput::presentation(event);
}

StrokeGeometry::Sample stackSample(double x, double y) {
    return {Point{x, y}, 1.0f, std::nullopt, std::nullopt, std::nullopt};
}

TEST(MetalCanvasLayerStackRuntimeTests, TheRuntimesPortsDriveTheStackAndItsInkLayer) {
    CanvasMetalRuntime runtime;
    auto stack = std::make_unique<MetalCanvasLayerStack>();
    stack->resize(400, 300);
    runtime.setViewport(2, {10, 20});
    runtime.install(stack->runtimeLayers(), nullptr, nullptr);
    // Installing pushes the viewport and settles the geometry at its zoom.
    EXPECT_EQ(stack->zoomScale(), 2);
    EXPECT_EQ(stack->panOffset(), (Point{10, 20}));
    EXPECT_EQ(stack->inkLayer().geometryZoomScale, 2);

    // A pen stroke is live ink until it ends, then stored ink.
    runtime.handle(stackPresentation(PresentationEvent::PencilBegan{stackSample(0, 0), DrawingTool::pen}));
    runtime.handle(stackPresentation(PresentationEvent::PencilMoved{stackSample(30, 5)}));
    EXPECT_EQ(stack->inkLayer().currentSamples.size(), 2u);
    runtime.handle(stackPresentation(PresentationEvent::PencilEnded{}));
    EXPECT_TRUE(stack->inkLayer().currentSamples.empty());
    ASSERT_EQ(stack->inkLayer().latestStrokes.size(), 1u);
    EXPECT_EQ(stack->inkLayer().latestStrokes[0].sampleList().size(), 2u);

    // During a zoom gesture the stack follows, the geometry waits for the end.
    runtime.handle(stackPresentation(PresentationEvent::ViewportZoomBegan{}));
    runtime.setViewport(3, {0, 0});
    EXPECT_EQ(stack->zoomScale(), 3);
    EXPECT_EQ(stack->inkLayer().geometryZoomScale, 2);
    runtime.handle(stackPresentation(PresentationEvent::ViewportZoomEnded{}));
    EXPECT_EQ(stack->inkLayer().geometryZoomScale, 3);

    // Once the stack is gone the ports do nothing.
    stack.reset();
    runtime.setViewport(1, {5, 5});
    runtime.handle(stackPresentation(PresentationEvent::PencilBegan{stackSample(0, 0), DrawingTool::pen}));
    EXPECT_EQ(runtime.zoomScale(), 1);
}

} // namespace
} // namespace vorn
