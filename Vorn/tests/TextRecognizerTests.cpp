#include "Vorn/Canvas/Ink/TextRecognizer.h"
#include "VornCore/Canvas/Ink/OCRAIPolicy.h"

#include <QFont>
#include <QPainterPath>
#include <gtest/gtest.h>

#include <random>

namespace {

using namespace vorn;

// Handwriting-like ink: the outlines of a font's glyphs traced as pen
// strokes, with a slight tremor and varying pressure, in world points.
InkStrokeList traceText(const QString& text, Point origin, double size, std::uint32_t seed) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(int(size));
    QPainterPath path;
    path.addText(origin.x, origin.y, font, text);
    std::mt19937 rng(seed);
    std::normal_distribution<double> tremor(0, 0.08);
    std::uniform_real_distribution<float> pressure(0.45f, 0.8f);
    InkStrokeList strokes;
    int serial = 0;
    for (const QPolygonF& outline : path.toSubpathPolygons()) {
        InkStroke stroke;
        stroke.id = QStringLiteral("glyph-%1").arg(serial++);
        stroke.width = 1.8;
        stroke.toolType = QStringLiteral("pen");
        stroke.color = {0.1, 0.1, 0.15, 1};
        for (const QPointF& p : outline)
            stroke.samples.push_back({{p.x() + tremor(rng), p.y() + tremor(rng)}, pressure(rng)});
        strokes.emplace_back(std::move(stroke));
    }
    return strokes;
}

Rect boundsOf(const InkStrokeList& strokes) {
    Rect r = Rect::null();
    for (const auto& s : strokes)
        r = r.united(s.sampleBounds());
    return r;
}

TEST(TextRecognizerTests, RenderInkImageDrawsTheStrokesAtTheScale) {
    InkStroke bar{"bar", {{{10, 10}, 1}, {{30, 10}, 1}}, {1, 0, 0, 1}, 4, "pen", 0};
    const InkStrokeList strokes{SharedInkStroke(bar)};
    const QImage image = renderInkImage(strokes, Rect(0, 0, 40, 20), 3);
    ASSERT_EQ(image.size(), QSize(120, 60));
    EXPECT_EQ(QColor(image.pixel(60, 30)), QColor(Qt::red));
    EXPECT_EQ(qAlpha(image.pixel(60, 50)), 0);
    EXPECT_EQ(qAlpha(image.pixel(5, 30)), 0); // square ends: nothing before the first sample
    EXPECT_TRUE(renderInkImage(strokes, Rect(0, 0, 0, 20), 3).isNull());
    EXPECT_TRUE(renderInkImage(strokes, Rect(0, 0, std::nan(""), 20), 3).isNull());

    const auto onWhite = renderOnAdaptiveBackground(renderInkImage(strokes, Rect(0, 0, 40, 20), 1));
    ASSERT_TRUE(onWhite);
    EXPECT_EQ(QColor(onWhite->pixel(1, 1)), QColor(Qt::white));
    InkStroke light = bar;
    light.color = {1, 1, 0.9, 1};
    const auto onBlack =
        renderOnAdaptiveBackground(renderInkImage({SharedInkStroke(light)}, Rect(0, 0, 40, 20), 1));
    EXPECT_EQ(QColor(onBlack->pixel(1, 1)), QColor(Qt::black));
    EXPECT_FALSE(renderOnAdaptiveBackground(QImage()));
}

TEST(TextRecognizerTests, TesseractReadsInkWrittenAsStrokes) {
    TesseractTextRecognizer recognizer;
    ASSERT_TRUE(recognizer.isAvailable()) << "tesseract-ocr-eng is missing";
    struct Case {
        QString title;
        QString body;
    } cases[] = {{"Meeting notes", ""}, {"Groceries", "milk and bread"}};
    std::uint32_t seed = 7;
    for (const auto& c : cases) {
        InkStrokeList strokes = traceText(c.title, {0, 0}, 24, seed++);
        if (!c.body.isEmpty()) {
            const InkStrokeList second = traceText(c.body, {0, 40}, 24, seed++);
            strokes.insert(strokes.end(), second.begin(), second.end());
        }
        const VisionOCRParse parse = recognizeInk(strokes, boundsOf(strokes), recognizer);
        EXPECT_TRUE(parse.hadObservations);
        EXPECT_EQ(parse.title, c.title);
        EXPECT_EQ(parse.body, c.body);
        EXPECT_EQ(parse.candidates.size(), c.body.isEmpty() ? 1u : 2u);
        // Clear rendered writing is read with confidence: refined, not re-read.
        EXPECT_GE(parse.avgConfidence, OCRAIPolicy::multimodalConfidenceFloor) << c.title.toStdString();
        EXPECT_LE(parse.avgConfidence, 1.0f);
        std::printf("confidence of \"%s\": %.2f\n", qPrintable(c.title), double(parse.avgConfidence));
    }
}

TEST(TextRecognizerTests, ScribblesAndEmptyInkReadAsNothingOrDoubtful) {
    TesseractTextRecognizer recognizer;
    EXPECT_EQ(recognizeInk({}, Rect(0, 0, 10, 10), recognizer), VisionOCRParse{});
    EXPECT_EQ(recognizer.recognize(QImage()), VisionOCRParse{});

    // A zigzag scribble is no text, or text read with low confidence.
    InkStroke zigzag{"z", {}, {0, 0, 0, 1}, 3, "pen", 0};
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> y(0, 30);
    for (int i = 0; i < 40; ++i)
        zigzag.samples.push_back({{i * 4.0, y(rng)}, 0.6f});
    const InkStrokeList scribble{SharedInkStroke(zigzag)};
    const VisionOCRParse parse = recognizeInk(scribble, boundsOf(scribble), recognizer);
    std::printf("confidence of a scribble: %.2f (observations: %d)\n", double(parse.avgConfidence),
                int(parse.hadObservations));
    if (parse.hadObservations) {
        EXPECT_LT(parse.avgConfidence, OCRAIPolicy::multimodalConfidenceFloor);
    }
}

TEST(TextRecognizerTests, JoinedTextLeavesOutEmptyParts) {
    VisionOCRParse both, bodyOnly;
    both.title = "a";
    both.body = "b";
    bodyOnly.body = "b";
    EXPECT_EQ(joinedText(both), "a\nb");
    EXPECT_EQ(joinedText(bodyOnly), "b");
    EXPECT_EQ(joinedText({}), "");
}

} // namespace
