#include "Vorn/Canvas/Ink/HandwritingRecognition.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Canvas/Ink/OCRAIPolicy.h"

#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace vorn {

namespace {

const QString notConfiguredText =
    QStringLiteral("AI proxy URL not configured (VornAuthBaseURL is empty in this build)");

QString joinedNonEmpty(const QString& title, const QString& body) {
    QStringList parts;
    for (const QString& part : {title.trimmed(), body.trimmed()})
        if (!part.isEmpty())
            parts.push_back(part);
    return parts.join(QLatin1Char('\n'));
}

} // namespace

QCoro::Task<std::expected<OCRText, QString>> AIRecognitionClient::recognizeHandwriting(QImage, OCRContext) {
    co_return std::unexpected(notConfiguredText);
}

QCoro::Task<std::expected<QString, QString>> AIRecognitionClient::refineRecognizedText(QString, OCRContext) {
    co_return std::unexpected(notConfiguredText);
}

QCoro::Task<VisionOCRParse> runVision(QImage image, TextRecognizer& recognizer) {
    TextRecognizer* reader = &recognizer;
    // The future in a statement of its own: g++ 12 destroys temporaries of a
    // co_await expression twice.
    QFuture<VisionOCRParse> reading = QtConcurrent::run([image, reader] { return reader->recognize(image); });
    co_return co_await reading;
}

OCRText splitTitleBody(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QStringList lines = trimmed.split(QLatin1Char('\n'));
    OCRText result{lines.takeFirst().trimmed(), {}};
    QStringList body;
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
            body.push_back(line.trimmed());
    result.body = body.join(QLatin1Char('\n'));
    return result;
}

QCoro::Task<OCRText> refineWithAI(VisionOCRParse parse, QImage image, OCRContextHint hint,
                                  QPointer<CanvasState> canvasState, Rect captureRect,
                                  AIRecognitionClient& client) {
    const bool isConfigured = !client.baseAddress().isEmpty();
    const bool aiEnabled = isAIRecognitionEnabled();
    const OCRAIMode mode =
        OCRAIPolicy::decide(hint, parse.avgConfidence, parse.hadObservations, isConfigured, aiEnabled);
    Log::print(QStringLiteral("      📊 Vision avg confidence: ") +
               QString::asprintf("%.2f", parse.avgConfidence) + QStringLiteral(", obs: ") +
               (parse.hadObservations ? QStringLiteral("yes") : QStringLiteral("no")) +
               QStringLiteral(" → AI mode: ") + ocrAIModeName(mode));
    const OCRText vision{parse.title, parse.body};
    if (mode == OCRAIMode::visionOnly) {
        Log::print(QStringLiteral("      ℹ️ AI OCR skipped — ") +
                   (isConfigured ? QStringLiteral("AI disabled (master switch off)")
                                 : QStringLiteral("proxy not configured (set VornAuthBaseURL)")) +
                   QStringLiteral("; Vision only"));
        co_return vision;
    }
    if (!canvasState)
        co_return vision;
    const OCRContext context = OCRContextService::buildContext(
        canvasState->content().nodes(), canvasState->content().nodeMap(), canvasState->content().links(),
        canvasState->content().annotationAnchorList(), captureRect, hint, parse.candidates);
    const QString rawText = joinedNonEmpty(parse.title, parse.body);
    AIRecognitionClient* ai = &client;
    OCRAIResultResolver::Operation multimodal = [ai, image, context]() {
        return ai->recognizeHandwriting(image, context);
    };
    OCRAIResultResolver::Operation refine = [ai, rawText, context,
                                             vision]() -> QCoro::Task<std::expected<OCRText, QString>> {
        if (rawText.isEmpty())
            co_return vision;
        const auto refined = co_await ai->refineRecognizedText(rawText, context);
        if (!refined)
            co_return std::unexpected(refined.error());
        co_return splitTitleBody(*refined);
    };
    const OCRAIResolution resolved = co_await OCRAIResultResolver::resolve(mode, vision, multimodal, refine);
    if (resolved.failureDescription) {
        Log::print(QStringLiteral("      ⚠️ AI OCR failed, using Vision text: ") +
                   *resolved.failureDescription);
    } else if (mode == OCRAIMode::multimodal) {
        Log::print(QStringLiteral("      🤖 Multimodal re-read applied"));
    } else {
        const QString newText = joinedNonEmpty(resolved.title, resolved.body);
        if (newText == rawText)
            Log::print(QStringLiteral("      🤖 Refine applied (unchanged text)"));
        else
            Log::print(QStringLiteral("      🤖 Refine: '") + rawText.left(60) + QStringLiteral("…' → '") +
                       newText.left(60) + QStringLiteral("…'"));
    }
    co_return OCRText{resolved.title, resolved.body};
}

QCoro::Task<OCRText> recognizeHandwriting(std::vector<InkStroke> strokes, OCRContextHint hint,
                                          QPointer<CanvasState> canvasState, Rect captureRect,
                                          TextRecognizer& recognizer) {
    if (strokes.empty())
        co_return OCRText{};
    const Rect capture = captureRect.insetBy(-14, -14);
    if (capture.isNull() || capture.isEmpty())
        co_return OCRText{};
    const bool withCanvas = !canvasState.isNull();
    // Taken while the canvas is there: the AI step is logged even when the
    // canvas goes during the reading.
    AIRecognitionClient* ai = withCanvas ? &canvasState->markStore().aiRecognition() : nullptr;
    if (withCanvas)
        canvasState->requests().setDebugOCRRect(capture);
    InkStrokeList shared;
    shared.reserve(strokes.size());
    for (InkStroke& stroke : strokes)
        shared.emplace_back(std::move(stroke));
    QFuture<QImage> rendering = QtConcurrent::run([shared, capture] {
        const QImage ink = renderInkImage(shared, capture, 3);
        return ink.isNull() ? ink : renderOnAdaptiveBackground(ink).value_or(ink);
    });
    const QImage image = co_await rendering;
    // A canvas that went away meanwhile wants no reading any more.
    if (image.isNull() || (withCanvas && !canvasState))
        co_return OCRText{};
    const VisionOCRParse parse = co_await runVision(image, recognizer);
    if (!withCanvas)
        co_return OCRText{parse.title, parse.body};
    co_return co_await refineWithAI(parse, image, std::move(hint), canvasState, capture, *ai);
}

} // namespace vorn
