#include "Vorn/Canvas/Ink/OCRAIResultResolver.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace vorn;
using Result = std::expected<OCRText, QString>;

struct Steps {
    int multimodalRuns = 0, refineRuns = 0;
    Result multimodalResult = OCRText{"mm title", "mm body"};
    Result refineResult = OCRText{"refined", ""};
    OCRAIResultResolver::Operation multimodal() {
        return [this]() -> QCoro::Task<Result> {
            ++multimodalRuns;
            co_return multimodalResult;
        };
    }
    OCRAIResultResolver::Operation refine() {
        return [this]() -> QCoro::Task<Result> {
            ++refineRuns;
            co_return refineResult;
        };
    }
};

const OCRText vision{"vision title", "vision body"};

TEST(OCRAIResultResolverTests, EachModeRunsAtMostItsOwnStep) {
    Steps steps;
    EXPECT_EQ(QCoro::waitFor(OCRAIResultResolver::resolve(OCRAIMode::visionOnly, vision, steps.multimodal(),
                                                          steps.refine())),
              (OCRAIResolution{"vision title", "vision body", std::nullopt}));
    EXPECT_EQ(steps.multimodalRuns + steps.refineRuns, 0);

    // An empty body from the AI is taken as returned.
    EXPECT_EQ(QCoro::waitFor(OCRAIResultResolver::resolve(OCRAIMode::refine, vision, steps.multimodal(),
                                                          steps.refine())),
              (OCRAIResolution{"refined", "", std::nullopt}));
    EXPECT_EQ(QCoro::waitFor(OCRAIResultResolver::resolve(OCRAIMode::multimodal, vision, steps.multimodal(),
                                                          steps.refine())),
              (OCRAIResolution{"mm title", "mm body", std::nullopt}));
    EXPECT_EQ(steps.refineRuns, 1);
    EXPECT_EQ(steps.multimodalRuns, 1);
}

TEST(OCRAIResultResolverTests, AFailedStepKeepsTheOnDeviceTextWithTheFailure) {
    Steps steps;
    steps.refineResult = std::unexpected(QStringLiteral("The network connection was lost."));
    const auto resolution = QCoro::waitFor(
        OCRAIResultResolver::resolve(OCRAIMode::refine, vision, steps.multimodal(), steps.refine()));
    EXPECT_EQ(resolution,
              (OCRAIResolution{"vision title", "vision body", "The network connection was lost."}));
}

TEST(OCRAIResultResolverTests, TheSwitchIsOnWhenAbsent) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("defaults.ini"), QSettings::IniFormat);
    EXPECT_TRUE(isAIRecognitionEnabled(settings));
    settings.setValue(QStringLiteral("vorn.ocr.aiEnabled"), false);
    EXPECT_FALSE(isAIRecognitionEnabled(settings));
}

} // namespace
