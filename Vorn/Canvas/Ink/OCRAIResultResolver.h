#pragma once

// Runs the AI step that OCRAIPolicy chose and falls back to the on-device
// text when it fails: visionOnly runs nothing; refine and multimodal run their
// operation once and take its title and body as returned (an empty text is
// not replaced); a failure keeps the on-device text with the failure's
// description. Never fails itself.

#include "VornCore/Canvas/Ink/OCRAIPolicy.h"

#include <QSettings>
#include <QString>
#include <expected>
#include <functional>
#include <qcoro/qcorotask.h>

namespace vorn {

// The user's switch of AI handwriting recognition: the setting
// "vorn.ocr.aiEnabled", on when absent.
bool isAIRecognitionEnabled();
bool isAIRecognitionEnabled(const QSettings& settings);

struct OCRText {
    QString title;
    QString body;
    friend bool operator==(const OCRText&, const OCRText&) = default;
};

namespace OCRAIResultResolver {

// An AI step: the text, or the user-readable description of its failure.
using Operation = std::function<QCoro::Task<std::expected<OCRText, QString>>()>;

QCoro::Task<OCRAIResolution> resolve(OCRAIMode mode, OCRText vision, Operation multimodal, Operation refine);

} // namespace OCRAIResultResolver

} // namespace vorn
