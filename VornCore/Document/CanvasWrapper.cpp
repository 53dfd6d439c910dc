#include "VornCore/Document/CanvasWrapper.h"

#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

namespace vorn {

using namespace jsoncoding;

void JSONCoder<CanvasWrapper>::encode(const CanvasWrapper& w, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter o(out, e);
    o.set("nodes", w.nodes);
    o.setIfPresent("links", w.links);
    if (w.annotationAnchors) {
        json anchors = json::parse(*w.annotationAnchors, nullptr, false);
        out["annotationAnchors"] = anchors.is_array() ? std::move(anchors) : json::array();
    }
}

std::expected<CanvasWrapper, JSONError> JSONCoder<CanvasWrapper>::decode(const nlohmann::json& v,
                                                                         const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "CanvasWrapper"));
    CanvasWrapper w;
    VORN_TRY(w.nodes, r.required<std::vector<NoteNode>>("nodes"));
    VORN_TRY(w.links, r.optional<std::vector<Link>>("links"));
    if (const json* anchors = r.find("annotationAnchors")) {
        if (!anchors->is_array())
            return std::unexpected(JSONError::typeMismatch("Array<Excerpt>", foundTypeName(*anchors))
                                       .atKey("annotationAnchors"));
        std::size_t i = 0;
        for (const auto& a : *anchors) {
            if (!a.is_object())
                return std::unexpected(JSONError::typeMismatch("Excerpt", foundTypeName(a))
                                           .atIndex(i)
                                           .atKey("annotationAnchors"));
            ++i;
        }
        auto text = JSONWriter::write(*anchors);
        if (!text)
            return std::unexpected(std::move(text.error().atKey("annotationAnchors")));
        w.annotationAnchors = std::move(*text);
    }
    return w;
}

} // namespace vorn
