#include "VornCore/CRDT/CanvasKivoPayload.h"

#include "VornCore/CRDT/KivoIDs.h"
#include "VornCore/JSON/detail/ListCoding.h"

namespace vorn {

using namespace jsoncoding;

std::int64_t canvasPayloadNowMs() {
    return Date::now().truncatedUnixMilliseconds();
}

CanvasKivoPayload CanvasKivoPayload::empty(const QString& workspaceId, const QString& canvasLogicalId,
                                           const QString& canonicalCanvasPath, const QString& title) {
    CanvasKivoPayload p;
    p.schemaVersion = KivoSchemaVersion::canvas;
    const std::int64_t now = canvasPayloadNowMs();
    p.meta = {workspaceId, canvasLogicalId, canonicalCanvasPath, title, now, now};
    p.viewport = {1.0, 0, 0};
    return p;
}

void JSONCoder<CanvasMetaPayload>::encode(const CanvasMetaPayload& v, const JSONEncoder& e,
                                          nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("workspaceId", v.workspaceId);
    w.set("canvasLogicalId", v.canvasLogicalId);
    w.set("canonicalCanvasPath", v.canonicalCanvasPath);
    w.set("title", v.title);
    w.set("createdAtMs", v.createdAtMs);
    w.set("updatedAtMs", v.updatedAtMs);
}

std::expected<CanvasMetaPayload, JSONError> JSONCoder<CanvasMetaPayload>::decode(const nlohmann::json& v,
                                                                                 const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "CanvasMetaPayload"));
    CanvasMetaPayload m;
    VORN_TRY(m.workspaceId, r.required<QString>("workspaceId"));
    VORN_TRY(m.canvasLogicalId, r.required<QString>("canvasLogicalId"));
    VORN_TRY(m.canonicalCanvasPath, r.required<QString>("canonicalCanvasPath"));
    VORN_TRY(m.title, r.required<QString>("title"));
    VORN_TRY(m.createdAtMs, r.required<std::int64_t>("createdAtMs"));
    VORN_TRY(m.updatedAtMs, r.required<std::int64_t>("updatedAtMs"));
    return m;
}

void JSONCoder<ViewportPayload>::encode(const ViewportPayload& v, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("zoomScale", v.zoomScale);
    w.set("panX", v.panX);
    w.set("panY", v.panY);
}

std::expected<ViewportPayload, JSONError> JSONCoder<ViewportPayload>::decode(const nlohmann::json& v,
                                                                             const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "ViewportPayload"));
    ViewportPayload p;
    VORN_TRY(p.zoomScale, r.required<double>("zoomScale"));
    VORN_TRY(p.panX, r.required<double>("panX"));
    VORN_TRY(p.panY, r.required<double>("panY"));
    return p;
}

void JSONCoder<NodePayload>::encode(const NodePayload& v, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("id", v.id);
    w.set("kind", v.kind);
    w.set("appearance", v.appearance);
    w.set("isResizeLocked", v.isResizeLocked);
    w.set("titleGap", v.titleGap);
    w.setIfPresent("glyphSize", v.glyphSize);
    w.setIfPresent("fontSize", v.fontSize);
    w.set("title", v.title);
    w.set("bounds", v.bounds);
    w.set("position", v.position);
    w.setIfPresent("ref", v.ref);
    w.setIfPresent("noteId", v.noteId);
    w.setIfPresent("contentFingerprint", v.contentFingerprint);
    w.setIfPresent("subcanvasRef", v.subcanvasRef);
    w.set("tags", v.tags);
    w.set("links", v.links);
    w.set("createdAtMs", v.createdAtMs);
    w.set("modifiedAtMs", v.modifiedAtMs);
    w.set("createdFromFileDrop", v.createdFromFileDrop);
    w.set("isBrokenLink", v.isBrokenLink);
    w.setIfPresent("contentPreview", v.contentPreview);
    w.setIfPresent("content", v.content);
    w.setIfPresent("markdownContent", v.markdownContent);
}

