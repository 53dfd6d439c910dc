#include "VornCore/Canvas/Ink/OCRAIPolicy.h"
#include "VornCore/Canvas/Ink/OCRContext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace vorn;

NoteNode ocrNode(const QString& title, Point position, const QString& markdown = {}) {
    NoteNode n;
    n.id = QUuid::createUuid();
    n.title = title;
    n.position = position;
    n.markdownContent = markdown;
    return n;
}

std::map<QString, NoteNode> titleMap(const std::vector<NoteNode>& nodes) {
    std::map<QString, NoteNode> map;
    for (const auto& n : nodes)
        map.emplace(n.title.toLower(), n);
    return map;
}

OCRContext build(const std::vector<NoteNode>& nodes, const OCRContextHint& hint,
                 const std::vector<Link>& links = {}, const std::vector<Excerpt>& anchors = {},
                 std::vector<QStringList> candidates = {}) {
    return OCRContextService::buildContext(nodes, titleMap(nodes), links, anchors, Rect(-10, -10, 20, 20),
                                           hint, candidates);
}

TEST(OCRContextTests, GenericOnAnEmptyCanvas) {
    const OCRContext context = build({}, OCRContextHint::generic());
    EXPECT_EQ(context, OCRContext{});
    EXPECT_EQ(context.promptSection(), "(No additional canvas context.)");
    EXPECT_EQ(context.encodableDict().dump(), R"({"nearbyNodes":[],"wikilinkedNodes":[]})");
}

TEST(OCRContextTests, NearbyNodesAreWithin200PointsNearestFirstAtMostFive) {
    std::vector<NoteNode> nodes = {ocrNode("edge", {200, 0}), ocrNode("beyond", {200.001, 0}),
                                   ocrNode("tie1", {0, 50}),  ocrNode("tie2", {50, 0}),
                                   ocrNode("near", {0, 1}),   ocrNode("n3", {0, 60}),
                                   ocrNode("n4", {0, 70}),    ocrNode("n5", {0, 199})};
    const OCRContext context = build(nodes, OCRContextHint::nodeCreation());
    std::vector<QString> titles;
    for (const auto& e : context.nearbyNodes)
        titles.push_back(e.title);
    EXPECT_EQ(titles, (std::vector<QString>{"near", "tie1", "tie2", "n3", "n4"}));
    const OCRContext few = build({nodes[0], nodes[1]}, OCRContextHint::generic());
    ASSERT_EQ(few.nearbyNodes.size(), 1u);
    EXPECT_EQ(few.nearbyNodes[0].title, "edge");
    // A node with an empty body and title has an empty snippet here.
    EXPECT_EQ(few.nearbyNodes[0].snippet, "edge");
}

TEST(OCRContextTests, SnippetsCutAtTheLimitInCharactersAndSkipFrontMatter) {
    const NoteNode long1201 = ocrNode("t", {}, QString(1201, QLatin1Char('x')));
    EXPECT_EQ(OCRContextService::nodeSnippet(long1201, 1200),
              QString(1200, QLatin1Char('x')) + QChar(0x2026));
    const NoteNode exact = ocrNode("t", {}, QString(1200, QLatin1Char('x')));
    EXPECT_EQ(OCRContextService::nodeSnippet(exact, 1200).size(), 1200);
    // Characters are grapheme clusters: an emoji with a modifier counts once.
    const NoteNode emoji = ocrNode("t", {}, QStringLiteral("👍🏽👍🏽👍🏽"));
    EXPECT_EQ(OCRContextService::nodeSnippet(emoji, 2), QStringLiteral("👍🏽👍🏽…"));
    const NoteNode fronted = ocrNode("t", {}, "---\nsecret: 1\n---\n  body text \n");
    EXPECT_EQ(OCRContextService::nodeSnippet(fronted, 200), "body text");
    EXPECT_EQ(OCRContextService::nodeSnippet(ocrNode("Title", {}), 200), "Title");
}

