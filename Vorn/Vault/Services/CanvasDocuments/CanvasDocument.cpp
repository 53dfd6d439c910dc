#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocument.h"

#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <ostream>

namespace vorn {

using namespace jsoncoding;

namespace {

// A JSON object of text keys to values of one coded type.
template <class T>
void encodeKeyedMap(const std::map<QString, T>& map, const JSONEncoder& e, json& out) {
    out = json::object();
    for (const auto& [key, value] : map)
        out[key.toStdString()] = ValueCoding<T>::encode(value, e);
}

template <class T>
void encodeKeyedMap(const std::map<QString, T>& map, const JSONEncoder& e, JSONStreamWriter& out) {
    out.beginObject();
    for (const auto& [key, value] : map) {
        out.key(key.toStdString());
        ValueCoding<T>::write(value, e, out);
    }
    out.endObject();
}

template <class T, class Out>
void setMapIfPresent(Out& out, const JSONEncoder& e, std::string_view key,
                     const std::optional<std::map<QString, T>>& map) {
    if (!map)
        return;
    if constexpr (std::same_as<Out, json>) {
        encodeKeyedMap(*map, e, out[std::string(key)]);
    } else {
        out.key(key);
        encodeKeyedMap(*map, e, out);
    }
}

// Calls use(key, value) for each member of an object, in key order.
template <class Use>
void forEachKeyedMember(const json& object, Use&& use) {
    for (auto it = object.begin(); it != object.end(); ++it)
        use(std::string_view(it.key()), it.value());
}

template <class Use>
void forEachKeyedMember(const JSONNode& object, Use&& use) {
    for (const JSONNode::Member* m = object.membersBegin(); m != object.membersEnd(); ++m)
        use(m->key, *m->value);
}

template <class T, class Json>
std::expected<std::optional<std::map<QString, T>>, JSONError> decodeKeyedMap(const BasicObjectReader<Json>& r,
                                                                             std::string_view key) {
    const Json* v = r.find(key);
    if (!v)
        return std::optional<std::map<QString, T>>();
    if (!v->is_object())
        return std::unexpected(JSONError::typeMismatch("Dictionary", foundTypeName(*v)).atKey(key));
    std::map<QString, T> out;
    std::optional<JSONError> failed;
    forEachKeyedMember(*v, [&](std::string_view member, const Json& element) {
        if (failed)
            return;
        auto value = ValueCoding<T>::decode(element, r.decoder());
        if (!value) {
            failed = std::move(value).error();
            failed->atKey(member).atKey(key);
            return;
        }
        out.emplace(QString::fromUtf8(member.data(), static_cast<qsizetype>(member.size())),
                    std::move(*value));
    });
    if (failed)
        return std::unexpected(std::move(*failed));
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

namespace {

// Keys in sorted order, so that a stream writes them without reordering.
template <class Out>
void encodeCanvasData(const CanvasData& d, const JSONEncoder& e, Out& out) {
    ObjectWriter o(out, e);
    o.setIfPresent("annotationAnchors", d.annotationAnchors);
    o.setIfPresent("diagramPrimitives", d.diagramPrimitives);
    o.setIfPresent("id", d.id);
    o.set("links", d.links);
    setMapIfPresent(out, e, "markInterpretations", d.markInterpretations);
    setMapIfPresent(out, e, "markMembership", d.markMembership);
    o.setIfPresent("marks", d.marks);
    o.set("nodes", d.nodes);
    o.setIfPresent("strokeOrder", d.strokeOrder);
    setMapIfPresent(out, e, "strokes", d.strokes);
    o.setIfPresent("title", d.title);
}

template <class Json>
std::expected<CanvasData, JSONError> decodeCanvasData(const Json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "CanvasData"));
    CanvasData c;
    VORN_TRY(c.id, r.template optional<QUuid>("id"));
    VORN_TRY(c.nodes, r.template required<std::vector<NoteNode>>("nodes"));
    VORN_TRY(c.links, r.template required<std::vector<Link>>("links"));
    VORN_TRY(c.diagramPrimitives, r.template optional<std::vector<DiagramPrimitive>>("diagramPrimitives"));
    VORN_TRY(c.annotationAnchors, r.template optional<std::vector<Excerpt>>("annotationAnchors"));
    VORN_TRY(c.strokes, decodeKeyedMap<StrokePayload>(r, "strokes"));
    VORN_TRY(c.strokeOrder, r.template optional<QStringList>("strokeOrder"));
    VORN_TRY(c.marks, r.template optional<std::vector<Mark>>("marks"));
    VORN_TRY(c.markMembership, decodeKeyedMap<QUuid>(r, "markMembership"));
    VORN_TRY(c.markInterpretations, decodeKeyedMap<MarkInterpretation>(r, "markInterpretations"));
    VORN_TRY(c.title, r.template optional<QString>("title"));
    return c;
}

template <class Out>
void encodeNodesOnly(const NodesOnlyWrapper& w, const JSONEncoder& e, Out& out) {
    ObjectWriter o(out, e);
    o.set("nodes", w.nodes);
}

template <class Json>
std::expected<NodesOnlyWrapper, JSONError> decodeNodesOnly(const Json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "NodesOnlyWrapper"));
    NodesOnlyWrapper w;
    VORN_TRY(w.nodes, r.template required<std::vector<NoteNode>>("nodes"));
    return w;
}

