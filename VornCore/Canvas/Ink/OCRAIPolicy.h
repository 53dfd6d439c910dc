#pragma once

// Whether the backend's AI improves an on-device recognition, and how: keep
// the on-device text, refine it, or read the ink image again (multimodal).
// The hint does not change the decision.

#include "VornCore/Canvas/Ink/OCRContext.h"

#include <QString>
#include <optional>

namespace vorn {

enum class OCRAIMode { visionOnly, refine, multimodal };

QString ocrAIModeName(OCRAIMode mode);

struct OCRAIResolution {
    QString title;
    QString body;
    // Set only when the AI step failed; title and body are then the on-device ones.
    std::optional<QString> failureDescription;
    friend bool operator==(const OCRAIResolution&, const OCRAIResolution&) = default;
};

namespace OCRAIPolicy {

// Below this mean confidence (0...1) the ink is read again from its image.
// Tesseract's word confidences (its mean over 100) sit lower than the 0.3
// the Vision recogniser was tuned for: neat rendered handwriting reads at
// 0.7 to 0.95, a faint or scrawled line well under 0.5, so the floor is
// raised to 0.5 to send the doubtful reads to the multimodal step.
inline constexpr float multimodalConfidenceFloor = 0.5f;

// visionOnly unless configured and enabled; multimodal without observations
// or below the floor; refine otherwise (NaN included).
OCRAIMode decide(const OCRContextHint& hint, float avgConfidence, bool hadObservations, bool isConfigured,
                 bool aiEnabled);

} // namespace OCRAIPolicy

} // namespace vorn
