#pragma once

// Handwriting read as text. The ink is drawn into an image of its capture
// rectangle (its bounds grown by 14 world points, at scale 3), put on a
// background that contrasts with it and read by the on-device recognizer off
// the GUI thread. With a canvas the backend's AI step may then correct the
// text or read the image again (OCRAIPolicy decides), with the canvas around
// the ink as context (OCRContextService).
//
// The AI client is an interface, the canvas's own (its mark store's). Its
// default has no base address, so AI recognition counts as not configured and
// the on-device reading stands.
//
// Log lines begin with six spaces, as the recognition flow prints them.

#include "Vorn/Canvas/Ink/OCRAIResultResolver.h"
#include "Vorn/Canvas/Ink/TextRecognizer.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Ink/OCRContext.h"
#include "VornCore/Ink/InkStroke.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <expected>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vorn {

class CanvasState;

// The backend's AI handwriting recognition. Calls may run concurrently and
// fail with the error's user-readable description.
class AIRecognitionClient {
public:
    virtual ~AIRecognitionClient() = default;

    // The backend's base address; empty means not configured.
    virtual QString baseAddress() const { return {}; }
    // A multimodal read of the ink image with the canvas context.
    virtual QCoro::Task<std::expected<OCRText, QString>> recognizeHandwriting(QImage image,
                                                                              OCRContext context);
    // The device's text, corrected with the canvas context.
    virtual QCoro::Task<std::expected<QString, QString>> refineRecognizedText(QString rawText,
                                                                              OCRContext context);
};

// The recognizer's parse of the image, read on the thread pool.
QCoro::Task<VisionOCRParse> runVision(QImage image, TextRecognizer& recognizer);

// The AI step after the on-device parse through the client (which outlives
// the step): logs the mode chosen, and answers the parse's title and body
// when AI is off or the canvas is gone, otherwise the resolver's answer (a
// failed step logged, the parse kept).
QCoro::Task<OCRText> refineWithAI(VisionOCRParse parse, QImage image, OCRContextHint hint,
                                  QPointer<CanvasState> canvasState, Rect captureRect,
                                  AIRecognitionClient& client);

// The whole pipeline. Without strokes or with an empty grown rectangle two
// empty texts. With a canvas its debugOCRRect becomes the grown rectangle and
// refineWithAI, through the canvas's AI client, gives the answer; without one
// the recognizer's title and body.
QCoro::Task<OCRText> recognizeHandwriting(std::vector<InkStroke> strokes, OCRContextHint hint,
                                          QPointer<CanvasState> canvasState, Rect captureRect,
                                          TextRecognizer& recognizer);

// A refined text as title (its first line, trimmed) and body (the other
// lines trimmed, empty ones dropped, joined with "\n").
OCRText splitTitleBody(const QString& text);

} // namespace vorn
