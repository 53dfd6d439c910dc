// The canvas document reader and the payload's JSON byte form.
//
// The structured read, container by container:
//   1 meta: "workspaceId" and "canvasLogicalId" must be texts, else no
//     payload and nothing further is read; the path and title default to
//     "", the times to 0
//   2 "vorn-canvas-doc": "schemaVersion" (default 1), and later
//     "excerptSchemaVersion" (absent unless an integer)
//   3 the element maps (nodes, links, strokes, diagram primitives, excerpts,
//     marks, interpretations): each entry's text decoded as its element, the
//     entry skipped when it is no text or does not decode
//   4 membership and 5 tombstones: the text entries
//   6 stroke order: the list's texts in order, duplicates kept
//   7 tombstones applied: node, link, diagramPrimitive and excerpt ids leave
//     their maps; a mark id leaves marks, interpretations and every
//     membership pointing at it; stroke tombstones remove nothing
// A value of the wrong kind anywhere reads as empty or the default. The
// document holds no viewport: it reads (1, 0, 0).

#include "VornCore/CRDT/CanvasKivoDocument.h"
#include "VornCore/JSON/JSONCodingService.h"

#include <ostream>
#include <string_view>

namespace vorn {

std::string CanvasKivoError::message() const {
    if (const auto* e = engineError())
        return e->message;
    if (const auto* e = jsonError())
        return e->message();
    return "The canvas document holds no readable canvas meta.";
}

std::ostream& operator<<(std::ostream& os, const CanvasKivoError& e) {
    if (const auto* engine = e.engineError())
        return os << *engine;
    if (const auto* json = e.jsonError())
        return os << *json;
    return os << "CanvasKivoDecodeError::missingStructuredMeta";
}

namespace CanvasKivoAdapter {

namespace {

using kivo_ffi::KivoValue;

// The shallow value of a root map; empty when it is no map.
KivoValue::Map canvasReadRootMap(const kivo_ffi::KivoDoc& doc, const char* name) {
    auto map = doc.get_map(name);
    if (!map)
        return {};
    auto value = (*map)->get_value();
    if (!value)
        return {};
    if (auto* entries = std::get_if<KivoValue::Map>(&value->v))
        return std::move(*entries);
    return {};
}

const std::string* canvasReadText(const KivoValue::Map& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second.as<std::string>();
}

std::optional<std::int64_t> canvasReadInteger(const KivoValue::Map& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    if (const auto* i = it->second.as<std::int64_t>())
        return *i;
    return std::nullopt;
}

template <class T>
std::map<QString, T> decodeElementMap(const kivo_ffi::KivoDoc& doc, const char* name) {
    const JSONDecoder decoder = JSONCodingService().decoder();
    std::map<QString, T> out;
    for (const auto& [key, value] : canvasReadRootMap(doc, name)) {
        const auto* text = value.template as<std::string>();
        if (!text)
            continue;
        if (auto element = decoder.decode<T>(*text))
            out.emplace(QString::fromStdString(key), std::move(*element));
    }
    return out;
}

std::map<QString, QString> canvasDecodeStringMap(const kivo_ffi::KivoDoc& doc, const char* name) {
    std::map<QString, QString> out;
    for (const auto& [key, value] : canvasReadRootMap(doc, name)) {
        if (const auto* text = value.template as<std::string>())
            out.emplace(QString::fromStdString(key), QString::fromStdString(*text));
    }
    return out;
}

std::vector<QString> canvasReadStrokeOrder(const kivo_ffi::KivoDoc& doc) {
    std::vector<QString> order;
    auto list = doc.get_list(CanvasContainer::strokeOrder);
    if (!list)
        return order;
    auto value = (*list)->get_value();
    if (!value)
        return order;
    if (const auto* items = value->as<KivoValue::List>()) {
        order.reserve(items->size());
        for (const auto& item : *items) {
            if (const auto* id = item.as<std::string>())
                order.push_back(QString::fromStdString(*id));
        }
    }
    return order;
}

void canvasApplyTombstones(CanvasKivoPayload& p) {
    for (const auto& [id, kind] : p.tombstones) {
        if (kind == QLatin1String(CanvasTombstoneKind::node)) {
            p.nodes.erase(id);
        } else if (kind == QLatin1String(CanvasTombstoneKind::link)) {
            p.links.erase(id);
        } else if (kind == QLatin1String(CanvasTombstoneKind::diagramPrimitive)) {
            p.diagramPrimitives.erase(id);
        } else if (kind == QLatin1String(CanvasTombstoneKind::excerpt)) {
            p.excerpts.erase(id);
        } else if (kind == QLatin1String(CanvasTombstoneKind::mark)) {
            p.marks.erase(id);
            p.markInterpretations.erase(id);
            p.markMembership.eraseIf([&](const auto& entry) { return entry.second == id; });
        }
    }
}

} // namespace

std::optional<CanvasKivoPayload> decodePayloadFromStructuredContainers(const kivo_ffi::KivoDoc& doc) {
    const KivoValue::Map meta = canvasReadRootMap(doc, CanvasContainer::meta);
    const std::string* workspaceId = canvasReadText(meta, "workspaceId");
    const std::string* canvasLogicalId = canvasReadText(meta, "canvasLogicalId");
    if (!workspaceId || !canvasLogicalId)
        return std::nullopt;

    CanvasKivoPayload p;
    p.meta.workspaceId = QString::fromStdString(*workspaceId);
    p.meta.canvasLogicalId = QString::fromStdString(*canvasLogicalId);
    if (const auto* path = canvasReadText(meta, "canonicalCanvasPath"))
        p.meta.canonicalCanvasPath = QString::fromStdString(*path);
    if (const auto* title = canvasReadText(meta, "title"))
        p.meta.title = QString::fromStdString(*title);
    p.meta.createdAtMs = canvasReadInteger(meta, "createdAtMs").value_or(0);
    p.meta.updatedAtMs = canvasReadInteger(meta, "updatedAtMs").value_or(0);

    const KivoValue::Map docMap = canvasReadRootMap(doc, CanvasContainer::doc);
    p.schemaVersion = canvasReadInteger(docMap, "schemaVersion").value_or(1);

    p.nodes = decodeElementMap<NodePayload>(doc, CanvasContainer::nodes);
    p.links = decodeElementMap<LinkPayload>(doc, CanvasContainer::links);
    p.strokes = decodeElementMap<StrokePayload>(doc, CanvasContainer::strokes);
    p.diagramPrimitives = decodeElementMap<DiagramPrimitivePayload>(doc, CanvasContainer::diagramPrimitives);
    p.excerpts = decodeElementMap<Excerpt>(doc, CanvasContainer::excerpts);
    p.marks = decodeElementMap<MarkPayload>(doc, CanvasContainer::marks);
    p.markInterpretations =
        decodeElementMap<MarkInterpretationPayload>(doc, CanvasContainer::markInterpretations);
    p.markMembership = canvasDecodeStringMap(doc, CanvasContainer::markMembership);
    p.tombstones = canvasDecodeStringMap(doc, CanvasContainer::tombstones);
    p.strokeOrder = canvasReadStrokeOrder(doc);
    canvasApplyTombstones(p);
    p.excerptSchemaVersion = canvasReadInteger(docMap, "excerptSchemaVersion");
    p.viewport = {1.0, 0, 0};
    return p;
}

CanvasKivoResult<CanvasKivoPayload> decodePayloadFromDoc(const kivo_ffi::KivoDoc& doc) {
    if (auto p = decodePayloadFromStructuredContainers(doc))
        return std::move(*p);
    return std::unexpected(CanvasKivoError{CanvasKivoDecodeError::missingStructuredMeta});
}

std::expected<KivoBytes, JSONError> encodePayload(const CanvasKivoPayload& payload) {
    auto text = JSONCodingService().encoder().encode(payload);
    if (!text)
        return std::unexpected(std::move(text).error());
    return KivoBytes(text->begin(), text->end());
}

std::expected<CanvasKivoPayload, JSONError> decodePayload(KivoByteView bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return JSONCodingService().decoder().decode<CanvasKivoPayload>(text);
}

} // namespace CanvasKivoAdapter
} // namespace vorn
