#include "Vorn/Canvas/Ink/TextRecognizer.h"

#include "VornCore/Ink/StrokeGeometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace vorn {

TesseractTextRecognizer::TesseractTextRecognizer() = default;

TesseractTextRecognizer::~TesseractTextRecognizer() {
    if (api_)
        api_->End();
}

bool TesseractTextRecognizer::ensureEngine() {
    if (loaded_)
        return *loaded_;
    api_ = std::make_unique<tesseract::TessBaseAPI>();
    loaded_ = api_->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) == 0;
    if (*loaded_)
        api_->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    return *loaded_;
}

bool TesseractTextRecognizer::isAvailable() {
    std::lock_guard guard(lock_);
    return ensureEngine();
}

VisionOCRParse TesseractTextRecognizer::recognize(const QImage& image) {
    VisionOCRParse parse;
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return parse;
    std::lock_guard guard(lock_);
    if (!ensureEngine())
        return parse;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    api_->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    api_->SetSourceResolution(300);
    if (api_->Recognize(nullptr) != 0) {
        api_->Clear();
        return parse;
    }
    QStringList lines;
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text)
                continue;
            const QString line = QString::fromUtf8(text.get()).trimmed();
            if (!line.isEmpty())
                lines.push_back(line);
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    parse.avgConfidence = float(api_->MeanTextConf()) / 100.0f;
    api_->Clear();
    parse.hadObservations = !lines.isEmpty();
    for (const QString& line : lines)
        parse.candidates.push_back({line});
    if (!lines.isEmpty()) {
        parse.title = lines.takeFirst();
        parse.body = lines.join(QLatin1Char('\n'));
    }
    return parse;
}

QImage renderInkImage(const InkStrokeList& strokes, const Rect& worldRect, double scale) {
    const Rect rect = worldRect.standardized();
    const double w = rect.width() * scale, h = rect.height() * scale;
    if (!(w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h)) || rect.isNull())
        return {};
    QImage image(int(std::ceil(w)), int(std::ceil(h)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.scale(scale, scale);
    painter.translate(-rect.minX(), -rect.minY());
    for (const SharedInkStroke& stroke : strokes) {
        if (stroke->samples.empty())
            continue;
        const Rect reach = stroke.sampleBounds().insetBy(-stroke.maxHalfWidth(), -stroke.maxHalfWidth());
        if (!reach.intersects(rect))
            continue;
        const auto strip =
            StrokeGeometry::expandToStrip(StrokeGeometry::densify(stroke->samples, float(stroke->width), 4));
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        if (strip.empty()) {
            // One sample: a dot of its drawn width.
            const auto& s = stroke->samples[0];
            const double r = StrokeGeometry::halfWidth(s.pressure, float(stroke->width));
            path.addEllipse(QPointF(s.point.x, s.point.y), r, r);
        } else {
            QPolygonF outline;
            outline.reserve(qsizetype(strip.size() * 2));
            for (const auto& pair : strip)
                outline << QPointF(pair.left.x, pair.left.y);
            for (auto it = strip.rbegin(); it != strip.rend(); ++it)
                outline << QPointF(it->right.x, it->right.y);
            path.addPolygon(outline);
            path.closeSubpath();
        }
        const InkColor& c = stroke->color;
        painter.fillPath(path, QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)));
    }
    return image;
}

std::optional<QImage> renderOnAdaptiveBackground(const QImage& ink) {
    if (ink.isNull())
        return std::nullopt;
    const QImage argb = ink.convertToFormat(QImage::Format_ARGB32);
    double luma = 0, weight = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const double a = qAlpha(row[x]) / 255.0;
            if (a <= 0)
                continue;
            luma += a * (0.299 * qRed(row[x]) + 0.587 * qGreen(row[x]) + 0.114 * qBlue(row[x])) / 255.0;
            weight += a;
        }
    }
    const bool darkInk = weight <= 0 || luma / weight < 0.5;
    QImage out(ink.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(darkInk ? Qt::white : Qt::black);
    QPainter painter(&out);
    painter.drawImage(0, 0, ink);
    return out;
}

VisionOCRParse recognizeInk(const InkStrokeList& strokes, const Rect& bounds, TextRecognizer& recognizer) {
    if (strokes.empty())
        return {};
    const Rect capture = bounds.insetBy(-14, -14);
    if (capture.isNull() || capture.isEmpty())
        return {};
    const QImage image = renderInkImage(strokes, capture, 3);
    if (image.isNull())
        return {};
    return recognizer.recognize(renderOnAdaptiveBackground(image).value_or(image));
}

QString joinedText(const VisionOCRParse& parse) {
    QStringList parts;
    for (const QString& part : {parse.title, parse.body})
        if (!part.isEmpty())
            parts.push_back(part);
    return parts.join(QLatin1Char('\n'));
}

} // namespace vorn
