// The hover preview: card width and placement against the bounds, the
// excerpt rules, the chips' texts, and the card rendered light and dark at
// device pixel ratio 2.

#include "Vorn/Canvas/Layers/NodeHoverPreview.h"

#include "Vorn/Canvas/Layers/NodePreviewPopover.h"
#include "Vorn/Theme/ThemeManager.h"

#include "LayerTestSupport.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

NoteNode hoverNoteNode(const QString& title, const QString& markdown) {
    NoteNode node;
    node.id = QUuid::createUuid();
    node.title = title;
    node.markdownContent = markdown;
    return node;
}

TEST(NodeHoverPreviewTests, TheCardIsAtMost320WideAndStaysInsideTheBounds) {
    EXPECT_EQ(NodeHoverPreview::cardWidth(QRectF(0, 0, 500, 400)), 320);
    EXPECT_EQ(NodeHoverPreview::cardWidth(QRectF(0, 0, 200, 400)), 164);
    EXPECT_EQ(NodeHoverPreview::cardWidth(QRectF(0, 0, 36, 400)), 0);
    const QRectF bounds(0, 0, 800, 600);
    // Room on the right: the left edge 18 right of the pointer, the bottom 10 above it.
    EXPECT_EQ(NodeHoverPreview::cardFrame({200, 400}, {320, 150}, bounds), QRectF(218, 240, 320, 150));
    // 100 points from the right edge: opens to the left, its right edge 18 left of the pointer.
    EXPECT_EQ(NodeHoverPreview::cardFrame({700, 400}, {320, 150}, bounds).right(), 682);
    // Near the top: pushed down to 18 below the top edge, over the pointer.
    EXPECT_EQ(NodeHoverPreview::cardFrame({200, 60}, {320, 150}, bounds).top(), 18);
}

TEST(NodeHoverPreviewTests, TheExcerptDropsBlankLinesAndTheTitleHeadingAndIsCut) {
    NoteNode node = hoverNoteNode("Plan", "---\nid: 1\n---\n# Plan\n\nFirst\tline\n\n  second\n");
    EXPECT_EQ(NodePreviewPopover::excerptText(node), QStringLiteral("First line\n  second"));
    EXPECT_EQ(NodePreviewPopover::excerptText(hoverNoteNode("Plan", "# Plan\n\n\n")), QString());
    const QString longText = QString(2000, QLatin1Char('a'));
    const QString cut = NodePreviewPopover::excerptText(hoverNoteNode("x", longText));
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    EXPECT_EQ(cut.size(), 523);
    NoteNode tagged = hoverNoteNode("x", "");
    tagged.tags = {"a", "b", "c", "d"};
    EXPECT_EQ(NodePreviewPopover::tagChipText(tagged), QStringLiteral("a, b, c"));
}

TEST(NodeHoverPreviewTests, TheCardRenders) {
    ThemeManager theme;
    NodeHoverPreview preview(theme);
    NoteNode node = hoverNoteNode(
        "Quarterly plan", "# Quarterly plan\nShip the **sync** engine and *review* the API.\n- one\n- two");
    node.ref = QStringLiteral("Notes/Projects/Quarterly plan.md");
    node.isBrokenRef = true;
    node.tags = {"work", "q3", "planning", "later"};
    node.links = {"a", "b", "c", "d", "e"};
    preview.show(node, {60, 330}, QRectF(0, 0, 420, 360));
    for (ColorScheme scheme : testing::bothSchemes) {
        theme.setColorScheme(scheme);
        const ThemeProtocol& t = theme.canvasTheme();
        const QImage image = testing::renderLayer({420, 360}, t.canvasBgColor, [&](QPainter& p) {
            preview.paint(p, {420, 360});
        });
        testing::keepForReview(image, QStringLiteral("hover-card-") + testing::schemeName(scheme));
        const std::optional<QRectF> card = preview.cardRect();
        ASSERT_TRUE(card.has_value());
        EXPECT_EQ(card->left(), 78);
        EXPECT_EQ(card->bottom(), 320);
        EXPECT_TRUE(testing::near(testing::pixelAt(image, {card->right() - 4, card->center().y()}),
                                  testing::over(withOpacity(t.nodeBgColor, 0.96), t.canvasBgColor), 6));
        EXPECT_GT(testing::countNear(image, QRectF(card->left() + 14, card->top() + 12, 150, 18),
                                     t.nodeTitleTextColor, 60),
                  20);
    }
    preview.hide();
    EXPECT_FALSE(preview.cardRect().has_value());
}

} // namespace
} // namespace vorn
