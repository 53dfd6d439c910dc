// Reading and rewriting only the node list of a canvas document.
//
// decodeCanvasNodes tries, in order: the legacy container with ISO dates, the
// container with legacy number dates, a bare array of nodes with ISO dates,
// the bare array with number dates; the first that reads wins.
//
// encodeCanvasNodes replaces "nodes" in the stored document and writes it back
// compact with sorted keys, every other key as parsed. When there is no
// document to keep (empty bytes) or the stored document is a bare node list,
// a fresh pretty-printed container {"annotationAnchors": [], "links": [],
// "nodes": [...]} is written. Any other stored bytes (not JSON, a scalar, an
// array that is not a node list) fail the call: writing a nodes-only document
// over them would lose the document's links, marks and ink.

#include "VornCore/Document/CanvasWrapper.h"
#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

namespace vorn {

using namespace jsoncoding;

std::optional<std::vector<NoteNode>> JSONCodingService::decodeCanvasNodes(std::string_view bytes) const {
    std::optional<std::vector<NoteNode>> result;
    auto parsed = JSONDecoder::parse(bytes, [&](const json& root) {
        for (const JSONDecoder& d : {decoder(), legacyDecoder()})
            if (auto w = JSONCoder<CanvasWrapper>::decode(root, d)) {
                result = std::move(w->nodes);
                return;
            }
        for (const JSONDecoder& d : {decoder(), legacyDecoder()})
            if (auto nodes = JSONCoder<std::vector<NoteNode>>::decode(root, d)) {
                result = std::move(*nodes);
                return;
            }
    });
    if (!parsed)
        return std::nullopt;
    return result;
}

std::expected<std::string, JSONError>
JSONCodingService::encodeCanvasNodes(const std::vector<NoteNode>& nodes, std::string_view preserving) const {
    const JSONEncoder pretty = encoder();
    json nodeArray;
    JSONCoder<std::vector<NoteNode>>::encode(nodes, pretty, nodeArray);

    json stored = json::parse(preserving.begin(), preserving.end(), nullptr, /*allow_exceptions=*/false);
    if (!stored.is_discarded() && stored.is_object()) {
        stored["nodes"] = std::move(nodeArray);
        return JSONWriter::write(stored, JSONWriteOptions{.prettyPrinted = false});
    }

    const bool nothingStored = preserving.find_first_not_of(" \t\r\n") == std::string_view::npos;
    const bool storedNodeList = !stored.is_discarded() && stored.is_array() &&
                                (JSONCoder<std::vector<NoteNode>>::decode(stored, decoder()) ||
                                 JSONCoder<std::vector<NoteNode>>::decode(stored, legacyDecoder()));
    if (!nothingStored && !storedNodeList)
        return std::unexpected(JSONError::dataCorrupted(
            "The canvas document could not be read as a JSON object, so its nodes were not rewritten; the "
            "document was left as it is."));

    json wrapper = json::object();
    wrapper["nodes"] = std::move(nodeArray);
    wrapper["links"] = json::array();
    wrapper["annotationAnchors"] = json::array();
    return pretty.write(wrapper);
}

} // namespace vorn
