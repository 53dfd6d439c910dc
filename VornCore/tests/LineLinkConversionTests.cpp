#include "DocumentTestSupport.h"

#include "VornCore/Document/LineLinkConversion.h"
#include "VornCore/Document/LinkEndpointMove.h"

namespace vorn {
namespace {

using namespace vorn::testing;
using LineLinkConversion::LineEnd;

DiagramPrimitive lineWith(ArrowheadStyle style, bool sourceArrow, bool targetArrow,
                          std::optional<QString> color = std::nullopt,
                          std::optional<QString> title = std::nullopt) {
    return DiagramPrimitive::line(uuid(kThirdID), 0, 0, 100, 50, title, color, LineStyle::dotted, 3, style,
                                  sourceArrow, targetArrow, std::nullopt);
}

NoteNode nodeWith(const char* id) {
    return NoteNode::make(uuid(id), "N", Rect(0, 0, 10, 10));
}

TEST(LineLinkConversionTests, LineBecomesDanglingLink) {
    NoteNode n = nodeWith(kNodeID);
    DiagramPrimitive line = lineWith(ArrowheadStyle::arrow, false, true);
    Link fromEnd = LineLinkConversion::link(line, LineEnd::end, n);
    EXPECT_EQ(fromEnd.id, line.id);
    EXPECT_EQ(fromEnd.sourceNodeID, n.id);
    EXPECT_EQ(fromEnd.type, LinkType::dangling);
    EXPECT_EQ(fromEnd.targetPosition, (Point{0, 0}));
    EXPECT_TRUE(fromEnd.style.sourceArrow);
    EXPECT_FALSE(fromEnd.style.targetArrow);
    EXPECT_EQ(fromEnd.style.lineStyle, LineStyle::dotted);
    EXPECT_EQ(fromEnd.style.lineThickness, 3);
    Link fromStart = LineLinkConversion::link(line, LineEnd::start, n);
    EXPECT_EQ(fromStart.targetPosition, (Point{100, 50}));
    EXPECT_FALSE(fromStart.style.sourceArrow);
    EXPECT_TRUE(fromStart.style.targetArrow);

    EXPECT_EQ(LineLinkConversion::link(lineWith(ArrowheadStyle::none, true, false), LineEnd::start, n)
                  .style.arrowheadStyle,
              ArrowheadStyle::arrow);
    EXPECT_EQ(LineLinkConversion::link(lineWith(ArrowheadStyle::dot, true, false), LineEnd::start, n)
                  .style.arrowheadStyle,
              ArrowheadStyle::dot);
}

TEST(LineLinkConversionTests, LineColourAndTitle) {
    NoteNode n = nodeWith(kNodeID);
    Link blue =
        LineLinkConversion::link(lineWith(ArrowheadStyle::none, false, false, " blue "), LineEnd::start, n);
    EXPECT_EQ(blue.strokeColorRole, LinkStrokeColorRole::fixed);
    EXPECT_EQ(blue.color, QStringLiteral("blue"));
    EXPECT_EQ(blue.style.colorOverride, Link::visualUIColor("blue"));
    for (std::optional<QString> c : {std::optional<QString>(), std::optional<QString>("mauve")}) {
        Link plain =
            LineLinkConversion::link(lineWith(ArrowheadStyle::none, false, false, c), LineEnd::start, n);
        EXPECT_EQ(plain.strokeColorRole, LinkStrokeColorRole::themeDefault);
        EXPECT_FALSE(plain.color);
        EXPECT_FALSE(plain.style.colorOverride);
    }
    EXPECT_FALSE(
        LineLinkConversion::link(lineWith(ArrowheadStyle::none, false, false), LineEnd::start, n).label);
    Link titled = LineLinkConversion::link(
        lineWith(ArrowheadStyle::none, false, false, std::nullopt, " spaced "), LineEnd::start, n);
    EXPECT_EQ(titled.label, QStringLiteral(" spaced "));
}

TEST(LineLinkConversionTests, LinkBecomesLine) {
    Link l = Link::nodeToNode(uuid(kThirdID), uuid(kNodeID), uuid(kOtherID));
    l.label = "depends";
    DiagramPrimitive line = LineLinkConversion::line(l, {10, 20}, {4, 30});
    ASSERT_TRUE(line.savedRelation);
    EXPECT_EQ(*line.savedRelation,
              (SavedLineRelation{uuid(kNodeID), uuid(kOtherID), QStringLiteral("depends")}));
    EXPECT_EQ(line.id, l.id);
    EXPECT_EQ(line.title, QStringLiteral("depends"));
    EXPECT_EQ(line.bounds, Rect(4, 20, 6, 10));
    EXPECT_EQ(line.startPoint, (Point{10, 20}));
    EXPECT_EQ(line.endPoint, (Point{4, 30}));
    EXPECT_FALSE(line.color); // theme ink
    EXPECT_EQ(line.strokeWidth, 1.5);

    l.style.colorOverride = LinkColor{1, 0, 0, 1};
    EXPECT_EQ(LineLinkConversion::line(l, {0, 0}, {0, 0}).color, QStringLiteral("#FF0000"));
    EXPECT_EQ(LineLinkConversion::line(l, {0, 0}, {0, 0}, QStringLiteral("#123456")).color,
              QStringLiteral("#123456"));
    EXPECT_EQ(LineLinkConversion::line(l, {5, 5}, {5, 5}).bounds, Rect(5, 5, 0, 0));

    Link dangling = LinkEndpointMove::headToOpenSpace(l, {1, 1});
    EXPECT_FALSE(LineLinkConversion::line(dangling, {0, 0}, {1, 1}).savedRelation);
}

TEST(LineLinkConversionTests, EndpointMoves) {
    Link l = Link::nodeToNode(uuid(kThirdID), uuid(kNodeID), uuid(kOtherID));
    EXPECT_FALSE(LinkEndpointMove::head(l, nodeWith(kNodeID)));
    l.targetAnchorID = uuid(kThirdID);
    auto same = LinkEndpointMove::head(l, nodeWith(kOtherID));
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->targetAnchorID);
    EXPECT_EQ(same->type, LinkType::interfile);

