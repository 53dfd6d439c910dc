#include "VornCore/Canvas/Ink/OCRAIPolicy.h"

namespace vorn {

QString ocrAIModeName(OCRAIMode mode) {
    switch (mode) {
    case OCRAIMode::visionOnly:
        return QStringLiteral("visionOnly");
    case OCRAIMode::refine:
        return QStringLiteral("refine");
    case OCRAIMode::multimodal:
        return QStringLiteral("multimodal");
    }
    return {};
}

OCRAIMode OCRAIPolicy::decide(const OCRContextHint&, float avgConfidence, bool hadObservations,
                              bool isConfigured, bool aiEnabled) {
    if (!(isConfigured && aiEnabled))
        return OCRAIMode::visionOnly;
    if (!hadObservations || avgConfidence < multimodalConfidenceFloor)
        return OCRAIMode::multimodal;
    return OCRAIMode::refine;
}

} // namespace vorn
