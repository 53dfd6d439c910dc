#pragma once

// The whole synced state of one canvas as one plain value: what the canvas
// CRDT operations edit, what the document writer lays into the canvas
// document's containers, and (as JSON) the canvas's byte form where no CRDT
// document is at hand. Element payloads: CanvasElementPayloads.h.
//
// JSON of CanvasKivoPayload (presence: R required, D defaulted, O optional):
//   schemaVersion         R  integer (1 for every payload made here; any read)
//   meta                  R  CanvasMetaPayload
//   viewport              R  ViewportPayload (the CRDT document does not store it)
//   nodes                 R  {id: NodePayload}
//   links                 R  {id: LinkPayload}
//   diagramPrimitives     D  {id: DiagramPrimitivePayload}, missing or null: {}
//   strokes               R  {id: StrokePayload}, deleted strokes included
//   strokeOrder           R  [stroke id]
//   excerptSchemaVersion  O  integer
//   excerpts              D  {id: Excerpt} in the Excerpt's own form
//   marks                 D  {id: MarkPayload}
//   markMembership        D  {stroke id: mark id}
//   markInterpretations   D  {mark id: MarkInterpretationPayload}
//   tombstones            R  {element id: "node" | "link" | "diagramPrimitive"
//                             | "excerpt" | "mark" | "stroke"}
// CanvasMetaPayload: workspaceId, canvasLogicalId, canonicalCanvasPath, title
//   (texts), createdAtMs, updatedAtMs (integers); all required.
// ViewportPayload: zoomScale, panX, panY (floats); all required.
// NodePayload: id, title, bounds (RectPayload), position (PointPayload),
//   createdAtMs, modifiedAtMs required; kind ("note"), appearance ("card"),
//   isResizeLocked (false), titleGap (8.0), tags ([]), links ([]),
//   createdFromFileDrop (false), isBrokenLink (false) defaulted as shown;
//   glyphSize, fontSize, ref, noteId, contentFingerprint, subcanvasRef,
//   contentPreview, content, markdownContent optional.
// LinkPayload: id, sourceNodeID, targetNodeID ("" without a target node),
//   controlPointOffset (SizePayload), strokeColor (RGBAPayload), createdAtMs
//   required; direction, color, strokeColorRole, type, targetPosition,
//   targetAnchorID, targetMarkID, style (LinkStyle's own form), label,
//   labelOverrideVersion, detachedSentence optional.
// A defaulted field reads its default when missing or null and is always
// written. Element maps are keyed by the element's id text; decoding does not
// compare a key with the element's "id". In memory each map is a
// CanvasPayloadMap, which copies of a payload share until they differ.
// Payloads are written with the shared coder: pretty-printed, keys sorted,
// dates (inside excerpts and pending drops) as ISO 8601 with milliseconds.

#include "VornCore/CRDT/CanvasElementPayloads.h"
#include "VornCore/CRDT/CanvasPayloadMap.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/LinkStyle.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vorn {

struct CanvasMetaPayload {
    QString workspaceId;
    QString canvasLogicalId;
    QString canonicalCanvasPath;
    QString title;
    std::int64_t createdAtMs = 0;
    std::int64_t updatedAtMs = 0;
    friend bool operator==(const CanvasMetaPayload&, const CanvasMetaPayload&) = default;
};

struct ViewportPayload {
    double zoomScale = 1;
    double panX = 0;
    double panY = 0;
    friend bool operator==(const ViewportPayload&, const ViewportPayload&) = default;
};

struct NodePayload {
    QString id;
    QString kind = QStringLiteral("note");
    QString appearance = QStringLiteral("card");
    bool isResizeLocked = false;
    double titleGap = 8.0;
    std::optional<double> glyphSize;
    std::optional<double> fontSize;
    QString title;
    RectPayload bounds;
    PointPayload position;
    std::optional<QString> ref;
    std::optional<QString> noteId;
    std::optional<QString> contentFingerprint;
    std::optional<QString> subcanvasRef;
    QStringList tags;
    QStringList links;
    std::int64_t createdAtMs = 0;
    std::int64_t modifiedAtMs = 0;
    bool createdFromFileDrop = false;
    bool isBrokenLink = false;
    std::optional<QString> contentPreview;
    std::optional<QString> content;
    std::optional<QString> markdownContent;
    friend bool operator==(const NodePayload&, const NodePayload&) = default;
};

struct LinkPayload {
    QString id;
    QString sourceNodeID;
    QString targetNodeID;
    std::optional<QString> direction;
    std::optional<QString> color;
    SizePayload controlPointOffset;
    RGBAPayload strokeColor;
    std::optional<QString> strokeColorRole;
    std::int64_t createdAtMs = 0;
    std::optional<QString> type;
    std::optional<PointPayload> targetPosition;
    std::optional<QString> targetAnchorID;
    std::optional<QString> targetMarkID;
    std::optional<LinkStyle> style;
    std::optional<QString> label;
    std::optional<std::int64_t> labelOverrideVersion;
    std::optional<QString> detachedSentence;
    friend bool operator==(const LinkPayload&, const LinkPayload&) = default;
};

struct CanvasKivoPayload {
    std::int64_t schemaVersion = 1;
    CanvasMetaPayload meta;
    ViewportPayload viewport;
    CanvasPayloadMap<NodePayload> nodes;
    CanvasPayloadMap<LinkPayload> links;
    CanvasPayloadMap<DiagramPrimitivePayload> diagramPrimitives;
    CanvasPayloadMap<StrokePayload> strokes;
    std::vector<QString> strokeOrder;
    std::optional<std::int64_t> excerptSchemaVersion;
    CanvasPayloadMap<Excerpt> excerpts;
    CanvasPayloadMap<MarkPayload> marks;
    CanvasPayloadMap<QString> markMembership;
    CanvasPayloadMap<MarkInterpretationPayload> markInterpretations;
    CanvasPayloadMap<QString> tombstones;

    // A new, empty canvas: schema 1, both meta times now (one clock reading),
    // viewport (1, 0, 0), everything else empty, no excerpt schema version.
    static CanvasKivoPayload empty(const QString& workspaceId, const QString& canvasLogicalId,
                                   const QString& canonicalCanvasPath, const QString& title);

    friend bool operator==(const CanvasKivoPayload&, const CanvasKivoPayload&) = default;
};

// The kind words of `tombstones`.
namespace CanvasTombstoneKind {
inline constexpr const char* node = "node";
inline constexpr const char* link = "link";
inline constexpr const char* diagramPrimitive = "diagramPrimitive";
inline constexpr const char* stroke = "stroke";
inline constexpr const char* excerpt = "excerpt";
inline constexpr const char* mark = "mark";
} // namespace CanvasTombstoneKind

// Now in milliseconds since 1970, truncated toward zero.
std::int64_t canvasPayloadNowMs();

VORN_CANVAS_PAYLOAD_CODER(CanvasMetaPayload);
VORN_CANVAS_PAYLOAD_CODER(ViewportPayload);
VORN_CANVAS_PAYLOAD_CODER(NodePayload);
VORN_CANVAS_PAYLOAD_CODER(LinkPayload);
VORN_CANVAS_PAYLOAD_CODER(CanvasKivoPayload);

} // namespace vorn
