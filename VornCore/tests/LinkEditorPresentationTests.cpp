#include "VornCore/Canvas/Presentation/LinkEditorPresentation.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

NoteNode titled(const QString& title, double x) {
    return NoteNode::make(QUuid::createUuid(), title, Rect(x, 0, 100, 50));
}

} // namespace

TEST(LinkEditorPresentationTests, OrdersEndsAsOnCanvas) {
    const NoteNode source = titled("Source", 110); // centre 10 right of the target's
    const NoteNode target = titled("Target", 100);
    const Link link = Link::nodeToNode(QUuid::createUuid(), source.id, target.id);
    auto p = LinkEditorPresentation::presentation(link, source, &target);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (LinkEditorPresentation{"Source", "Target", true}));
    EXPECT_EQ(p->leftEndpointTitle(), "Source");
    EXPECT_EQ(p->rightEndpointTitle(), "Target");

    const NoteNode farRight = titled("Far", 120); // 20 to the right: no longer left
    p = LinkEditorPresentation::presentation(link, farRight, &target);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->sourceIsLeft);
    EXPECT_EQ(p->leftEndpointTitle(), "Target");
    EXPECT_EQ(p->rightEndpointTitle(), "Far");

    EXPECT_TRUE(LinkEditorPresentation::canvasSourceIsLeft(titled("a", 0), titled("b", 300)));
    EXPECT_TRUE(LinkEditorPresentation::canvasSourceIsLeft(titled("a", 119.9), titled("b", 100)));
}

TEST(LinkEditorPresentationTests, OnlyNodeToNodeLinksWithTarget) {
    const NoteNode source = titled("S", 0);
    const NoteNode target = titled("T", 500);
    const Link link = Link::nodeToNode(QUuid::createUuid(), source.id, target.id);
    EXPECT_EQ(LinkEditorPresentation::presentation(link, source, nullptr), std::nullopt);
    for (LinkType type : {LinkType::dangling, LinkType::annotation}) {
        Link other = link;
        other.type = type;
        EXPECT_EQ(LinkEditorPresentation::presentation(other, source, &target), std::nullopt);
    }
}