    EXPECT_FALSE(LinkEndpointMove::tail(l, nodeWith(kOtherID)));
    Link dangling = LinkEndpointMove::headToOpenSpace(l, {7, 8});
    EXPECT_EQ(dangling.type, LinkType::dangling);
    EXPECT_EQ(dangling.style, LinkStyle::defaultFor(LinkType::dangling));
    EXPECT_FALSE(dangling.targetNodeID);
    auto tail = LinkEndpointMove::tail(dangling, nodeWith(kOtherID));
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->sourceNodeID, uuid(kOtherID));
    EXPECT_EQ(tail->targetPosition, (Point{7, 8}));

    dangling.label = "kept";
    Link onMark = LinkEndpointMove::headOntoMark(dangling, uuid(kNodeID));
    EXPECT_EQ(onMark.type, LinkType::annotation);
    EXPECT_EQ(onMark.targetMarkID, uuid(kNodeID));
    EXPECT_FALSE(onMark.targetPosition);
    EXPECT_EQ(onMark.style.lineStyle, LineStyle::dashed);
    Link onExcerpt = LinkEndpointMove::headOntoExcerpt(onMark, uuid(kOtherID));
    EXPECT_EQ(onExcerpt.targetAnchorID, uuid(kOtherID));
    EXPECT_FALSE(onExcerpt.targetMarkID);

    auto backOnNode = LinkEndpointMove::head(dangling, nodeWith(kOtherID));
    ASSERT_TRUE(backOnNode);
    EXPECT_EQ(backOnNode->style, LinkStyle::defaultFor(LinkType::interfile));
    EXPECT_EQ(backOnNode->label, QStringLiteral("kept"));
}

} // namespace
} // namespace vorn