std::expected<NodePayload, JSONError> JSONCoder<NodePayload>::decode(const nlohmann::json& v,
                                                                     const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "NodePayload"));
    NodePayload n;
    VORN_TRY(n.id, r.required<QString>("id"));
    VORN_TRY(n.kind, r.optional<QString>("kind", QStringLiteral("note")));
    VORN_TRY(n.appearance, r.optional<QString>("appearance", QStringLiteral("card")));
    VORN_TRY(n.isResizeLocked, r.optional<bool>("isResizeLocked", false));
    VORN_TRY(n.titleGap, r.optional<double>("titleGap", 8.0));
    VORN_TRY(n.glyphSize, r.optional<double>("glyphSize"));
    VORN_TRY(n.fontSize, r.optional<double>("fontSize"));
    VORN_TRY(n.title, r.required<QString>("title"));
    VORN_TRY(n.bounds, r.required<RectPayload>("bounds"));
    VORN_TRY(n.position, r.required<PointPayload>("position"));
    VORN_TRY(n.ref, r.optional<QString>("ref"));
    VORN_TRY(n.noteId, r.optional<QString>("noteId"));
    VORN_TRY(n.contentFingerprint, r.optional<QString>("contentFingerprint"));
    VORN_TRY(n.subcanvasRef, r.optional<QString>("subcanvasRef"));
    VORN_TRY(n.tags, r.optional<QStringList>("tags", QStringList()));
    VORN_TRY(n.links, r.optional<QStringList>("links", QStringList()));
    VORN_TRY(n.createdAtMs, r.required<std::int64_t>("createdAtMs"));
    VORN_TRY(n.modifiedAtMs, r.required<std::int64_t>("modifiedAtMs"));
    VORN_TRY(n.createdFromFileDrop, r.optional<bool>("createdFromFileDrop", false));
    VORN_TRY(n.isBrokenLink, r.optional<bool>("isBrokenLink", false));
    VORN_TRY(n.contentPreview, r.optional<QString>("contentPreview"));
    VORN_TRY(n.content, r.optional<QString>("content"));
    VORN_TRY(n.markdownContent, r.optional<QString>("markdownContent"));
    return n;
}

void JSONCoder<LinkPayload>::encode(const LinkPayload& v, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("id", v.id);
    w.set("sourceNodeID", v.sourceNodeID);
    w.set("targetNodeID", v.targetNodeID);
    w.setIfPresent("direction", v.direction);
    w.setIfPresent("color", v.color);
    w.set("controlPointOffset", v.controlPointOffset);
    w.set("strokeColor", v.strokeColor);
    w.setIfPresent("strokeColorRole", v.strokeColorRole);
    w.set("createdAtMs", v.createdAtMs);
    w.setIfPresent("type", v.type);
    w.setIfPresent("targetPosition", v.targetPosition);
    w.setIfPresent("targetAnchorID", v.targetAnchorID);
    w.setIfPresent("targetMarkID", v.targetMarkID);
    w.setIfPresent("style", v.style);
    w.setIfPresent("label", v.label);
    w.setIfPresent("labelOverrideVersion", v.labelOverrideVersion);
    w.setIfPresent("detachedSentence", v.detachedSentence);
}

