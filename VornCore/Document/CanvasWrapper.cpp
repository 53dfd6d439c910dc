#include "VornCore/Document/CanvasWrapper.h"

#include "VornCore/JSON/detail/JSONValueCoding.h"

namespace vorn {

using namespace jsoncoding;

void JSONCoder<CanvasWrapper>::encode(const CanvasWrapper& w, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter o(out, e);
    o.set("nodes", w.nodes);
    o.setIfPresent("links", w.links);
    o.setIfPresent("annotationAnchors", w.annotationAnchors);
}

std::expected<CanvasWrapper, JSONError> JSONCoder<CanvasWrapper>::decode(const nlohmann::json& v,
                                                                         const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "CanvasWrapper"));
    CanvasWrapper w;
    VORN_TRY(w.nodes, r.required<std::vector<NoteNode>>("nodes"));
    VORN_TRY(w.links, r.optional<std::vector<Link>>("links"));
    VORN_TRY(w.annotationAnchors, r.optional<std::vector<Excerpt>>("annotationAnchors"));
    return w;
}

} // namespace vorn