template <class Out>
void encodeTitleProjection(const CanvasTitleProjection& p, const JSONEncoder& e, Out& out) {
    ObjectWriter o(out, e);
    o.setIfPresent("title", p.title);
}

template <class Json>
std::expected<CanvasTitleProjection, JSONError> decodeTitleProjection(const Json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "CanvasTitleProjection"));
    CanvasTitleProjection p;
    VORN_TRY(p.title, r.template optional<QString>("title"));
    return p;
}

// The decoding chain over either form of a parsed document; `firstFailed`
// tells whether the first read (full form, ISO dates) failed.
template <class Json>
std::expected<DecodedCanvasDocument, JSONError> decodeChain(const Json& root, bool& firstFailed) {
    const JSONCodingService service;
    const JSONDecoder iso = service.decoder();
    auto full = JSONCoder<CanvasData>::decode(root, iso);
    firstFailed = !full;
    if (full)
        return DecodedCanvasDocument(std::move(*full));
    const JSONDecoder legacy = service.legacyDecoder();
    full = JSONCoder<CanvasData>::decode(root, legacy);
    if (full)
        return DecodedCanvasDocument(std::move(*full));
    if (auto nodesOnly = JSONCoder<NodesOnlyWrapper>::decode(root, iso))
        return DecodedCanvasDocument(std::move(*nodesOnly));
    if (auto nodesOnly = JSONCoder<NodesOnlyWrapper>::decode(root, legacy))
        return DecodedCanvasDocument(std::move(*nodesOnly));
    return std::unexpected(std::move(full).error());
}

} // namespace

VORN_DEFINE_STREAMED_JSON_CODER(CanvasData, encodeCanvasData, decodeCanvasData)
VORN_DEFINE_STREAMED_JSON_CODER(NodesOnlyWrapper, encodeNodesOnly, decodeNodesOnly)
VORN_DEFINE_STREAMED_JSON_CODER(CanvasTitleProjection, encodeTitleProjection, decodeTitleProjection)

std::expected<DecodedCanvasDocument, JSONError> decodeCanvasDocument(const QByteArray& bytes) {
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (auto tree = JSONTree::parse(text))
        if (auto decoded = decodeCanvasDocumentTree(*tree))
            return std::move(*decoded);
    auto root = JSONDecoder::parseValue(text);
    if (!root)
        return std::unexpected(std::move(root).error());
    return decodeCanvasDocumentValue(*root);
}

std::expected<DecodedCanvasDocument, JSONError> decodeCanvasDocumentValue(const json& root) {
    bool firstFailed = false;
    return decodeChain(root, firstFailed);
}

std::optional<std::expected<DecodedCanvasDocument, JSONError>>
decodeCanvasDocumentTree(const JSONTree& tree) {
    bool firstFailed = false;
    auto decoded = decodeChain(tree.root(), firstFailed);
    if (firstFailed && tree.mayHoldNegativeZero())
        return std::nullopt;
    return decoded;
}

std::ostream& operator<<(std::ostream& os, const CanvasData& data) {
    auto text = JSONCodingService().compactEncoder().encode(data);
    return os << (text ? *text : std::string("<unencodable CanvasData>"));
}

} // namespace vorn
