#include "VornCore/Markdown/CaretContext.h"

#include <QFont>
#include <gtest/gtest.h>

using namespace vorn;

namespace {
AttributeDictionary fontAttributes(bool bold, bool italic) {
    QFont f;
    f.setBold(bold);
    f.setItalic(italic);
    return {{PlatformKey::font, f}};
}
FormattingToolbarSnapshot source(const QString& text, TextRange sel, const AttributeDictionary& typing = {}) {
    FormattingStateEngine engine;
    return engine.resolveSnapshot(StyledText(text), typing, sel, EditorMode::source);
}
} // namespace

TEST(CaretContext, WriterModeUsesTypingAttributesAtCaret) {
    FormattingStateEngine engine;
    StyledText text("plain bold");
    text.addAttributes(fontAttributes(true, false), {6, 4});
    AttributeDictionary typing = fontAttributes(false, true);
    typing.insert(PlatformKey::strikethroughStyle, 1);
    EXPECT_EQ(engine.resolveSnapshot(text, typing, {8, 0}, EditorMode::writer),
              (FormattingToolbarSnapshot{false, true, true}));
    EXPECT_EQ(engine.resolveSnapshot(text, {}, {7, 2}, EditorMode::writer),
              (FormattingToolbarSnapshot{true, false, false}));
    EXPECT_EQ(engine.resolveSnapshot(text, {}, {0, 2}, EditorMode::writer), (FormattingToolbarSnapshot{}));
    AttributeDictionary thick{{PlatformKey::strikethroughStyle, 2}};
    EXPECT_FALSE(FormattingStateEngine::fontSnapshot(thick, {}).isStrike);
    EXPECT_EQ(CaretContextResolver().resolveEffectiveAttributes(StyledText(), typing, {3, 0}), typing);
}

TEST(CaretContext, SourceModeReadsMarkers) {
    EXPECT_TRUE(source("a **word** b", {4, 0}).isBold);
    EXPECT_TRUE(source("a **word** b", {8, 0}).isBold);
    EXPECT_FALSE(source("a **word** b", {1, 0}).isBold);
    EXPECT_EQ(source("***both***", {5, 0}), (FormattingToolbarSnapshot{true, true, false}));
    EXPECT_FALSE(source("~~gone~~ x", {0, 2}).isStrike); // only the opening tildes
    EXPECT_TRUE(source("~~gone~~ x", {3, 2}).isStrike);
    EXPECT_TRUE(source("*it*", {2, 0}).isItalic);
    // An empty pair just typed: the typing attributes decide.
    EXPECT_EQ(source("**bold** ****", {11, 0}), (FormattingToolbarSnapshot{}));
    EXPECT_TRUE(source("x ****", {4, 0}, fontAttributes(true, false)).isBold);
    EXPECT_EQ(source("", {0, 0}), (FormattingToolbarSnapshot{}));
    // No mode and no Markdown storage: source rules.
    FormattingStateEngine engine;
    EXPECT_TRUE(engine.resolveSnapshot(StyledText("**b**"), {}, {3, 0}, std::nullopt).isBold);
}
