#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocument.h"

#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <ostream>

namespace vorn {

using namespace jsoncoding;

namespace {

// A JSON object of text keys to values of one coded type.
template <class T>
json encodeMap(const std::map<QString, T>& map, const JSONEncoder& e) {
    json out = json::object();
    for (const auto& [key, value] : map)
        out[key.toStdString()] = ValueCoding<T>::encode(value, e);
    return out;
}

template <class T>
std::expected<std::optional<std::map<QString, T>>, JSONError> decodeMap(const ObjectReader& r,
                                                                        std::string_view key) {
    const json* v = r.find(key);
    if (!v)
        return std::optional<std::map<QString, T>>();
    if (!v->is_object())
        return std::unexpected(JSONError::typeMismatch("Dictionary", foundTypeName(*v)).atKey(key));
    std::map<QString, T> out;
    for (auto it = v->begin(); it != v->end(); ++it) {
        auto value = ValueCoding<T>::decode(it.value(), r.decoder());
        if (!value) {
            auto error = std::move(value).error();
            error.atKey(it.key()).atKey(key);
            return std::unexpected(std::move(error));
        }
        out.emplace(QString::fromStdString(it.key()), std::move(*value));
    }
    return std::optional<std::map<QString, T>>(std::move(out));
}

} // namespace

std::map<QUuid, MarkInterpretation> CanvasData::interpretationsByMark() const {
    std::map<QUuid, MarkInterpretation> out;
    if (!markInterpretations)
        return out;
    // Keys differing only in case name one mark; the first in key order wins.
    for (const auto& [key, interpretation] : *markInterpretations)
        if (auto id = parseUUID(key.toStdString()))
            out.emplace(*id, interpretation);
    return out;
}

CanvasMarks CanvasData::canvasMarks() const {
    CanvasMarks result;
    result.marks = marks.value_or(std::vector<Mark>{});
    result.membership = markMembership.value_or(std::map<QString, QUuid>{});
    result.interpretations = interpretationsByMark();
    return result;
}

void JSONCoder<CanvasData>::encode(const CanvasData& d, const JSONEncoder& e, json& out) {
    ObjectWriter o(out, e);
    o.setIfPresent("id", d.id);
    o.set("nodes", d.nodes);
    o.set("links", d.links);
    o.setIfPresent("diagramPrimitives", d.diagramPrimitives);
    o.setIfPresent("annotationAnchors", d.annotationAnchors);
    if (d.strokes)
        out["strokes"] = encodeMap(*d.strokes, e);
    o.setIfPresent("strokeOrder", d.strokeOrder);
    o.setIfPresent("marks", d.marks);
    if (d.markMembership)
        out["markMembership"] = encodeMap(*d.markMembership, e);
    if (d.markInterpretations)
        out["markInterpretations"] = encodeMap(*d.markInterpretations, e);
    o.setIfPresent("title", d.title);
}

std::expected<CanvasData, JSONError> JSONCoder<CanvasData>::decode(const json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "CanvasData"));
    CanvasData c;
    VORN_TRY(c.id, r.optional<QUuid>("id"));
    VORN_TRY(c.nodes, r.required<std::vector<NoteNode>>("nodes"));
    VORN_TRY(c.links, r.required<std::vector<Link>>("links"));
    VORN_TRY(c.diagramPrimitives, r.optional<std::vector<DiagramPrimitive>>("diagramPrimitives"));
    VORN_TRY(c.annotationAnchors, r.optional<std::vector<Excerpt>>("annotationAnchors"));
    VORN_TRY(c.strokes, decodeMap<StrokePayload>(r, "strokes"));
    VORN_TRY(c.strokeOrder, r.optional<QStringList>("strokeOrder"));
    VORN_TRY(c.marks, r.optional<std::vector<Mark>>("marks"));
    VORN_TRY(c.markMembership, decodeMap<QUuid>(r, "markMembership"));
    VORN_TRY(c.markInterpretations, decodeMap<MarkInterpretation>(r, "markInterpretations"));
    VORN_TRY(c.title, r.optional<QString>("title"));
    return c;
}

void JSONCoder<NodesOnlyWrapper>::encode(const NodesOnlyWrapper& w, const JSONEncoder& e, json& out) {
    ObjectWriter o(out, e);
    o.set("nodes", w.nodes);
}

std::expected<NodesOnlyWrapper, JSONError> JSONCoder<NodesOnlyWrapper>::decode(const json& v,
                                                                               const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "NodesOnlyWrapper"));
    NodesOnlyWrapper w;
    VORN_TRY(w.nodes, r.required<std::vector<NoteNode>>("nodes"));
    return w;
}

void JSONCoder<CanvasTitleProjection>::encode(const CanvasTitleProjection& p, const JSONEncoder& e,
                                              json& out) {
    ObjectWriter o(out, e);
    o.setIfPresent("title", p.title);
}

std::expected<CanvasTitleProjection, JSONError>
JSONCoder<CanvasTitleProjection>::decode(const json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "CanvasTitleProjection"));
    CanvasTitleProjection p;
    VORN_TRY(p.title, r.optional<QString>("title"));
    return p;
}

std::expected<DecodedCanvasDocument, JSONError> decodeCanvasDocument(const QByteArray& bytes) {
    auto root =
        JSONDecoder::parseValue(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!root)
        return std::unexpected(std::move(root).error());
    return decodeCanvasDocumentValue(*root);
}

std::expected<DecodedCanvasDocument, JSONError> decodeCanvasDocumentValue(const json& root) {
    const auto& service = JSONCodingService::shared();
    auto full = service.decodeValueWithFallback<CanvasData>(root);
    if (full)
        return DecodedCanvasDocument(std::move(*full));
    if (auto nodesOnly = service.decodeValueWithFallback<NodesOnlyWrapper>(root))
        return DecodedCanvasDocument(std::move(*nodesOnly));
    return std::unexpected(std::move(full).error());
}

std::ostream& operator<<(std::ostream& os, const CanvasData& data) {
    auto text = JSONCodingService::shared().compactEncoder().encode(data);
    return os << (text ? *text : std::string("<unencodable CanvasData>"));
}

} // namespace vorn
