#include "VornCore/Canvas/Presentation/MarkRichText.h"
#include "VornCore/Canvas/Presentation/MarkTextLayout.h"
#include "VornCore/Text/TextAttributeKeys.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

using S = MarkTextStyle;

Mark typedMark(const QString& text, std::optional<double> width = std::nullopt) {
    Mark m = Mark::typedText(text, {10, 20}, width);
    return m;
}

QFont baseFont() {
    return MarkTextLayout::uiFont(1, 17);
}

} // namespace

TEST(MarkRichTextTests, StylesRoundTripThroughAttributes) {
    const std::vector<std::vector<S>> sets{{},
                                           {S::bold},
                                           {S::italic, S::highlight},
                                           {S::strikethrough},
                                           {S::bold, S::code},
                                           {S::bold, S::italic, S::highlight, S::strikethrough, S::code}};
    for (const auto& set : sets) {
        const auto attrs =
            MarkRichText::attributes(set, baseFont(), Qt::black, Qt::yellow, WritingTextAlignment::left);
        EXPECT_EQ(MarkRichText::styles(attrs), set);
        EXPECT_TRUE(attrs.contains(TextAttributeKeys::font));
        EXPECT_TRUE(attrs.contains(TextAttributeKeys::foregroundColor));
    }
    // Any background colour, clear included, is a highlight.
    EXPECT_EQ(MarkRichText::styles({{TextAttributeKeys::backgroundColor, QColor(Qt::transparent)}}),
              std::vector<S>{S::highlight});
    EXPECT_EQ(MarkRichText::styles({{TextAttributeKeys::strikethroughStyle, 0}}), std::vector<S>{});
    EXPECT_EQ(MarkRichText::nativeAlignment(WritingTextAlignment::center), Qt::AlignHCenter);
    EXPECT_EQ(MarkRichText::nativeAlignment(WritingTextAlignment::right), Qt::AlignRight);
    EXPECT_EQ(MarkRichText::nativeAlignment(WritingTextAlignment::justified), Qt::AlignJustify);
}

TEST(MarkRichTextTests, RunsFromStyledText) {
    StyledText plain("plain", MarkRichText::attributes({}, baseFont(), Qt::black, Qt::yellow, {}));
    EXPECT_EQ(MarkRichText::runs(plain), std::nullopt);

    Mark m = typedMark("ab cd ef");
    m.textRuns = std::vector<MarkTextRun>{
        {0, 2, {S::bold}}, {2, 3, {S::bold}}, {6, 5, {S::code}}, {-1, 2, {S::italic}}};
    const StyledText text = MarkRichText::attributedText(m, baseFont(), Qt::black, Qt::yellow);
    EXPECT_EQ(text.string(), "ab cd ef");
    // Touching bold runs merge; the out-of-range runs are skipped.
    EXPECT_EQ(MarkRichText::runs(text), (std::optional<std::vector<MarkTextRun>>{{{0, 5, {S::bold}}}}));

    Mark none = typedMark("x");
    none.text.reset();
    EXPECT_TRUE(MarkRichText::attributedText(none, baseFont(), Qt::black, Qt::yellow).isEmpty());
}

TEST(MarkTextLayoutTests, BoundsAndCache) {
    MarkTextLayout::resetMeasurements();
    EXPECT_EQ(MarkTextLayout::worldBounds(Mark::strokes(QUuid::createUuid())), std::nullopt);
    Mark unplaced = typedMark("x");
    unplaced.position.reset();
    EXPECT_EQ(MarkTextLayout::worldBounds(unplaced), std::nullopt);

    const auto empty = MarkTextLayout::worldBounds(typedMark(""));
    ASSERT_TRUE(empty.has_value());
    EXPECT_GE(empty->size.width, 24);
    EXPECT_GE(empty->size.height, 17 * 1.35);
    EXPECT_EQ(empty->origin, (Point{10, 20}));

    const auto shortText = MarkTextLayout::worldBounds(typedMark("Hello"));
    ASSERT_TRUE(shortText.has_value());
    EXPECT_LT(shortText->size.width, 420);
    EXPECT_EQ(shortText->size.width, std::ceil(shortText->size.width));

    const auto longText = MarkTextLayout::worldBounds(typedMark(QString("word ").repeated(200)));
    ASSERT_TRUE(longText.has_value());
    EXPECT_EQ(longText->size.width, 420);
    EXPECT_GT(longText->size.height, 3 * 17);

    const auto twoLines = MarkTextLayout::worldBounds(typedMark("Hi\nthere"));
    ASSERT_TRUE(twoLines.has_value());
    EXPECT_LT(twoLines->size.width, 200);
    EXPECT_GT(twoLines->size.height, shortText->size.height);
    EXPECT_EQ(MarkTextLayout::worldBounds(typedMark("Hello", 10.0))->size.width, 24);
    EXPECT_EQ(MarkTextLayout::wrapWidthWorld(typedMark("Hello", 10.0)), 24);
    EXPECT_EQ(MarkTextLayout::worldBounds(typedMark("Hi", 300.0))->size.width, 300);

    MarkTextLayout::resetMeasurements();
    Mark m = typedMark("cached");
    (void)MarkTextLayout::worldBounds(m);
    m.position = Point{500, 500};
    const auto moved = MarkTextLayout::worldBounds(m);
    EXPECT_EQ(MarkTextLayout::measurementCount(), 1);
    EXPECT_EQ(moved->origin, (Point{500, 500}));
    MarkTextLayout::resetMeasurements();
    (void)MarkTextLayout::worldBounds(m);
    EXPECT_EQ(MarkTextLayout::measurementCount(), 1);
}

TEST(MarkTextLayoutTests, CacheEmptiesAtItsBound) {
    MarkTextLayout::resetMeasurements();
    Mark m = typedMark("", 100.0);
    for (std::size_t i = 0; i < MarkTextLayout::cacheLimit; ++i) {
        m.width = 100.0 + static_cast<double>(i);
        (void)MarkTextLayout::worldBounds(m);
    }
    EXPECT_EQ(MarkTextLayout::cachedEntryCount(), MarkTextLayout::cacheLimit);
    m.width = 1.0e6;
    (void)MarkTextLayout::worldBounds(m);
    EXPECT_EQ(MarkTextLayout::cachedEntryCount(), 1u);
    MarkTextLayout::resetMeasurements();
}
