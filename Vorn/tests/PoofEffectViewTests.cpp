// The poof: particle ranges, the dot at half progress, the end of the
// burst, and a new event restarting it.

#include "Vorn/Canvas/Layers/PoofEffectView.h"

#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "CanvasStateServicesTestSupport.h"
#include "LayerTestSupport.h"

#include <gtest/gtest.h>
#include <numbers>

namespace vorn {
namespace {

TEST(PoofEffectViewTests, ParticlesFlyOutGrowAndFadeWithinTheDuration) {
    for (const PoofEffectView::Particle& p : PoofEffectView::makeParticles()) {
        EXPECT_GE(p.angle, 0);
        EXPECT_LE(p.angle, 2 * std::numbers::pi);
        EXPECT_GE(p.speed, 50);
        EXPECT_LE(p.speed, 150);
        EXPECT_GE(p.size, 4);
        EXPECT_LE(p.size, 8);
    }
    double now = 10;
    PoofEffectView view([&] { return now; });
    view.setParticles({{0, 100, 6, Qt::black}});
    view.start();
    now = 10.1; // p = 0.5: a 7.5-point dot 50 points right of the centre at opacity 0.5
    view.tick();
    EXPECT_TRUE(view.isTicking());
    const QImage image = testing::renderLayer({200, 100}, Qt::white, [&](QPainter& p) {
        view.paint(p, {50, 50});
    });
    testing::keepForReview(image, QStringLiteral("poof-half"));
    EXPECT_TRUE(testing::near(testing::pixelAt(image, {100, 50}), QColor(128, 128, 128), 6));
    EXPECT_TRUE(testing::near(testing::pixelAt(image, {103.2, 50}), QColor(128, 128, 128), 12));
    EXPECT_TRUE(testing::near(testing::pixelAt(image, {104.5, 50}), Qt::white, 6));
    now = 10.25;
    view.tick();
    EXPECT_FALSE(view.isTicking());
    EXPECT_EQ(view.time(), PoofEffectView::duration);
    const QImage done = testing::renderLayer({200, 100}, Qt::white, [&](QPainter& p) {
        view.paint(p, {50, 50});
    });
    EXPECT_EQ(testing::countNear(done, QRectF(0, 0, 200, 100), Qt::white, 0), 400 * 200);
}

TEST(PoofEffectViewTests, ANewEventStartsAFreshBurstAndLoadingRemovesIt) {
    CanvasState state{vorn::testing::canvasStateServices()};
    PoofEffectLayer layer(state.requests(), state.viewport());
    EXPECT_EQ(layer.burst(), nullptr);
    state.requests().setPoofEffect(CanvasPresentationRequests::PoofEvent{QUuid::createUuid(), {10, 10}});
    PoofEffectView* first = layer.burst();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isTicking());
    state.requests().setPoofEffect(CanvasPresentationRequests::PoofEvent{QUuid::createUuid(), {40, 10}});
    EXPECT_NE(layer.burst(), nullptr);
    EXPECT_EQ(layer.burst()->time(), 0);
    state.requests().setPoofEffect(std::nullopt);
    EXPECT_EQ(layer.burst(), nullptr);
}

} // namespace
} // namespace vorn
