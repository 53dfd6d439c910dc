#pragma once

// On-device text recognition of ink images behind one interface, with
// Tesseract as its implementation, and the image steps around it: ink drawn
// into a bitmap of a world rectangle (renderInkImage) and put on a background
// that contrasts with it (renderOnAdaptiveBackground).
//
// A parse splits the recognised lines: the first non-empty line is the title,
// the rest (joined with "\n") the body. avgConfidence is the recogniser's mean
// word confidence in 0...1 (Tesseract's mean over 100).

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Ink/InkStore.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace vorn {

struct VisionOCRParse {
    QString title;
    QString body;
    float avgConfidence = 0;
    bool hadObservations = false;
    // Per recognised line its readings, best first.
    std::vector<QStringList> candidates;
    friend bool operator==(const VisionOCRParse&, const VisionOCRParse&) = default;
};

class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // May run on any thread; an image it cannot read gives an empty parse.
    virtual VisionOCRParse recognize(const QImage& image) = 0;
};

// English Tesseract (LSTM) from the system's tessdata. One engine per
// recognizer, used under its lock, so one recognizer serves one read at a time.
class TesseractTextRecognizer final : public TextRecognizer {
public:
    TesseractTextRecognizer();
    ~TesseractTextRecognizer() override;
    VisionOCRParse recognize(const QImage& image) override;
    // Whether the engine and its English data loaded.
    bool isAvailable();

private:
    bool ensureEngine();
    std::mutex lock_;
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    std::optional<bool> loaded_;
};

// The strokes that meet the world rectangle drawn into an image of it at the
// scale (transparent elsewhere): each stroke is the closed outline of its
// centre line (4 world-point steps) filled in its colour. Empty image when the
// rectangle's size is not positive and finite.
QImage renderInkImage(const InkStrokeList& strokes, const Rect& worldRect, double scale);
// The image over white when its ink is dark on average (luma below 0.5),
// else over black; nothing for an empty image.
std::optional<QImage> renderOnAdaptiveBackground(const QImage& ink);
// The strokes read as text: drawn into their bounds grown by 14 world points
// at scale 3, on a contrasting background, and recognised. Empty without
// strokes or with an empty rectangle.
VisionOCRParse recognizeInk(const InkStrokeList& strokes, const Rect& bounds, TextRecognizer& recognizer);
// The title and body of a parse, the empty ones left out, joined with "\n".
QString joinedText(const VisionOCRParse& parse);

} // namespace vorn