std::expected<LinkPayload, JSONError> JSONCoder<LinkPayload>::decode(const nlohmann::json& v,
                                                                     const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "LinkPayload"));
    LinkPayload l;
    VORN_TRY(l.id, r.required<QString>("id"));
    VORN_TRY(l.sourceNodeID, r.required<QString>("sourceNodeID"));
    VORN_TRY(l.targetNodeID, r.required<QString>("targetNodeID"));
    VORN_TRY(l.direction, r.optional<QString>("direction"));
    VORN_TRY(l.color, r.optional<QString>("color"));
    VORN_TRY(l.controlPointOffset, r.required<SizePayload>("controlPointOffset"));
    VORN_TRY(l.strokeColor, r.required<RGBAPayload>("strokeColor"));
    VORN_TRY(l.strokeColorRole, r.optional<QString>("strokeColorRole"));
    VORN_TRY(l.createdAtMs, r.required<std::int64_t>("createdAtMs"));
    VORN_TRY(l.type, r.optional<QString>("type"));
    VORN_TRY(l.targetPosition, r.optional<PointPayload>("targetPosition"));
    VORN_TRY(l.targetAnchorID, r.optional<QString>("targetAnchorID"));
    VORN_TRY(l.targetMarkID, r.optional<QString>("targetMarkID"));
    VORN_TRY(l.style, r.optional<LinkStyle>("style"));
    VORN_TRY(l.label, r.optional<QString>("label"));
    VORN_TRY(l.labelOverrideVersion, r.optional<std::int64_t>("labelOverrideVersion"));
    VORN_TRY(l.detachedSentence, r.optional<QString>("detachedSentence"));
    return l;
}

void JSONCoder<CanvasKivoPayload>::encode(const CanvasKivoPayload& v, const JSONEncoder& e,
                                          nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("schemaVersion", v.schemaVersion);
    w.set("meta", v.meta);
    w.set("viewport", v.viewport);
    out["nodes"] = encodeMap(v.nodes.map(), e);
    out["links"] = encodeMap(v.links.map(), e);
    out["diagramPrimitives"] = encodeMap(v.diagramPrimitives.map(), e);
    out["strokes"] = encodeMap(v.strokes.map(), e);
    out["strokeOrder"] = encodeList(v.strokeOrder, e);
    w.setIfPresent("excerptSchemaVersion", v.excerptSchemaVersion);
    out["excerpts"] = encodeMap(v.excerpts.map(), e);
    out["marks"] = encodeMap(v.marks.map(), e);
    out["markMembership"] = encodeMap(v.markMembership.map(), e);
    out["markInterpretations"] = encodeMap(v.markInterpretations.map(), e);
    out["tombstones"] = encodeMap(v.tombstones.map(), e);
}

std::expected<CanvasKivoPayload, JSONError> JSONCoder<CanvasKivoPayload>::decode(const nlohmann::json& v,
                                                                                 const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "CanvasKivoPayload"));
    CanvasKivoPayload p;
    VORN_TRY(p.schemaVersion, r.required<std::int64_t>("schemaVersion"));
    VORN_TRY(p.meta, r.required<CanvasMetaPayload>("meta"));
    VORN_TRY(p.viewport, r.required<ViewportPayload>("viewport"));
    VORN_TRY(p.nodes, requiredMap<NodePayload>(v, "nodes", d));
    VORN_TRY(p.links, requiredMap<LinkPayload>(v, "links", d));
    VORN_TRY(p.diagramPrimitives, defaultedMap<DiagramPrimitivePayload>(v, "diagramPrimitives", d));
    VORN_TRY(p.strokes, requiredMap<StrokePayload>(v, "strokes", d));
    {
        auto it = v.find("strokeOrder");
        if (it == v.end())
            return std::unexpected(JSONError::keyNotFound("strokeOrder"));
        if (it->is_null())
            return std::unexpected(JSONError::valueNotFound("Array").atKey("strokeOrder"));
        auto order = decodeList<QString>(*it, d);
        if (!order)
            return std::unexpected(std::move(order.error().atKey("strokeOrder")));
        p.strokeOrder = std::move(*order);
    }
    VORN_TRY(p.excerptSchemaVersion, r.optional<std::int64_t>("excerptSchemaVersion"));
    VORN_TRY(p.excerpts, defaultedMap<Excerpt>(v, "excerpts", d));
    VORN_TRY(p.marks, defaultedMap<MarkPayload>(v, "marks", d));
    VORN_TRY(p.markMembership, defaultedMap<QString>(v, "markMembership", d));
    VORN_TRY(p.markInterpretations, defaultedMap<MarkInterpretationPayload>(v, "markInterpretations", d));
    VORN_TRY(p.tombstones, requiredMap<QString>(v, "tombstones", d));
    return p;
}

} // namespace vorn
