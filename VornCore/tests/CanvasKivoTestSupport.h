#pragma once

// Shared fixtures of the synced canvas tests: a whole canvas of every kind of
// element (free, file-backed and portal nodes, links, a line primitive, two
// strokes, an excerpt, two marks with membership and an interpretation).

#include "VornCore/Base/UUIDText.h"
#include "VornCore/CRDT/CanvasKivoAdapter.h"
#include "VornCore/tests/DocumentTestSupport.h"

#include <algorithm>
#include <map>
#include <vector>

namespace vorn::testing {

inline const char* kFourthID = "5D6E7F80-1111-4222-8333-944455556666";

inline NoteNode noteNodeFixture(const char* id, const QString& markdown = "Body") {
    NoteNode n = NoteNode::make(uuid(id), "Plan", Rect(10, 20, 200, 100), Point{60, 70});
    n.markdownContent = markdown;
    n.createdAt = Date::fromUnixMilliseconds(1700000000123);
    n.modifiedAt = Date::fromUnixMilliseconds(1700000001456);
    return n;
}

struct CanvasFixture {
    std::vector<NoteNode> nodes;
    std::vector<Link> links;
    std::vector<DiagramPrimitive> primitives;
    std::vector<InkStroke> strokes;
    std::vector<Excerpt> excerpts;
    CanvasMarks marks;
    std::map<QUuid, QString> notePaths;
};

inline CanvasFixture canvasFixture() {
    CanvasFixture f;
    NoteNode free = noteNodeFixture(kNodeID, "# Hello\nworld");
    free.tags = {"a", "b"};
    free.glyphSize = 40;
    free.fontSize = 21;
    NoteNode backed = noteNodeFixture(kOtherID, "");
    backed.noteId = uuid(kFourthID);
    backed.ref = "Notes/Plan.md";
    backed.contentFingerprint = "sha";
    backed.isBrokenRef = true;
    f.notePaths[uuid(kFourthID)] = "Notes/Plan.md";
    NoteNode portal = noteNodeFixture(kThirdID, "");
    portal.subcanvasRef = "Canvases/Sub.json";
    portal.normalizePortalInvariants();
    portal.appearanceRawValue = "circle";
    f.nodes = {free, backed, portal};

    Link relation = Link::nodeToNode(uuid(kNodeID), uuid(kNodeID), uuid(kOtherID), Size{3, -4},
                                     LinkColor{0.2, 0.4, 0.6, 1}, LinkStrokeColorRole::fixed);
    relation.label = "depends on";
    relation.labelOverrideVersion = 3;
    relation.createdAt = Date::fromUnixMilliseconds(1700000000999);
    Link dangling = Link::make(uuid(kOtherID), uuid(kThirdID), std::nullopt, Point{5, 6}, std::nullopt,
                               std::nullopt, LinkType::dangling);
    dangling.createdAt = Date::fromUnixMilliseconds(1600000000000);
    dangling.detachedSentence = "left over";
    f.links = {relation, dangling};

    DiagramPrimitive line =
        DiagramPrimitive::line(uuid(kFourthID), 0, 0, 30, 40, QString("L"), QString("#123456"),
                               LineStyle::dotted, 2, ArrowheadStyle::hollowDiamond, true, false,
                               SavedLineRelation{uuid(kNodeID), uuid(kOtherID), QString("r")});
    line.createdAt = Date::fromUnixMilliseconds(1700000000001);
    line.modifiedAt = Date::fromUnixMilliseconds(1700000000002);
    f.primitives = {line};

    for (const char* id : {"s2", "s1"}) {
        InkStroke s{id, {}, {0.1, 0.2, 0.3, 0.5}, 4, "pen", 1700000000000};
        for (int i = 0; i < 3; ++i)
            s.samples.push_back({{double(i), double(-i)},
                                 0.25f * float(i + 1),
                                 10 * i,
                                 i == 1 ? std::optional<double>(0.5) : std::nullopt,
                                 std::nullopt});
        f.strokes.push_back(s);
    }

    Excerpt excerpt = Excerpt::make(uuid(kThirdID), {"s1"}, Rect(1, 2, 3, 4), "ocr", uuid(kNodeID),
                                    std::nullopt, Date::fromUnixMilliseconds(1700000000500));
    excerpt.sourceInk = std::vector<StrokePayload>{CanvasKivoAdapter::strokePayload(f.strokes[1])};
    f.excerpts = {excerpt};

    Mark ink = Mark::strokes(uuid(kOtherID));
    ink.createdAt = Date::fromUnixMilliseconds(1700000000100);
    ink.modifiedAt = Date::fromUnixMilliseconds(1700000000200);
    Mark typed = Mark::typedText("Hi there", Point{7, 8}, 120.0, 19, WritingTextAlignment::center);
    typed.textRuns = std::vector<MarkTextRun>{{0, 2, {MarkTextStyle::bold}}};
    typed.createdAt = Date::fromUnixMilliseconds(1700000000300);
    typed.modifiedAt = typed.createdAt;
    f.marks.marks = {ink, typed};
    f.marks.membership = {{"s1", uuid(kOtherID)}};
    f.marks.interpretations = {
        {uuid(kOtherID),
         {"hello", MarkProvenance::ocr, true, "geo", Date::fromUnixMilliseconds(1700000000400)}}};
    return f;
}

template <class T>
std::vector<T> sortedByID(std::vector<T> values) {
    std::sort(values.begin(), values.end(),
              [](const T& a, const T& b) { return UUIDText::upperCase(a.id) < UUIDText::upperCase(b.id); });
    return values;
}

} // namespace vorn::testing
