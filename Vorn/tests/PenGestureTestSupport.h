#pragma once

// Pen input as a tablet delivers it, for the gesture handler tests: strokes
// of many samples with a little hand tremor, varying pressure and 8 ms
// between samples; handwriting-like zigzags; and a recognizer that answers a
// set text (counting its calls) in place of Tesseract.

#include "Vorn/Canvas/Ink/TextRecognizer.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include <QFont>
#include <QPainterPath>
#include <QString>
#include <atomic>
#include <cmath>
#include <mutex>
#include <random>
#include <vector>

namespace vorn::testing {

// A stroke from `from` to `to` bowed sideways by `bow` world points, as a
// pen samples it.
inline InkStroke penStroke(const QString& id, Point from, Point to, int samples = 24, double bow = 6) {
    InkStroke stroke;
    stroke.id = id;
    stroke.toolType = QStringLiteral("pen");
    stroke.width = 2.5;
    stroke.color = InkColor{0.1, 0.2, 0.7, 1};
    stroke.createdAtMs = 1'700'000'000'000;
    const Point d = to - from;
    const double length = std::hypot(d.x, d.y);
    const Point normal = length > 0 ? Point{-d.y / length, d.x / length} : Point{0, 0};
    for (int i = 0; i < samples; ++i) {
        const double t = samples == 1 ? 0 : double(i) / (samples - 1);
        const double tremor = 0.3 * std::sin(i * 1.7);
        const double side = bow * std::sin(M_PI * t) + tremor;
        StrokeGeometry::Sample s;
        s.point = from + d * t + normal * side;
        s.pressure = float(0.45 + 0.2 * std::sin(M_PI * t));
        s.tMs = 8.0 * i;
        stroke.samples.push_back(s);
    }
    return stroke;
}

// A few zigzag strokes like a short written word, left to right from `origin`.
inline std::vector<InkStroke> writtenWord(const QString& prefix, Point origin, int letters = 3) {
    std::vector<InkStroke> strokes;
    for (int i = 0; i < letters; ++i) {
        const Point at = origin + Point{14.0 * i, 0};
        InkStroke letter = penStroke(prefix + QString::number(i), at, at + Point{10, 0}, 12, 0);
        for (std::size_t k = 0; k < letter.samples.size(); ++k)
            letter.samples[k].point.y += (k % 2 == 0 ? 0 : 16);
        strokes.push_back(letter);
    }
    return strokes;
}

// Handwriting Tesseract can read: a font's glyph outlines traced as pen
// strokes with a slight tremor and varying pressure, baseline at `origin`.
inline std::vector<InkStroke> tracedHandwriting(const QString& text, Point origin, double size,
                                                std::uint32_t seed) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(int(size));
    QPainterPath path;
    path.addText(origin.x, origin.y, font, text);
    std::mt19937 rng(seed);
    std::normal_distribution<double> tremor(0, 0.08);
    std::uniform_real_distribution<float> pressure(0.45f, 0.8f);
    std::vector<InkStroke> strokes;
    int serial = 0;
    for (const QPolygonF& outline : path.toSubpathPolygons()) {
        InkStroke stroke;
        stroke.id = QStringLiteral("traced-%1").arg(serial++);
        stroke.width = 1.8;
        stroke.toolType = QStringLiteral("pen");
        stroke.color = {0.1, 0.1, 0.15, 1};
        for (const QPointF& p : outline)
            stroke.samples.push_back({{p.x() + tremor(rng), p.y() + tremor(rng)}, pressure(rng)});
        strokes.push_back(std::move(stroke));
    }
    return strokes;
}

// Puts committed strokes into the canvas's ink store (no CRDT operation).
inline void commitInk(CanvasState& state, const std::vector<InkStroke>& strokes) {
    std::vector<InkMutation> upserts;
    for (const InkStroke& stroke : strokes)
        upserts.push_back(InkMutation::upsert(SharedInkStroke(stroke), std::nullopt));
    state.metalRuntime().applyInkMutations(upserts);
}

inline std::vector<QString> storeOrder(const CanvasState& state) {
    std::vector<QString> ids;
    for (const SharedInkStroke& stroke : state.metalRuntime().inkStore().strokes())
        ids.push_back(stroke.id());
    return ids;
}

// Reads every image as the set lines (first line the title), confidence 0.9.
class FixedTextRecognizer final : public TextRecognizer {
public:
    explicit FixedTextRecognizer(QString text = {}) : text_(std::move(text)) {}
    void setText(QString text) {
        std::lock_guard guard(lock_);
        text_ = std::move(text);
    }
    VisionOCRParse recognize(const QImage& image) override {
        ++calls;
        lastImageSize = image.size();
        std::lock_guard guard(lock_);
        VisionOCRParse parse;
        QStringList lines = text_.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        parse.hadObservations = !lines.isEmpty();
        parse.avgConfidence = parse.hadObservations ? 0.9f : 0;
        if (!lines.isEmpty()) {
            parse.title = lines.takeFirst();
            parse.body = lines.join(QLatin1Char('\n'));
        }
        return parse;
    }
    std::atomic<int> calls{0};
    QSize lastImageSize;

private:
    std::mutex lock_;
    QString text_;
};

} // namespace vorn::testing
