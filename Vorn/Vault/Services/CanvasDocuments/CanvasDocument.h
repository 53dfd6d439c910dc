#pragma once

// The canvas document as stored: one JSON object per canvas file (extension
// "json" or "vorncanvas").
//
// Root keys (all optional except "nodes" and "links" on reading):
//   "id"                  UUID text, written upper-case
//   "nodes"               [NoteNode]                      required
//   "links"               [Link]                          required
//   "diagramPrimitives"   [DiagramPrimitive]
//   "annotationAnchors"   [Excerpt]
//   "strokes"             {stroke id: StrokePayload}
//   "strokeOrder"         [stroke id], drawing order
//   "marks"               [Mark]
//   "markMembership"      {stroke id: mark UUID text}
//   "markInterpretations" {mark UUID text: MarkInterpretation}
//   "title"               string
// An absent field writes no key (never null). The first write of a file is
// pretty-printed with sorted keys; rewrites merge into the stored JSON
// (CanvasDocumentMerge.h) and are compact with sorted keys.
//
// Reading goes through one chain: the full form with ISO dates, then with
// legacy dates (seconds since 2001-01-01); failing that, the legacy
// nodes-only form {"nodes": [...]} (other keys ignored); failing that, the
// document is of unknown format. So a file whose "nodes" decode but which
// fails the full form anywhere else reads as nodes only.
//
// Pure values; any thread.

#include "VornCore/Document/CanvasMarks.h"
#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/Mark.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Ink/StrokePayload.h"
#include "VornCore/JSON/JSONError.h"

#include <QByteArray>
#include <QStringList>
#include <QUuid>
#include <array>
#include <expected>
#include <map>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace vorn {

struct CanvasData {
    std::optional<QUuid> id;
    std::vector<NoteNode> nodes;
    std::vector<Link> links;
    std::optional<std::vector<DiagramPrimitive>> diagramPrimitives;
    std::optional<std::vector<Excerpt>> annotationAnchors;
    std::optional<std::map<QString, StrokePayload>> strokes;
    std::optional<QStringList> strokeOrder;
    std::optional<std::vector<Mark>> marks;
    std::optional<std::map<QString, QUuid>> markMembership;
    // Keys as stored; the live model keeps only those that are UUID text.
    std::optional<std::map<QString, MarkInterpretation>> markInterpretations;
    std::optional<QString> title;

    // The root keys in declaration order (the order the merge visits them).
    static constexpr std::array<std::string_view, 11> rootKeys{
        "id",      "nodes",       "links", "diagramPrimitives", "annotationAnchors",
        "strokes", "strokeOrder", "marks", "markMembership",    "markInterpretations",
        "title"};

    // The interpretations keyed by UUID; keys that are not UUID text are dropped.
    std::map<QUuid, MarkInterpretation> interpretationsByMark() const;
    // "marks", "markMembership" and "markInterpretations" as the live model holds them.
    CanvasMarks canvasMarks() const;

    friend bool operator==(const CanvasData&, const CanvasData&) = default;
};

template <>
struct JSONCoder<CanvasData> {
    VORN_STREAMED_JSON_CODER(CanvasData);
};

// The legacy document of nodes alone.
struct NodesOnlyWrapper {
    std::vector<NoteNode> nodes;
    friend bool operator==(const NodesOnlyWrapper&, const NodesOnlyWrapper&) = default;
};

template <>
struct JSONCoder<NodesOnlyWrapper> {
    VORN_STREAMED_JSON_CODER(NodesOnlyWrapper);
};

// A view of a canvas file that decodes only "title".
struct CanvasTitleProjection {
    std::optional<QString> title;
};

template <>
struct JSONCoder<CanvasTitleProjection> {
    VORN_STREAMED_JSON_CODER(CanvasTitleProjection);
};

// The outcome of the decoding chain: the full document, or nodes only.
using DecodedCanvasDocument = std::variant<CanvasData, NodesOnlyWrapper>;

// Fails (unknown format) with the full form's error. Reads the text through
// the fast parser (JSONTree) and, where that parser refuses the text or its
// answer may differ (decodeCanvasDocumentTree), through the general one.
[[nodiscard]] std::expected<DecodedCanvasDocument, JSONError> decodeCanvasDocument(const QByteArray& bytes);
// The same chain over a document parsed once.
[[nodiscard]] std::expected<DecodedCanvasDocument, JSONError>
decodeCanvasDocumentValue(const nlohmann::json& root);
// The same chain over a tree of the fast parser. Absent when the general
// parser's tree of the same text could read differently: the tree may hold
// -0 (JSONTree.h) and the first read of the chain failed on it. The caller
// then reads the text with the general parser.
[[nodiscard]] std::optional<std::expected<DecodedCanvasDocument, JSONError>>
decodeCanvasDocumentTree(const JSONTree& tree);

std::ostream& operator<<(std::ostream& os, const CanvasData& data);

} // namespace vorn
