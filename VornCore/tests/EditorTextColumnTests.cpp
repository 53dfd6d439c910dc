#include "VornCore/Editor/EditorTextColumn.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

using namespace vorn;

TEST(EditorTextColumn, Arithmetic) {
    const EditorTextColumn window(600, false, 7, true);
    EXPECT_EQ(window.columnWidth, 556);
    EXPECT_EQ(window.proseWidth, 504);
    EXPECT_EQ(window.proseOffset, 0);
    EXPECT_EQ(window.leadingInset, 12);
    EXPECT_EQ(window.trailingInset, 32);
    EXPECT_EQ(window.charactersPerLine(), 72);
    EXPECT_EQ(window.wideBlockWidth(), 556);

    const EditorTextColumn full(1400, true, 8, true);
    EXPECT_EQ(full.columnWidth, 960);
    EXPECT_EQ(full.trailingInset, 242);
    EXPECT_EQ(full.leadingInset, 198);
    EXPECT_EQ(full.proseWidth, 528);
    EXPECT_EQ(full.proseOffset, 216);
    EXPECT_EQ(full.wideBlockWidth(), 528);

    const EditorTextColumn narrow(40, true, 8, true);
    EXPECT_EQ(narrow.columnWidth, 0);
    EXPECT_EQ(narrow.trailingInset, 42);
    EXPECT_EQ(narrow.leadingInset, 0);

    EXPECT_EQ(EditorTextColumn(600, false, 7, false).proseWidth, 556);
    EXPECT_EQ(EditorTextColumn(1400, true, 8, false).proseWidth, 960);
    EXPECT_EQ(EditorTextColumn(600, false, 0, true).charactersPerLine(), 0);
    EXPECT_GT(EditorTextColumn::averageCharacterWidth(QFontDatabase::systemFont(QFontDatabase::GeneralFont)),
              0);
}

namespace {
struct FakeLayout : TextLayoutManager {
    StyledText text;
    int relayouts = 0;
    const StyledText* textStorage() const override { return &text; }
    void textContainerChangedGeometry(ProseMeasureTextContainer&) override { ++relayouts; }
};
} // namespace

TEST(ProseMeasureTextContainer, RelaysOnlyLineChanges) {
    FakeLayout layout;
    ProseMeasureTextContainer container(Size{2000, 1000});
    container.setLayoutManager(&layout);
    EXPECT_TRUE(container.isSimpleRectangularTextContainer());
    container.setColumn(std::nullopt);
    EXPECT_EQ(layout.relayouts, 1); // absent over absent notifies too
    container.setColumn(EditorTextColumn(600, false, 7, true));
    EXPECT_EQ(layout.relayouts, 2);
    EditorTextColumn insetsOnly(600, false, 7, true);
    insetsOnly.leadingInset = 99;
    insetsOnly.characterWidth = 3;
    container.setColumn(insetsOnly);
    EXPECT_EQ(layout.relayouts, 2);
    container.setColumn(EditorTextColumn(800, false, 7, true));
    EXPECT_EQ(layout.relayouts, 3);
    EXPECT_FALSE(container.isSimpleRectangularTextContainer());
}

TEST(ProseMeasureTextContainer, ShapesLineFragments) {
    FakeLayout layout;
    layout.text = StyledText("prose\ncode");
    layout.text.addAttribute(AttributeKey::vornCodeBlock, true, {6, 4});
    ProseMeasureTextContainer container(Size{1444, 1000});
    container.setLayoutManager(&layout);
    container.setColumn(EditorTextColumn(1400, true, 4, true)); // prose 264, offset 348, wide 264
    const Rect proposed(0, 10, 960, 20);
    EXPECT_EQ(container.lineFragmentRect(proposed, 0), Rect(348, 10, 264, 20));
    container.setColumn(EditorTextColumn(600, false, 4, true)); // prose 288, column 556
    EXPECT_EQ(container.lineFragmentRect(Rect(0, 0, 556, 20), 7), Rect(0, 0, 556, 20));
    EXPECT_EQ(container.lineFragmentRect(Rect(0, 0, 556, 20), 2), Rect(0, 0, 288, 20));
    EXPECT_EQ(container.lineFragmentRect(Rect(0, 0, 556, 20), 10), Rect(0, 0, 556, 20)); // end of text
}