TEST(OCRContextTests, AppendToNodeFollowsWikilinks) {
    NoteNode other1 = ocrNode("Alpha", {0, 0}, "alpha body");
    NoteNode file = ocrNode("stored", {0, 0});
    file.ref = QStringLiteral("Notes/Beta File.md");
    std::vector<NoteNode> nodes = {other1, file};
    QString markdown = "---\nlink: [[alpha]]\n---\n[[ ALPHA ]] [[Beta File]] [[Self]] [[missing]]";
    for (int i = 0; i < 7; ++i) {
        nodes.push_back(ocrNode("w" + QString::number(i), {0, 0}));
        markdown += " [[w" + QString::number(i) + "]]";
    }
    NoteNode self = ocrNode("Self", {0, 0}, markdown);
    nodes.push_back(self);
    const OCRContext context = build(nodes, OCRContextHint::appendToNode(self.id));
    ASSERT_TRUE(context.linkedNode);
    EXPECT_EQ(context.linkedNode->title, "Self");
    std::vector<QString> titles;
    for (const auto& e : context.wikilinkedNodes)
        titles.push_back(e.title);
    EXPECT_EQ(titles, (std::vector<QString>{"Alpha", "Beta File", "w0", "w1", "w2"}));
    // The five linked-to nodes and the linked node are kept out of the nearby ones.
    for (const auto& e : context.nearbyNodes)
        EXPECT_TRUE(e.title.startsWith('w') && e.title != "w0" && e.title != "w1" && e.title != "w2")
            << e.title.toStdString();

    NoteNode blank = ocrNode("", {}, "");
    const OCRContext empty = build({blank}, OCRContextHint::appendToNode(blank.id));
    EXPECT_EQ(empty.linkedNode->snippet, "(empty)");
}

TEST(OCRContextTests, LinkLabelAndAnnotationHints) {
    NoteNode source = ocrNode("Source", {0, 0}, "see [[Target]]"), target = ocrNode("Target", {5, 5}, "t");
    const Link link = Link::nodeToNode(QUuid::createUuid(), source.id, target.id);
    const OCRContext both = build({source, target}, OCRContextHint::linkLabel(link.id), {link});
    EXPECT_EQ(both.linkedNode->title, "Source");
    ASSERT_EQ(both.wikilinkedNodes.size(), 1u);
    EXPECT_TRUE(both.nearbyNodes.empty());

    const OCRContext onlyTarget = build({target}, OCRContextHint::linkLabel(link.id), {link});
    EXPECT_EQ(onlyTarget.linkedNode->title, "Target");
    EXPECT_TRUE(onlyTarget.wikilinkedNodes.empty());
    EXPECT_TRUE(onlyTarget.nearbyNodes.empty());

    Excerpt anchor;
    anchor.id = QUuid::createUuid();
    anchor.ocrText = QStringLiteral("old text");
    const OCRContext unlinked = build({source}, OCRContextHint::annotation(anchor.id), {}, {anchor});
    EXPECT_FALSE(unlinked.existingAnnotationText);
    EXPECT_FALSE(unlinked.linkedNode);
    anchor.linkedNodeID = source.id;
    const OCRContext linked = build({source}, OCRContextHint::annotation(anchor.id), {}, {anchor});
    EXPECT_EQ(linked.existingAnnotationText, "old text");
    EXPECT_EQ(linked.linkedNode->title, "Source");
}

TEST(OCRContextTests, DictionaryAndPromptForms) {
    OCRContext context;
    context.linkedNode = OCRContextNodeSnippet{"Main", "line one\nline two"};
    context.nearbyNodes = {{"Near", "a\nb"}};
    context.existingAnnotationText = QString();
    context.visionCandidates = {{"helo", "hello"}, {"wrld"}};
    const auto dict = context.encodableDict();
    EXPECT_EQ(dict["linkedNode"]["snippet"], "line one\nline two");
    EXPECT_EQ(dict["existingAnnotationText"], "");
    EXPECT_EQ(dict["visionCandidates"][0][1], "hello");
    EXPECT_EQ(
        context.promptSection(),
        "Primary linked node — title: \"Main\"\nContent excerpt:\nline one\nline two\n\n"
        "Spatially nearby nodes on the canvas:\n- \"Near\": a b\n\n"
        "Vision OCR alternative readings per line (best-first; the correct word is often not the first):\n"
        "Line 1: \"helo\" | \"hello\"\nLine 2: \"wrld\"");
}

TEST(OCRAIPolicyTests, DecisionTable) {
    const float floor = OCRAIPolicy::multimodalConfidenceFloor;
    struct Case {
        float confidence;
        bool observations, configured, enabled;
        OCRAIMode mode;
    } cases[] = {
        {0.1f, true, false, true, OCRAIMode::visionOnly},
        {0.1f, true, true, false, OCRAIMode::visionOnly},
        {0.99f, false, true, true, OCRAIMode::multimodal},
        {std::nextafter(floor, 0.0f), true, true, true, OCRAIMode::multimodal},
        {floor, true, true, true, OCRAIMode::refine},
        {0.95f, true, true, true, OCRAIMode::refine},
        {std::nanf(""), true, true, true, OCRAIMode::refine},
    };
    for (const auto& c : cases)
        for (const auto& hint :
             {OCRContextHint::linkLabel(QUuid::createUuid()), OCRContextHint::nodeCreation()})
            EXPECT_EQ(OCRAIPolicy::decide(hint, c.confidence, c.observations, c.configured, c.enabled),
                      c.mode)
                << c.confidence;
    EXPECT_EQ(ocrAIModeName(OCRAIMode::multimodal), "multimodal");
}

} // namespace
