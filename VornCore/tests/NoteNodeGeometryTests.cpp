#include "DocumentTestSupport.h"

#include "VornCore/Document/NodeFitSignature.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Document/TitleSizeCache.h"

#include <cmath>

namespace vorn {
namespace {

using namespace vorn::testing;
using Handle = CanvasInputResizeHandle;

NoteNode node(NodeAppearance a, const QString& title = "Plan", double fontSize = 14,
              Rect bounds = Rect(0, 0, 100, 60)) {
    NoteNode n = NoteNode::make(uuid(kNodeID), title, bounds);
    n.setAppearance(a);
    n.fontSize = fontSize;
    return n;
}

TEST(NoteNodeGeometryTests, CardMeasurementEstimatesFromCharacters) {
    // 4 characters at 17: c = 9.5, q = 32; natural min(4*9.5+32, 200) = 70; w = max(80, 70) = 80.
    EXPECT_EQ(NoteNode::titleFittingSize("Plan", 17, 80, 200), (Size{80, std::ceil(1.3 * 17 + 32)}));
    // An empty title measures as "Untitled".
    EXPECT_EQ(NoteNode::titleFittingSize("", 17, 0, 500), NoteNode::titleFittingSize("Untitled", 17, 0, 500));
    // A long word is never broken: w grows to hold it.
    Size word = NoteNode::titleFittingSize("Supercalifragilistic", 17, 0, 50);
    EXPECT_EQ(word.width, std::ceil(20 * 9.5 + 32));
    // Wrapping: 40 characters in 100 points: k = floor(68/9.5) = 7, n = 6 lines.
    Size wrapped = NoteNode::titleFittingSize(QStringLiteral("abcd ").repeated(8), 17, 0, 100);
    EXPECT_EQ(wrapped.width, 100);
    EXPECT_EQ(wrapped.height, std::ceil(6 * 1.3 * 17 + 32));
    EXPECT_EQ(NoteNode::recommendedSize("T"), NoteNode::titleFittingSize("T", 17, 120, 320));
}

TEST(NoteNodeGeometryTests, QuickEstimatesAndCircleCreation) {
    EXPECT_EQ(NoteNode::recommendedSize(QString(40, u'a'), 2), (Size{222, 76}));
    EXPECT_EQ(NoteNode::recommendedSize("ab", 1), (Size{120, 54}));
    Rect lock = NoteNode::boundsForOneLineResizeLock("abcdefghij", 17, {0, 0});
    EXPECT_EQ(lock.size, (Size{9.5 * 10 + 32, 32 + 1.3 * 17}));
    EXPECT_EQ(lock.center(), (Point{0, 0}));
    EXPECT_EQ(NoteNode::fontSizeForCircleCreation("Plan", 17, Rect(0, 0, 2, 2)), 10);
    EXPECT_EQ(NoteNode::fontSizeForCircleCreation("Plan", 17, Rect(0, 0, 5000, 10)), 48);
    Rect circle = NoteNode::boundsForCircleCreation("Plan", 17, {50, 50}, Rect(0, 0, 200, 120));
    EXPECT_EQ(circle.size.width, 200);
    EXPECT_EQ(circle.size.height, NoteNode::titleFittingSize("Plan", 17, 200, 200).height);
    EXPECT_EQ(circle.center(), (Point{50, 50}));
}

TEST(NoteNodeGeometryTests, CardDisplaySizeGrowsToFitTitle) {
    NoteNode n = node(NodeAppearance::card, QString(60, u'w'), 17, Rect(0, 0, 100, 50));
    Size fit = NoteNode::titleFittingSize(n.displayTitle(), 17, 100, 100);
    EXPECT_EQ(n.displaySizeFittingTitle(), (Size{std::max(100.0, fit.width), std::max(50.0, fit.height)}));
    NoteNode portal = n;
    portal.kind = CanvasNodeKind::portal;
    Size p = portal.displaySizeFittingTitle();
    EXPECT_EQ(p.width, std::max({140.0, 100.0, fit.width}));
    EXPECT_EQ(p.height, std::max(50.0, fit.height + 1.45 * 17));
    NoteNode big = node(NodeAppearance::card, "a", 17, Rect(0, 0, 300, 200));
    EXPECT_EQ(big.displaySizeFittingTitle(), (Size{300, 200}));
    EXPECT_EQ(big.appearanceVisualBoundsWorld(), big.bounds);
    EXPECT_EQ(big.linkAttachmentBoundsWorld(), big.bounds);
    EXPECT_FALSE(big.linkKeepOutBoundsWorld());
    NoteNode unknown = big;
    unknown.appearanceRawValue = "hologram";
    EXPECT_EQ(unknown.appearanceVisualBoundsWorld(), unknown.bounds);
    EXPECT_FALSE(unknown.linkKeepOutBoundsWorld());
}

TEST(NoteNodeGeometryTests, GlyphSides) {
    NoteNode n = node(NodeAppearance::database, "DB", 14);
    EXPECT_EQ(n.resolvedGlyphSize(), 56);
    n.glyphSize = 10;
    EXPECT_EQ(n.resolvedGlyphSize(), 24);
    n.glyphSize = 300;
    EXPECT_EQ(n.resolvedGlyphSize(), 160);
    EXPECT_EQ(n.shapePaddingWorld(), 7);
}

TEST(NoteNodeGeometryTests, SymbolLayoutStacksGlyphGapAndTitle) {
    NoteNode n = node(NodeAppearance::database, "Orders database", 14, Rect(0, 0, 120, 100));
    n.position = {200, 300};
    Size s = n.appearanceSizeWorld(120);
    double th = n.appearanceTitleHeightWorld(120);
    EXPECT_EQ(s, (Size{120, 56 + 8 + th}));
    EXPECT_EQ(n.appearanceSizeWorld(10).width, 56); // never narrower than the glyph
    Rect frame = n.displayBoundsFittingTitle();
    EXPECT_EQ(frame, Rect::centered({200, 300}, s));
    Rect glyph = n.appearanceVisualBoundsWorld();
    EXPECT_EQ(glyph, Rect(frame.midX() - 28, frame.minY(), 56, 56));
    Rect title = n.appearanceTitleBoundsWorld();
    EXPECT_EQ(title.minY(), frame.minY() + 56 + 8);
    EXPECT_NEAR(title.midX(), frame.midX(), 1e-9);
    EXPECT_LE(title.width(), frame.width());
    EXPECT_EQ(n.selectionBoundsWorld(NodeResizePart::block), frame);
    EXPECT_EQ(n.selectionBoundsWorld(NodeResizePart::icon), glyph);
    EXPECT_EQ(n.selectionBoundsWorld(NodeResizePart::title), title);
    EXPECT_EQ(n.linkAttachmentBoundsWorld(), glyph);
    EXPECT_EQ(n.linkKeepOutBoundsWorld(), title);
    EXPECT_EQ(n.appearanceSymbolPointSizeWorld(), 56);
    EXPECT_EQ(n.fittingTitleBounds().bounds, frame);
    EXPECT_EQ(n.fittingTitleBounds().position, n.position);
}

TEST(NoteNodeGeometryTests, ShapeSizes) {
    NoteNode terminal = node(NodeAppearance::terminal, "Go", 14);
    Rect title = terminal.appearanceTitleBoundsWorld();
    double tw = title.width(), th = title.height();
    double cw = std::max(42.0, tw) + 14, ch = th + 14;
    EXPECT_EQ(terminal.displaySizeFittingTitle(), (Size{cw + ch, ch}));
    NoteNode decision = node(NodeAppearance::decision, "Go", 14);
    EXPECT_EQ(decision.displaySizeFittingTitle(), (Size{cw + 2 * ch, (cw + 2 * ch) / 2}));
    EXPECT_EQ(decision.selectionBoundsWorld(NodeResizePart::icon), decision.displayBoundsFittingTitle());
    EXPECT_FALSE(decision.linkKeepOutBoundsWorld());
    EXPECT_EQ(decision.appearanceVisualBoundsWorld(), decision.displayBoundsFittingTitle());
}

TEST(NoteNodeGeometryTests, AdoptingAppearances) {
    NoteNode n = node(NodeAppearance::card, "Plan", 17);
    n.adoptAppearance(NodeAppearance::database);
    EXPECT_EQ(n.fontSize, 14);
    EXPECT_EQ(n.appearance(), NodeAppearance::database);
    EXPECT_EQ(n.bounds.center(), n.position);
    EXPECT_EQ(n.bounds.size, n.appearanceSizeWorld(n.bounds.width()));
    n.adoptAppearance(NodeAppearance::card);
    EXPECT_EQ(n.fontSize, 17);
    NoteNode custom = node(NodeAppearance::card, "Plan", 20);
    custom.adoptAppearance(NodeAppearance::database);
    EXPECT_EQ(custom.fontSize, 20);
}

TEST(NoteNodeGeometryTests, ProportionalResizeOfCards) {
    NoteNode n = node(NodeAppearance::card, "Plan", 17, Rect(0, 0, 200, 100));
    n.resizeProportionally(Handle::bottomRight, {1000, 1000});
    EXPECT_DOUBLE_EQ(n.fontSize, 96);
    EXPECT_DOUBLE_EQ(n.bounds.minX(), 0);
    EXPECT_DOUBLE_EQ(n.bounds.minY(), 0);
    EXPECT_EQ(n.position, n.bounds.center());

    NoteNode shrink = node(NodeAppearance::card, "Plan", 17, Rect(0, 0, 200, 100));
    shrink.resizeProportionally(Handle::topLeft, {1000, 1000});
    // The font-size limit 8 / 17 binds before width 80 / 200 and height 44 / 100.
    EXPECT_DOUBLE_EQ(shrink.fontSize, 8);
    EXPECT_DOUBLE_EQ(shrink.bounds.height(), 100 * 8.0 / 17);
    NoteNode flat = node(NodeAppearance::card, "Plan", 40, Rect(0, 0, 400, 100));
    flat.resizeProportionally(Handle::bottom, {0, -1000});
    EXPECT_DOUBLE_EQ(flat.bounds.height(), 44); // here the height binds
    EXPECT_DOUBLE_EQ(shrink.bounds.maxX(), 200);
    EXPECT_DOUBLE_EQ(shrink.bounds.maxY(), 100);

    NoteNode edge = node(NodeAppearance::card, "Plan", 17, Rect(0, 0, 200, 100));
    edge.resizeProportionally(Handle::left, {-100, 0}); // pulling the left edge out by half the width
    EXPECT_DOUBLE_EQ(edge.fontSize, 17 * 1.5);
    EXPECT_DOUBLE_EQ(edge.bounds.maxX(), 200);
    EXPECT_DOUBLE_EQ(edge.bounds.midY(), 50);
}

TEST(NoteNodeGeometryTests, ProportionalResizeOfSymbolsRespectsGlyphLimits) {
    NoteNode big = node(NodeAppearance::database, "DB", 14);
    big.glyphSize = 160;
    big.resizeProportionally(Handle::bottomRight, {500, 500});
    EXPECT_EQ(big.glyphSize, 160.0);
    EXPECT_EQ(big.fontSize, 14);

    NoteNode small = node(NodeAppearance::database, "DB", 14);
    small.glyphSize = 20;
    small.resizeProportionally(Handle::bottomRight, {-500, -500});
    EXPECT_EQ(small.glyphSize, 24.0); // S × 1: resolved and kept
    EXPECT_EQ(small.fontSize, 14);

    NoteNode grow = node(NodeAppearance::database, "DB", 14);
    grow.resizeProportionally(Handle::right, {1e6, 0});
    EXPECT_DOUBLE_EQ(*grow.glyphSize, 160);
    EXPECT_DOUBLE_EQ(grow.fontSize, 14 * 160.0 / 56);
    EXPECT_DOUBLE_EQ(grow.titleGap, 8 * 160.0 / 56);
}

TEST(NoteNodeGeometryTests, ResizeAppearanceByPart) {
    NoteNode n = node(NodeAppearance::database, "Orders", 14, Rect(0, 0, 120, 100));
    n.fitAppearanceBounds();
    n.position = n.bounds.center();
    Rect titleBefore = n.appearanceTitleBoundsWorld();
    NoteNode icon = n;
    icon.resizeAppearance(Handle::topRight, {20, -20}, NodeResizePart::icon);
    EXPECT_GT(*icon.glyphSize, 56);
    EXPECT_EQ(icon.fontSize, 14);
    EXPECT_NEAR(icon.appearanceTitleBoundsWorld().minY(), titleBefore.minY(), 1e-9); // grows upwards

    NoteNode title = n;
    title.resizeAppearance(Handle::bottomRight, {1000, 1000}, NodeResizePart::title);
    EXPECT_EQ(title.fontSize, 96);
    EXPECT_EQ(title.glyphSize, 56.0);

    NoteNode block = n;
    block.resizeAppearance(Handle::bottomLeft, {-1000, 1000}, NodeResizePart::block);
    EXPECT_DOUBLE_EQ(*block.glyphSize, 160);
    EXPECT_DOUBLE_EQ(block.bounds.maxX(), n.displayBoundsFittingTitle().maxX());

    NoteNode edge = n;
    edge.resizeAppearance(Handle::right, {-1000, 0}, NodeResizePart::title);
    EXPECT_EQ(edge.bounds.width(), 56); // never narrower than the glyph

    NoteNode locked = n;
    locked.isResizeLocked = true;
    NoteNode proportional = n;
    proportional.isResizeLocked = true;
    locked.resizeAppearance(Handle::bottomRight, {30, 30}, NodeResizePart::icon);
    proportional.resizeProportionally(Handle::bottomRight, {30, 30});
    EXPECT_EQ(locked, proportional);
}

TEST(NoteNodeGeometryTests, FitSignature) {
    NoteNode n = node(NodeAppearance::card, "Plan", 17);
    NodeFitSignature a(n);
    n.tags = {"x"};
    EXPECT_EQ(NodeFitSignature(n), a);
    n.fontSize = 18;
    EXPECT_NE(NodeFitSignature(n), a);
}

} // namespace
} // namespace vorn
