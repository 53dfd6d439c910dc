#include "Vorn/Canvas/Ink/OCRAIResultResolver.h"

namespace vorn {

bool isAIRecognitionEnabled() {
    return isAIRecognitionEnabled(QSettings());
}

bool isAIRecognitionEnabled(const QSettings& settings) {
    return settings.value(QStringLiteral("vorn.ocr.aiEnabled"), true).toBool();
}

QCoro::Task<OCRAIResolution> OCRAIResultResolver::resolve(OCRAIMode mode, OCRText vision,
                                                          Operation multimodal, Operation refine) {
    if (mode == OCRAIMode::visionOnly)
        co_return OCRAIResolution{vision.title, vision.body, std::nullopt};
    const Operation& step = mode == OCRAIMode::refine ? refine : multimodal;
    if (!step)
        co_return OCRAIResolution{vision.title, vision.body, std::nullopt};
    const auto result = co_await step();
    if (!result)
        co_return OCRAIResolution{vision.title, vision.body, result.error()};
    co_return OCRAIResolution{result->title, result->body, std::nullopt};
}

} // namespace vorn
