#include "VornCore/CRDT/CanvasElementPayloads.h"

#include "VornCore/JSON/detail/ListCoding.h"

namespace vorn {

using namespace jsoncoding;

QSet<QString> MarkPayload::knownFields() {
    static const char* const keys[] = {"id",          "kind",  "text",     "textRuns",      "pendingDrop",
                                       "position",    "width", "fontSize", "textAlignment", "createdAtMs",
                                       "modifiedAtMs"};
    QSet<QString> out;
    for (const char* k : keys)
        out.insert(QString::fromLatin1(k));
    return out;
}

void JSONCoder<RectPayload>::encode(const RectPayload& v, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("x", v.x);
    w.set("y", v.y);
    w.set("width", v.width);
    w.set("height", v.height);
}

std::expected<RectPayload, JSONError> JSONCoder<RectPayload>::decode(const nlohmann::json& v,
                                                                     const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "RectPayload"));
    RectPayload p;
    VORN_TRY(p.x, r.required<double>("x"));
    VORN_TRY(p.y, r.required<double>("y"));
    VORN_TRY(p.width, r.required<double>("width"));
    VORN_TRY(p.height, r.required<double>("height"));
    return p;
}

void JSONCoder<PointPayload>::encode(const PointPayload& v, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("x", v.x);
    w.set("y", v.y);
}

std::expected<PointPayload, JSONError> JSONCoder<PointPayload>::decode(const nlohmann::json& v,
                                                                       const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "PointPayload"));
    PointPayload p;
    VORN_TRY(p.x, r.required<double>("x"));
    VORN_TRY(p.y, r.required<double>("y"));
    return p;
}

void JSONCoder<SizePayload>::encode(const SizePayload& v, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("width", v.width);
    w.set("height", v.height);
}

std::expected<SizePayload, JSONError> JSONCoder<SizePayload>::decode(const nlohmann::json& v,
                                                                     const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "SizePayload"));
    SizePayload p;
    VORN_TRY(p.width, r.required<double>("width"));
    VORN_TRY(p.height, r.required<double>("height"));
    return p;
}

void JSONCoder<DiagramPrimitivePayload>::encode(const DiagramPrimitivePayload& v, const JSONEncoder& e,
                                                nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("id", v.id);
    w.set("kind", v.kind);
    w.setIfPresent("title", v.title);
    w.set("bounds", v.bounds);
    w.setIfPresent("startPoint", v.startPoint);
    w.setIfPresent("endPoint", v.endPoint);
    w.setIfPresent("color", v.color);
    w.set("lineStyle", v.lineStyle);
    w.set("strokeWidth", v.strokeWidth);
    w.set("fillOpacity", v.fillOpacity);
    w.setIfPresent("arrowheadStyle", v.arrowheadStyle);
    w.setIfPresent("sourceArrow", v.sourceArrow);
    w.setIfPresent("targetArrow", v.targetArrow);
    w.setIfPresent("savedRelation", v.savedRelation);
    w.set("createdAtMs", v.createdAtMs);
    w.set("modifiedAtMs", v.modifiedAtMs);
}

std::expected<DiagramPrimitivePayload, JSONError>
JSONCoder<DiagramPrimitivePayload>::decode(const nlohmann::json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "DiagramPrimitivePayload"));
    DiagramPrimitivePayload p;
    VORN_TRY(p.id, r.required<QString>("id"));
    VORN_TRY(p.kind, r.required<QString>("kind"));
    VORN_TRY(p.title, r.optional<QString>("title"));
    VORN_TRY(p.bounds, r.required<RectPayload>("bounds"));
    VORN_TRY(p.startPoint, r.optional<PointPayload>("startPoint"));
    VORN_TRY(p.endPoint, r.optional<PointPayload>("endPoint"));
    VORN_TRY(p.color, r.optional<QString>("color"));
    VORN_TRY(p.lineStyle, r.required<QString>("lineStyle"));
    VORN_TRY(p.strokeWidth, r.required<double>("strokeWidth"));
    VORN_TRY(p.fillOpacity, r.required<double>("fillOpacity"));
    VORN_TRY(p.arrowheadStyle, r.optional<QString>("arrowheadStyle"));
    VORN_TRY(p.sourceArrow, r.optional<bool>("sourceArrow"));
    VORN_TRY(p.targetArrow, r.optional<bool>("targetArrow"));
    VORN_TRY(p.savedRelation, r.optional<SavedLineRelation>("savedRelation"));
    VORN_TRY(p.createdAtMs, r.required<std::int64_t>("createdAtMs"));
    VORN_TRY(p.modifiedAtMs, r.required<std::int64_t>("modifiedAtMs"));
    return p;
}

void JSONCoder<MarkPayload>::encode(const MarkPayload& v, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("id", v.id);
    w.set("kind", v.kind);
    w.setIfPresent("text", v.text);
    if (v.textRuns)
        out["textRuns"] = encodeList(*v.textRuns, e);
    w.setIfPresent("pendingDrop", v.pendingDrop);
    w.setIfPresent("position", v.position);
    w.setIfPresent("width", v.width);
    w.setIfPresent("fontSize", v.fontSize);
    w.setIfPresent("textAlignment", v.textAlignment);
    w.set("createdAtMs", v.createdAtMs);
    w.set("modifiedAtMs", v.modifiedAtMs);
}

std::expected<MarkPayload, JSONError> JSONCoder<MarkPayload>::decode(const nlohmann::json& v,
                                                                     const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "MarkPayload"));
    MarkPayload p;
    VORN_TRY(p.id, r.required<QString>("id"));
    VORN_TRY(p.kind, r.required<QString>("kind"));
    VORN_TRY(p.text, r.optional<QString>("text"));
    if (const nlohmann::json* runs = r.find("textRuns")) {
        auto list = decodeList<MarkTextRun>(*runs, d);
        if (!list)
            return std::unexpected(std::move(list.error().atKey("textRuns")));
        p.textRuns = std::move(*list);
    }
    VORN_TRY(p.pendingDrop, r.optional<PendingMarkDrop>("pendingDrop"));
    VORN_TRY(p.position, r.optional<PointPayload>("position"));
    VORN_TRY(p.width, r.optional<double>("width"));
    VORN_TRY(p.fontSize, r.optional<double>("fontSize"));
    VORN_TRY(p.textAlignment, r.optional<WritingTextAlignment>("textAlignment"));
    VORN_TRY(p.createdAtMs, r.required<std::int64_t>("createdAtMs"));
    VORN_TRY(p.modifiedAtMs, r.required<std::int64_t>("modifiedAtMs"));
    return p;
}

void JSONCoder<MarkInterpretationPayload>::encode(const MarkInterpretationPayload& v, const JSONEncoder& e,
                                                  nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("text", v.text);
    w.set("provenance", v.provenance);
    w.set("approved", v.approved);
    w.set("geometryHash", v.geometryHash);
    w.set("createdAtMs", v.createdAtMs);
}

std::expected<MarkInterpretationPayload, JSONError>
JSONCoder<MarkInterpretationPayload>::decode(const nlohmann::json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "MarkInterpretationPayload"));
    MarkInterpretationPayload p;
    VORN_TRY(p.text, r.required<QString>("text"));
    VORN_TRY(p.provenance, r.required<QString>("provenance"));
    VORN_TRY(p.approved, r.required<bool>("approved"));
    VORN_TRY(p.geometryHash, r.required<QString>("geometryHash"));
    VORN_TRY(p.createdAtMs, r.required<std::int64_t>("createdAtMs"));
    return p;
}

} // namespace vorn
