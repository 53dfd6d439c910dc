// The canvas-switch cover and the order the canvas layers are installed in.

#include "Vorn/Window/WindowSnapshotTransition.h"

#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Window/CanvasLayerInstallation.h"

#include "CanvasStateServicesTestSupport.h"
#include "EventLoopTestSupport.h"

#include <QPainter>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace vorn {
namespace {

struct WindowSnapshotFixture : ::testing::Test {
    QWidget window;
    QWidget* anchor = new QWidget(&window);
    WindowSnapshotTransition transition;

    void SetUp() override {
        window.resize(200, 120);
        window.show();
        transition.setHostView(anchor);
    }
};

TEST_F(WindowSnapshotFixture, BeginCoversTheWindowOnceAndAnAnimatedEndFadesItAway) {
    const QUuid target = QUuid::createUuid();
    transition.begin(target);
    QWidget* cover = transition.snapshotView();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->parentWidget(), &window);
    EXPECT_EQ(cover->geometry(), window.rect());
    EXPECT_TRUE(cover->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(transition.isSafetyTimeoutArmed());
    transition.begin(target); // the same content: nothing changes
    EXPECT_EQ(transition.snapshotView(), cover);

    transition.end(true);
    EXPECT_FALSE(transition.isSafetyTimeoutArmed());
    EXPECT_EQ(transition.activeTargetID(), target); // kept until the fade completes
    EXPECT_TRUE(QTest::qWaitFor([&] { return transition.snapshotView() == nullptr; }, 2000));
    EXPECT_FALSE(transition.activeTargetID());
}

TEST_F(WindowSnapshotFixture, ANewTargetReplacesTheCoverAndTheSafetyTimeoutRemovesAStaleOne) {
    transition.begin(QUuid::createUuid());
    QPointer<QWidget> first = transition.snapshotView();
    const QUuid second = QUuid::createUuid();
    transition.begin(second);
    ASSERT_NE(transition.snapshotView(), nullptr);
    EXPECT_NE(transition.snapshotView(), first.data());
    EXPECT_EQ(transition.activeTargetID(), second);
    transition.fireSafetyTimeout();
    EXPECT_EQ(transition.snapshotView(), nullptr);
    EXPECT_FALSE(transition.activeTargetID());
    transition.end(false); // nothing left: harmless
    EXPECT_FALSE(transition.activeTargetID());
}

TEST(CanvasLayerInstallationTests, RegisteredLayersDrawInTheCanvasStackOrderAroundTheInk) {
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;
    ToastManager toasts;
    DrawingToolState tools(QColor(Qt::black), true, ColorScheme::light, std::nullopt, true);
    QWidget host;
    MetalCanvasLayerStack stack;
    std::vector<CanvasLayer> asked;
    CanvasLayerFactories factories;
    for (const CanvasLayer layer :
         {CanvasLayer::nodeHoverPreview, CanvasLayer::nodes, CanvasLayer::links, CanvasLayer::inputOverlay,
          CanvasLayer::ink, CanvasLayer::markTextEditor}) {
        factories[layer] =
            [&asked,
             layer](const CanvasLayerEnvironment&) -> std::optional<MetalCanvasLayerStack::PainterLayer> {
            asked.push_back(layer);
            if (layer == CanvasLayer::markTextEditor)
                return std::nullopt; // a layer of child widgets only
            return [](QPainter&) {};
        };
    }
    const std::vector<CanvasLayer> drawn = installCanvasLayers(
        stack, CanvasLayerEnvironment{state, theme, tools, host, testing::testVaultManager(), toasts},
        factories);
    EXPECT_EQ(drawn, (std::vector<CanvasLayer>{CanvasLayer::links, CanvasLayer::nodes,
                                               CanvasLayer::inputOverlay, CanvasLayer::nodeHoverPreview}));
    // The ink is the surface's own: its slot is never asked.
    EXPECT_EQ(std::ranges::count(asked, CanvasLayer::ink), 0);
    EXPECT_EQ(canvasLayerOrder().front(), CanvasLayer::activeShapeOverlay);
    EXPECT_EQ(canvasLayerOrder().back(), CanvasLayer::nodeHoverPreview);
}

} // namespace
} // namespace vorn
