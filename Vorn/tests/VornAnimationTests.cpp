// The animation transaction and the named animations: which animation a
// change made inside a body carries, nesting, and animate() running its
// progress to exactly 1 on the eased curves and on the spring.

#include "Vorn/Theme/VornAnimation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <gtest/gtest.h>

#include <vector>

namespace vorn {
namespace {

using KitAnimation = VornAnimation;

TEST(VornAnimationTests, AChangeCarriesTheAnimationOfTheInnermostBody) {
    EXPECT_EQ(KitAnimation::current(), std::nullopt);
    std::vector<std::optional<KitAnimation>> seen;
    withAnimation(KitAnimation::contextMenu(), [&] {
        seen.push_back(KitAnimation::current());
        withoutAnimation([&] { seen.push_back(KitAnimation::current()); });
        withAnimation(KitAnimation::toolChange(), [&] { seen.push_back(KitAnimation::current()); });
        seen.push_back(KitAnimation::current());
    });
    EXPECT_EQ(KitAnimation::current(), std::nullopt);
    EXPECT_EQ(seen, (std::vector<std::optional<KitAnimation>>{KitAnimation::easeInOut(0.2), std::nullopt,
                                                              KitAnimation::spring(0.25, 0.82),
                                                              KitAnimation::easeInOut(0.2)}));
}

TEST(VornAnimationTests, TheNamedAnimationsHaveTheirCurvesAndDurations) {
    struct Row {
        KitAnimation animation;
        KitAnimation::Curve curve;
        double duration;
    };
    for (const Row& r : {Row{KitAnimation::contextMenu(), KitAnimation::Curve::easeInOut, 0.2},
                         Row{KitAnimation::linkDeselection(), KitAnimation::Curve::easeInOut, 0.18},
                         Row{KitAnimation::primitiveSelection(), KitAnimation::Curve::easeInOut, 0.22},
                         Row{KitAnimation::inspectorOpening(), KitAnimation::Curve::easeOut, 0.12},
                         Row{KitAnimation::dropGhostFade(), KitAnimation::Curve::easeOut, 0.15}}) {
        EXPECT_EQ(r.animation.curve, r.curve);
        EXPECT_DOUBLE_EQ(r.animation.duration, r.duration);
    }
    EXPECT_EQ(KitAnimation::toolChange().curve, KitAnimation::Curve::spring);
    EXPECT_DOUBLE_EQ(KitAnimation::toolChange().response, 0.25);
    EXPECT_DOUBLE_EQ(KitAnimation::toolChange().dampingFraction, 0.82);

    // Ease-in-out is symmetric and slow at both ends; ease-out is fast at the start.
    const KitAnimation inOut = KitAnimation::easeInOut(1), out = KitAnimation::easeOut(1);
    EXPECT_NEAR(inOut.easedProgress(0.5), 0.5, 1e-3);
    EXPECT_LT(inOut.easedProgress(0.1), 0.1);
    EXPECT_GT(out.easedProgress(0.1), 0.1);
    EXPECT_DOUBLE_EQ(out.easedProgress(1), 1);
    EXPECT_DOUBLE_EQ(out.easedProgress(0), 0);
}

TEST(VornAnimationTests, AnimateRunsToTheEndAndANewAnimationReplacesTheRunningOne) {
    for (const KitAnimation& animation : {KitAnimation::easeInOut(0.05), KitAnimation::toolChange()}) {
        QObject owner;
        std::vector<double> first, second;
        animation.animate(&owner, QStringLiteral("k"), [&](double p) { first.push_back(p); });
        QElapsedTimer clock;
        clock.start();
        while (first.size() < 2 && clock.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const std::size_t firstSteps = first.size();
        animation.animate(&owner, QStringLiteral("k"), [&](double p) { second.push_back(p); });
        while ((second.empty() || second.back() != 1) && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_FALSE(second.empty());
        EXPECT_EQ(second.back(), 1);
        EXPECT_EQ(first.size(), firstSteps); // the replaced one reports nothing more
    }
}

} // namespace
} // namespace vorn
