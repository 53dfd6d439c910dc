#include "VornCore/Markdown/AnnotationRangeMapper.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {
const QString U = "6F9619FF-8B86-D011-B42D-00CF4FC964FF";
const QString W = "0E984725-C51C-4BF4-9960-E1C80E27ABA0";
QString start(const QString& id) {
    return "<!-- annotation:" + id + ":start -->";
}
QString end(const QString& id) {
    return "<!-- annotation:" + id + ":end -->";
}
} // namespace

TEST(AnnotationRangeMapper, EmptyAndPlainText) {
    EXPECT_TRUE(AnnotationRangeMapper::scanMarkers("").segments.isEmpty());
    const auto p = AnnotationRangeMapper::makeProjection("plain");
    EXPECT_EQ(p.visibleWriterText, "plain");
    ASSERT_EQ(p.segments.size(), 1);
    EXPECT_EQ(p.segments[0].rawRange, (TextRange{0, 5}));
    EXPECT_FALSE(p.segments[0].anchorID);
    EXPECT_TRUE(p.annotationRanges.isEmpty());
}

TEST(AnnotationRangeMapper, BlockAnnotationOnItsOwnLines) {
    const QString raw = "Intro\n" + start(U) + "\nNote text\n" + end(U) + "\nOutro";
    const auto s = AnnotationRangeMapper::scanMarkers(raw);
    EXPECT_EQ(s.visibleText, "Intro\nNote text\nOutro");
    ASSERT_EQ(s.segments.size(), 3);
    EXPECT_EQ(s.segments[1].anchorID, QUuid::fromString(U));
    ASSERT_EQ(s.ranges.size(), 1);
    EXPECT_EQ(s.ranges[0].visibleRange, (TextRange{6, 9}));
    EXPECT_EQ(raw.mid(s.ranges[0].rawContentRange.location, s.ranges[0].rawContentRange.length), "Note text");
    EXPECT_EQ(s.ranges[0].rawBlockRange.location, 6);
    EXPECT_EQ(s.ranges[0].rawBlockRange.end(), raw.size() - 6);

    const QString crlf = "Intro\r\n" + start(U) + "\r\nNote text\r\n" + end(U) + "\r\nOutro";
    EXPECT_EQ(AnnotationRangeMapper::scanMarkers(crlf).visibleText, "Intro\r\n\r\nNote text\r\r\nOutro");
}

TEST(AnnotationRangeMapper, MalformedNestedAndUnmatched) {
    EXPECT_EQ(AnnotationRangeMapper::scanMarkers("<!-- annotation:1234:start -->x").visibleText,
              "<!-- annotation:1234:start -->x");
    EXPECT_EQ(AnnotationRangeMapper::scanMarkers("<!-- ANNOTATION:" + U + ":start -->x").ranges.size(), 0);
    const auto nested = AnnotationRangeMapper::scanMarkers(start(U) + "a" + start(W) + "b" + end(W) + end(U));
    ASSERT_EQ(nested.ranges.size(), 2);
    EXPECT_EQ(nested.ranges[0].anchorID, QUuid::fromString(U));
    EXPECT_EQ(nested.visibleText, "ab");
    for (const auto& seg : nested.segments)
        EXPECT_EQ(seg.anchorID, QUuid::fromString(U));
    const auto lone = AnnotationRangeMapper::scanMarkers("a\n" + end(U) + "b");
    EXPECT_EQ(lone.visibleText, "ab");
    EXPECT_TRUE(lone.ranges.isEmpty());
    const auto open = AnnotationRangeMapper::scanMarkers("a" + start(U) + "rest");
    ASSERT_EQ(open.segments.size(), 2);
    EXPECT_EQ(open.segments[1].anchorID, QUuid::fromString(U));
    const auto empty = AnnotationRangeMapper::scanMarkers(start(U) + end(U));
    ASSERT_EQ(empty.ranges.size(), 1);
    EXPECT_EQ(empty.ranges[0].visibleRange.length, 0);
    EXPECT_EQ(
        AnnotationRangeMapper::scanMarkers("<!--  annotation:" + U + ":start\n-->x" + end(U)).ranges.size(),
        1);
}

TEST(DocumentBlocks, KindsPrefixesAndEquality) {
    EXPECT_EQ(BlockKind::heading(0).linePrefix(), "# ");
    EXPECT_EQ(BlockKind::heading(7).linePrefix(), "###### ");
    EXPECT_NE(BlockKind::taskListItem(true), BlockKind::taskListItem(false));
    EXPECT_EQ(BlockKind::taskListItem(true).linePrefix(), "- [x] ");
    EXPECT_NE(BlockKind::codeBlock(std::nullopt, true), BlockKind::codeBlock(QString(""), true));
    EXPECT_NE(BlockKind::codeBlock("js", true), BlockKind::codeBlock("js", false));
    EXPECT_EQ(BlockKind::codeBlock("js", true), BlockKind::codeBlock("js", true));
    EXPECT_TRUE(BlockKind::paragraph().isPrefixKind());
    EXPECT_FALSE(BlockKind::table().isPrefixKind());
    EXPECT_TRUE(BlockKind::orderedListItem().isListItem());
    EXPECT_EQ((ProjectionSegment{{10, 5}, {0, 5}, std::nullopt}).visibleUpperBound(), 15);
}
