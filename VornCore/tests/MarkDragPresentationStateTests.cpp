#include "VornCore/Canvas/Presentation/MarkDragPresentationState.h"
#include "VornCore/Canvas/Presentation/MarkTextLayout.h"
#include "VornCore/Document/Excerpt.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

int countWillChange(MarkDragPresentationState& s, const std::function<void()>& run) {
    int n = 0;
    auto c = QObject::connect(&s, &MarkDragPresentationState::objectWillChange, [&] { ++n; });
    run();
    QObject::disconnect(c);
    return n;
}

Excerpt excerpt(Rect bounds) {
    return Excerpt::make(QUuid::createUuid(), {}, bounds, "x", std::nullopt, std::nullopt,
                         Date::fromUnixMilliseconds(0));
}

} // namespace

TEST(MarkDragPresentationStateTests, TranslatesATextMark) {
    MarkDragPresentationState s;
    Mark mark = Mark::typedText("Hello", {100, 50}, 200);
    s.beginTranslate(mark, Rect(100, 50, 200, 40));
    EXPECT_TRUE(s.isActive());
    EXPECT_EQ(s.translatingID(), mark.id);
    EXPECT_EQ(s.translatingExcerptID(), std::nullopt);
    EXPECT_EQ(countWillChange(s,
                              [&] {
                                  s.applyTranslateWorldDelta({10, 5});
                                  s.applyTranslateWorldDelta({-4, 1});
                              }),
              2);
    EXPECT_EQ(s.worldOffset(), (Point{6, 6}));
    EXPECT_EQ(s.translatingMarkBoundsWorld(), Rect(106, 56, 200, 40));

    // The display copy takes position, width and font size from the captured mark.
    Mark edited = mark;
    edited.text = "Hello there";
    edited.width = 999;
    edited.fontSize = 40;
    const Mark shown = s.markForDisplay(edited);
    EXPECT_EQ(shown.position, (Point{106, 56}));
    EXPECT_EQ(shown.width, 200);
    EXPECT_EQ(shown.fontSize, mark.fontSize);
    EXPECT_EQ(shown.text, "Hello there");
    const Mark other = Mark::typedText("Other", {0, 0});
    EXPECT_EQ(s.markForDisplay(other), other);

    EXPECT_EQ(s.boundsForDisplay(Rect(0, 0, 1, 1), mark.id), Rect(106, 56, 200, 40));
    auto result = s.takeTranslateResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (MarkDragPresentationState::Result{mark.id, {6, 6}, Point{106, 56}}));
    EXPECT_FALSE(s.isActive());
    EXPECT_EQ(s.takeTranslateResult(), std::nullopt);
}

TEST(MarkDragPresentationStateTests, MeasuresWhenNoBoundsAreGiven) {
    MarkDragPresentationState s;
    const Mark mark = Mark::typedText("Measured", {10, 20});
    s.beginTranslate(mark, std::nullopt);
    ASSERT_TRUE(s.isActive());
    EXPECT_EQ(s.translatingMarkBoundsWorld(), MarkTextLayout::worldBounds(mark));

    // An ink mark without bounds starts nothing and leaves the running translation.
    const Mark ink = Mark::strokes(QUuid::createUuid());
    EXPECT_EQ(countWillChange(s, [&] { s.beginTranslate(ink, std::nullopt); }), 0);
    EXPECT_EQ(s.translatingID(), mark.id);

    // With bounds an ink mark translates, but without a position its display and result keep no position.
    s.beginTranslate(ink, Rect(0, 0, 50, 50));
    EXPECT_EQ(s.worldOffset(), (Point{0, 0}));
    s.applyTranslateWorldDelta({3, 3});
    EXPECT_EQ(s.markForDisplay(ink), ink);
    auto result = s.takeTranslateResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->position, std::nullopt);
    EXPECT_EQ(result->offset, (Point{3, 3}));
}

TEST(MarkDragPresentationStateTests, TranslatesAnExcerpt) {
    MarkDragPresentationState s;
    const Mark mark = Mark::typedText("M", {0, 0});
    s.beginTranslate(mark, Rect(0, 0, 10, 10));
    s.applyTranslateWorldDelta({100, 100});
    const Excerpt e = excerpt(Rect(10, 10, 30, 20));
    s.beginTranslate(e); // replaces the mark translation
    EXPECT_EQ(s.worldOffset(), (Point{0, 0}));
    EXPECT_EQ(s.translatingID(), std::nullopt);
    EXPECT_EQ(s.translatingExcerptID(), e.id);
    EXPECT_EQ(s.translatingMarkBoundsWorld(), std::nullopt);
    s.applyTranslateWorldDelta({5, 0});
    EXPECT_EQ(s.excerptForDisplay(e).bounds, Rect(15, 10, 30, 20));
    const Excerpt other = excerpt(Rect(0, 0, 1, 1));
    EXPECT_EQ(s.excerptForDisplay(other), other);
    EXPECT_EQ(s.boundsForDisplay(Rect(500, 500, 1, 1), e.id), Rect(15, 10, 30, 20));
    EXPECT_EQ(s.boundsForDisplay(Rect(500, 500, 1, 1), other.id), Rect(500, 500, 1, 1));
    EXPECT_EQ(s.markForDisplay(mark), mark);
    auto result = s.takeTranslateResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id, e.id);
    EXPECT_EQ(result->position, std::nullopt);
}

TEST(MarkDragPresentationStateTests, IdleCallsAndCancel) {
    MarkDragPresentationState s;
    EXPECT_EQ(countWillChange(s, [&] { s.applyTranslateWorldDelta({1, 1}); }), 0);
    EXPECT_EQ(s.worldOffset(), (Point{0, 0}));
    EXPECT_EQ(countWillChange(s, [&] { s.cancelTranslate(); }), 1);
    s.beginTranslate(excerpt(Rect(0, 0, 1, 1)));
    s.cancelTranslate();
    EXPECT_FALSE(s.isActive());
}
