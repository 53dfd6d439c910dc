#include "DocumentTestSupport.h"

#include "VornCore/Document/NoteNode.h"

namespace vorn {
namespace {

using nlohmann::json;
using namespace vorn::testing;

json minimalNode() {
    return {{"id", kNodeID},
            {"bounds", {{10, 20}, {100, 50}}},
            {"position", {60, 45}},
            {"createdAt", kDate},
            {"modifiedAt", kDate}};
}

NoteNode decodedNode(const json& j) {
    auto n = decodeJSON<NoteNode>(j);
    EXPECT_TRUE(n.has_value()) << (n ? "" : n.error().message()) << " for " << j.dump();
    return n ? *n : NoteNode{};
}

TEST(NodeAppearanceTests, CasesNamesAndFamilies) {
    auto all = allCases<NodeAppearance>();
    ASSERT_EQ(all.size(), 21u);
    EXPECT_EQ(all.front(), NodeAppearance::card);
    EXPECT_EQ(all.back(), NodeAppearance::terminal);
    EXPECT_FALSE(fromRawValue<NodeAppearance>("Card"));
    EXPECT_EQ(fromRawValue<NodeAppearance>("loadBalancer"), NodeAppearance::loadBalancer);
    EXPECT_EQ(displayName(NodeAppearance::mobileApp), QStringLiteral("Mobile App"));
    EXPECT_EQ(displayName(NodeAppearance::loadBalancer), QStringLiteral("Load Balancer"));
    EXPECT_EQ(displayName(NodeAppearance::api), QStringLiteral("Api"));
    EXPECT_EQ(displayName(NodeAppearance::ux), QStringLiteral("Ux"));
    EXPECT_EQ(displayName(NodeAppearance::card), QStringLiteral("Card"));
    for (NodeAppearance a : all) {
        NodeAppearanceFamily expected = a == NodeAppearance::card ? NodeAppearanceFamily::card
                                        : (a == NodeAppearance::decision || a == NodeAppearance::terminal)
                                            ? NodeAppearanceFamily::shape
                                            : NodeAppearanceFamily::symbol;
        EXPECT_EQ(family(a), expected) << rawValue(a);
        EXPECT_EQ(symbolName(a).has_value(), expected == NodeAppearanceFamily::symbol) << rawValue(a);
        EXPECT_EQ(defaultFontSize(a), a == NodeAppearance::card ? 17 : 14);
    }
    EXPECT_EQ(symbolName(NodeAppearance::database), QStringLiteral("cylinder"));
}

TEST(NoteNodeTests, MinimalObjectDecodesWithDefaults) {
    NoteNode n = decodedNode(minimalNode());
    EXPECT_EQ(n.kind, CanvasNodeKind::note);
    EXPECT_EQ(n.appearanceRawValue, QStringLiteral("card"));
    EXPECT_EQ(n.title, QStringLiteral("Untitled"));
    EXPECT_EQ(n.fontSize, 17);
    EXPECT_EQ(n.titleGap, 8);
    EXPECT_TRUE(n.tags.isEmpty());
    EXPECT_TRUE(n.links.isEmpty());
    EXPECT_EQ(n.bounds, Rect(10, 20, 100, 50));
    EXPECT_EQ(n.position, (Point{60, 45}));
    EXPECT_EQ(n.createdAt, Date::fromUnixMilliseconds(1741944413589));
}

TEST(NoteNodeTests, BackedNoteTakesTitleFromRefAndWritesNeitherTitleNorText) {
    json j = minimalNode();
    j["ref"] = "Notes/Plan.md";
    j["markdownContent"] = "text";
    NoteNode n = decodedNode(j);
    EXPECT_EQ(n.title, QStringLiteral("Plan"));
    EXPECT_EQ(n.displayTitle(), QStringLiteral("Plan"));
    json out = encodeJSON(n);
    EXPECT_FALSE(out.contains("title"));
    EXPECT_FALSE(out.contains("markdownContent"));
    EXPECT_EQ(out["ref"], "Notes/Plan.md");
}

TEST(NoteNodeTests, ContentAndMarkdownContent) {
    json j = minimalNode();
    j["content"] = "old";
    j["markdownContent"] = "new";
    EXPECT_EQ(decodedNode(j).markdownContent, QStringLiteral("new"));
    j.erase("markdownContent");
    NoteNode n = decodedNode(j);
    EXPECT_EQ(n.markdownContent, QStringLiteral("old"));
    json out = encodeJSON(n);
    EXPECT_EQ(out["markdownContent"], "old");
    EXPECT_FALSE(out.contains("content"));
}

TEST(NoteNodeTests, AppearanceTextReadsAsStoredOrFails) {
    // Known raw values, texts that only look like one, and values of the wrong kind.
    struct Row {
        json stored;
        std::optional<QString> text; // absent: the read fails
        const char* message = "";
    };
    const Row rows[] = {
        {"card", QStringLiteral("card")},
        {"database", QStringLiteral("database")},
        {"terminal", QStringLiteral("terminal")},
        {"Card", QStringLiteral("Card")},
        {"card ", QStringLiteral("card ")},
        {"", QString()},
        {nullptr, QStringLiteral("card")},
        {5, std::nullopt, "Expected to decode String but found a number instead. (at appearance)"},
        {json::array({"card"}), std::nullopt,
         "Expected to decode String but found an array instead. (at appearance)"},
    };
    for (const Row& row : rows) {
        json j = minimalNode();
        j["appearance"] = row.stored;
        auto n = decodeJSON<NoteNode>(j);
        ASSERT_EQ(n.has_value(), row.text.has_value()) << row.stored.dump();
        if (n) {
            EXPECT_EQ(n->appearanceRawValue, *row.text) << row.stored.dump();
        } else {
            EXPECT_EQ(n.error().message(), row.message) << row.stored.dump();
        }
    }
}

TEST(NoteNodeTests, UnknownAppearanceIsKeptAndReadsAsCard) {
    json j = minimalNode();
    j["appearance"] = "hologram";
    NoteNode n = decodedNode(j);
    EXPECT_EQ(n.appearance(), NodeAppearance::card);
    EXPECT_EQ(encodeJSON(n)["appearance"], "hologram");
}

TEST(NoteNodeTests, PortalInvariants) {
    json j = minimalNode();
    j["kind"] = "portal";
    EXPECT_EQ(decodedNode(j).kind, CanvasNodeKind::note);

    j = minimalNode();
    j["kind"] = "note";
    j["subcanvasRef"] = "Canvases/Sub.json";
    j["ref"] = "a.md";
    j["noteId"] = kOtherID;
    j["contentFingerprint"] = "abc";
    j["markdownContent"] = "text";
    j["tags"] = {"t"};
    j["links"] = {"l"};
    j["isBrokenRef"] = true;
    j["title"] = "Door";
    NoteNode p = decodedNode(j);
    EXPECT_EQ(p.kind, CanvasNodeKind::portal);
    EXPECT_FALSE(p.ref);
    EXPECT_FALSE(p.noteId);
    EXPECT_FALSE(p.contentFingerprint);
    EXPECT_TRUE(p.markdownContent.isEmpty());
    EXPECT_TRUE(p.tags.isEmpty());
    EXPECT_TRUE(p.links.isEmpty());
    EXPECT_FALSE(p.isBrokenRef);
    EXPECT_EQ(p.title, QStringLiteral("Door"));

    p.tags = {"sneaked"};
    json out = encodeJSON(p);
    EXPECT_EQ(out["tags"], json::array());
    EXPECT_EQ(out["subcanvasRef"], "Canvases/Sub.json");
    EXPECT_EQ(out["title"], "Door");
    EXPECT_FALSE(out.contains("markdownContent"));

    NoteNode made = NoteNode::portal("x:y", QStringLiteral("Canvases/A.json"), Rect(0, 0, 10, 10));
    EXPECT_EQ(made.kind, CanvasNodeKind::portal);
    EXPECT_EQ(made.title, QStringLiteral("x-y"));
    EXPECT_EQ(NoteNode::portal("p", std::nullopt, Rect(0, 0, 1, 1)).kind, CanvasNodeKind::note);
}

TEST(NoteNodeTests, OptionalKeysWrittenOnlyWhenNeeded) {
    NoteNode n = decodedNode(minimalNode());
    json out = encodeJSON(n);
    EXPECT_FALSE(out.contains("fontSize"));
    EXPECT_FALSE(out.contains("isResizeLocked"));
    EXPECT_FALSE(out.contains("glyphSize"));
    EXPECT_EQ(out["isBrokenRef"], false);
    EXPECT_EQ(out["titleGap"], 8);
    EXPECT_EQ(out["kind"], "note");
    EXPECT_EQ(out["bounds"], json::parse("[[10,20],[100,50]]"));
    EXPECT_EQ(out["createdAt"], kDate);
    n.fontSize = 17.5;
    n.isResizeLocked = true;
    n.glyphSize = 40;
    n.noteId = uuid(kOtherID);
    out = encodeJSON(n);
    EXPECT_EQ(out["fontSize"], 17.5);
    EXPECT_EQ(out["isResizeLocked"], true);
    EXPECT_EQ(out["glyphSize"], 40);
    EXPECT_EQ(out["noteId"], kOtherID);
    EXPECT_EQ(decodedNode(out), n);
}

TEST(NoteNodeTests, TitleRules) {
    struct Row {
        const char* given;
        const char* title;
    } rows[] = {{"a/b:c", "a-b-c"},           {"   ", "untitled"}, {"", "Untitled"},
                {"\tPlan *1*\t", "Plan -1-"}, {"a\nb", "a\nb"},    {"<|>", "---"}};
    for (const auto& r : rows)
        EXPECT_EQ(NoteNode::make(uuid(kNodeID), QString::fromUtf8(r.given), Rect(0, 0, 10, 10)).title,
                  QString::fromUtf8(r.title))
            << r.given;
    NoteNode n = NoteNode::make(uuid(kNodeID), "T", Rect(0, 0, 10, 20));
    EXPECT_EQ(n.position, (Point{5, 10}));
    EXPECT_EQ(n.createdAt, n.modifiedAt);
    NoteNode r = NoteNode::fromRef("Folder/My: Note.md", Rect(0, 0, 10, 10));
    EXPECT_EQ(r.title, QStringLiteral("My- Note"));
    EXPECT_EQ(r.ref, QStringLiteral("Folder/My: Note.md"));
    json j = minimalNode();
    j["title"] = "  a/b  ";
    EXPECT_EQ(decodedNode(j).title, QStringLiteral("  a/b  ")); // decoding keeps the stored title
}

TEST(NoteNodeTests, FrontMatterTags) {
    NoteNode n;
    n.tags = {"keep"};
    n.markdownContent = "---\ntags: [\"x\", 'y', , z ]\n---\nbody";
    n.parseYAMLFrontmatter();
    EXPECT_EQ(n.tags, (QStringList{"x", "y", "z"}));
    n.tags = {"keep"};
    n.markdownContent = "---\ntags: x, y\n---\n";
    n.parseYAMLFrontmatter();
    EXPECT_EQ(n.tags, QStringList{"keep"});
    n.markdownContent = "no front matter";
    n.parseYAMLFrontmatter();
    EXPECT_TRUE(n.tags.isEmpty());
    n.tags = {"keep"};
    n.markdownContent = "---\ntags: [a]\nnot closed";
    n.parseYAMLFrontmatter();
    EXPECT_TRUE(n.tags.isEmpty());

    n.tags = {"a", "b c"};
    EXPECT_EQ(n.generateYAMLFrontmatter(), QStringLiteral("---\ntags: [\"a\", \"b c\"]\n---\n"));
    n.tags.clear();
    EXPECT_EQ(n.generateYAMLFrontmatter(), QString());

    n.markdownContent = "---\nvorn-id: x\n---\nBody\n\nmore";
    EXPECT_EQ(n.markdownBody(), QStringLiteral("Body\n\nmore"));
    n.markdownContent = "---\nx\n---";
    EXPECT_EQ(n.markdownBody(), QString());
    n.markdownContent = "plain";
    EXPECT_EQ(n.markdownBody(), QStringLiteral("plain"));
}

TEST(NoteNodeTests, KeepingNoteContent) {
    NoteNode incoming = decodedNode(minimalNode());
    incoming.ref = QString::fromLatin1(kOtherID); // placeholder: a note whose path is not known yet
    incoming.markdownContent = "remote";
    NoteNode local = incoming;
    local.ref = "Notes/Plan.md";
    local.noteId.reset();
    local.markdownContent = "local";
    local.isAwaitingSync = true;
    NoteNode kept = incoming.keepingNoteContent(local);
    EXPECT_EQ(kept.ref, QStringLiteral("Notes/Plan.md"));
    EXPECT_EQ(kept.markdownContent, QStringLiteral("local"));
    EXPECT_TRUE(kept.isAwaitingSync);

    incoming.ref = "Notes/Other.md";
    kept = incoming.keepingNoteContent(local);
    EXPECT_EQ(kept.ref, QStringLiteral("Notes/Other.md"));
    EXPECT_EQ(kept.markdownContent, QStringLiteral("local"));

    incoming.ref.reset();
    EXPECT_EQ(incoming.keepingNoteContent(local), incoming);
}

TEST(NoteNodeTests, RecordOperationsAndEquality) {
    NoteNode n = NoteNode::make(uuid(kNodeID), "T", Rect(0, 0, 10, 20));
    n.addLink("a");
    n.addLink("b");
    n.addLink("a");
    EXPECT_EQ(n.links, (QStringList{"a", "b"}));
    n.links = {"a", "b", "a", "c"};
    n.removeLink("a");
    EXPECT_EQ(n.links, (QStringList{"b", "c"}));
    n.links = {"a", "b", "c", "d"};
    n.removeLinks({"a", "c"});
    EXPECT_EQ(n.links, (QStringList{"b", "d"}));
    NoteNode moved = n.updateBounds({5, -5});
    EXPECT_EQ(n.bounds, Rect(5, -5, 10, 20));
    EXPECT_EQ(n.position, (Point{10, 5}));
    EXPECT_EQ(moved, n);
    EXPECT_EQ(n.withBounds(Rect(0, 0, 4, 4)).position, (Point{2, 2}));
    EXPECT_EQ(n.getScaledWidth(2), 20);
    EXPECT_EQ(n.getScaledHeight(0.5), 10);
    NoteNode other = n;
    other.isAwaitingSync = true;
    EXPECT_NE(other, n);
    n.setAppearance(NodeAppearance::database);
    EXPECT_EQ(n.appearanceRawValue, QStringLiteral("database"));
}

TEST(NoteNodeTests, DecodingFailures) {
    for (const char* required : {"id", "bounds", "position", "createdAt", "modifiedAt"}) {
        json j = minimalNode();
        j.erase(required);
        auto n = decodeJSON<NoteNode>(j);
        ASSERT_FALSE(n) << required;
        EXPECT_EQ(n.error().kind, JSONError::Kind::keyNotFound);
    }
    struct Row {
        const char* key;
        json value;
    } rows[] = {{"kind", "folder"},     {"noteId", "nope"},
                {"tags", {1}},          {"tags", "a"},
                {"isBrokenRef", "yes"}, {"fontSize", "17"},
                {"bounds", {{1, 2}}},   {"position", {1}},
                {"createdAt", 12.5},    {"title", json::object()},
                {"glyphSize", true},    {"bounds", {{1, "2"}, {3, 4}}}};
    for (const auto& r : rows) {
        json j = minimalNode();
        j[r.key] = r.value;
        EXPECT_FALSE(decodeJSON<NoteNode>(j)) << j.dump();
    }
    json legacy = minimalNode();
    legacy["createdAt"] = 763637213.589;
    legacy["modifiedAt"] = 0;
    auto viaFallback = JSONCodingService().decodeWithFallback<NoteNode>(legacy.dump());
    ASSERT_TRUE(viaFallback) << viaFallback.error();
    EXPECT_EQ(viaFallback->modifiedAt, Date{0});
}

} // namespace
} // namespace vorn
