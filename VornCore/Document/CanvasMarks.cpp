#include "VornCore/Document/CanvasMarks.h"

#include "VornCore/JSON/detail/ListCoding.h"

namespace vorn {

using namespace jsoncoding;

namespace {

const json* requiredObject(const json& v, std::string_view key, JSONError& error) {
    const auto it = v.find(key);
    if (it == v.end()) {
        error = JSONError::keyNotFound(key);
        return nullptr;
    }
    if (it->is_null()) {
        error = JSONError::valueNotFound("Dictionary").atKey(key);
        return nullptr;
    }
    if (!it->is_object()) {
        error = JSONError::typeMismatch("Dictionary", foundTypeName(*it)).atKey(key);
        return nullptr;
    }
    return &*it;
}

} // namespace

void JSONCoder<MarkInterpretation>::encode(const MarkInterpretation& v, const JSONEncoder& e,
                                           nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("text", v.text);
    w.set("provenance", v.provenance);
    w.set("approved", v.approved);
    w.set("geometryHash", v.geometryHash);
    w.set("createdAt", v.createdAt);
}

std::expected<MarkInterpretation, JSONError> JSONCoder<MarkInterpretation>::decode(const nlohmann::json& v,
                                                                                   const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "MarkInterpretation"));
    MarkInterpretation i;
    VORN_TRY(i.text, r.required<QString>("text"));
    VORN_TRY(i.provenance, r.required<MarkProvenance>("provenance"));
    VORN_TRY(i.approved, r.required<bool>("approved"));
    VORN_TRY(i.geometryHash, r.required<QString>("geometryHash"));
    VORN_TRY(i.createdAt, r.required<Date>("createdAt"));
    return i;
}

void JSONCoder<CanvasMarks>::encode(const CanvasMarks& v, const JSONEncoder& e, nlohmann::json& out) {
    out = json::object();
    out["marks"] = encodeList(v.marks, e);
    json membership = json::object();
    for (const auto& [stroke, mark] : v.membership)
        membership[stroke.toStdString()] = uuidString(mark);
    out["membership"] = std::move(membership);
    json interpretations = json::object();
    for (const auto& [mark, interpretation] : v.interpretations)
        interpretations[uuidString(mark)] = ValueCoding<MarkInterpretation>::encode(interpretation, e);
    out["interpretations"] = std::move(interpretations);
}

std::expected<CanvasMarks, JSONError> JSONCoder<CanvasMarks>::decode(const nlohmann::json& v,
                                                                     const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "CanvasMarks"));
    (void)r;
    CanvasMarks c;
    VORN_TRY(c.marks, requiredList<Mark>(v, "marks", d));

    JSONError error;
    const json* membership = requiredObject(v, "membership", error);
    if (!membership)
        return std::unexpected(std::move(error));
    for (const auto& [stroke, mark] : membership->items()) {
        auto id = ValueCoding<QUuid>::decode(mark, d);
        if (!id)
            return std::unexpected(std::move(id.error().atKey(stroke).atKey("membership")));
        c.membership.emplace(QString::fromStdString(stroke), *id);
    }

    const json* interpretations = requiredObject(v, "interpretations", error);
    if (!interpretations)
        return std::unexpected(std::move(error));
    for (const auto& [key, value] : interpretations->items()) {
        const auto id = parseUUID(key);
        if (!id)
            return std::unexpected(
                JSONError::dataCorrupted("Invalid UUID string: " + key).atKey(key).atKey("interpretations"));
        auto interpretation = ValueCoding<MarkInterpretation>::decode(value, d);
        if (!interpretation)
            return std::unexpected(std::move(interpretation.error().atKey(key).atKey("interpretations")));
        c.interpretations.emplace(*id, std::move(*interpretation));
    }
    return c;
}

void JSONCoder<PendingMarkDrop>::encode(const PendingMarkDrop& v, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("noteID", v.noteID);
    w.setIfPresent("originalPosition", v.originalPosition);
    out["sourceInk"] = encodeList(v.sourceInk, e);
    out["originalLinks"] = encodeList(v.originalLinks, e);
    w.set("sourceMarks", v.sourceMarks);
}

std::expected<PendingMarkDrop, JSONError> JSONCoder<PendingMarkDrop>::decode(const nlohmann::json& v,
                                                                             const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "PendingMarkDrop"));
    PendingMarkDrop p;
    VORN_TRY(p.noteID, r.required<QUuid>("noteID"));
    VORN_TRY(p.originalPosition, r.optional<Point>("originalPosition"));
    VORN_TRY(p.sourceInk, requiredList<StrokePayload>(v, "sourceInk", d));
    VORN_TRY(p.originalLinks, requiredList<Link>(v, "originalLinks", d));
    VORN_TRY(p.sourceMarks, r.required<CanvasMarks>("sourceMarks"));
    return p;
}

} // namespace vorn
