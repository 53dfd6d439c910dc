#include "VornCore/Document/CanvasWrapper.h"

#include "VornCore/JSON/detail/JSONValueCoding.h"

namespace vorn {

using namespace jsoncoding;

namespace {

template <class Out>
void encodeCanvasWrapper(const CanvasWrapper& w, const JSONEncoder& e, Out& out) {
    ObjectWriter o(out, e);
    o.setIfPresent("annotationAnchors", w.annotationAnchors);
    o.setIfPresent("links", w.links);
    o.set("nodes", w.nodes);
}

template <class Json>
std::expected<CanvasWrapper, JSONError> decodeCanvasWrapper(const Json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "CanvasWrapper"));
    CanvasWrapper w;
    VORN_TRY(w.nodes, r.template required<std::vector<NoteNode>>("nodes"));
    VORN_TRY(w.links, r.template optional<std::vector<Link>>("links"));
    VORN_TRY(w.annotationAnchors, r.template optional<std::vector<Excerpt>>("annotationAnchors"));
    return w;
}

} // namespace

VORN_DEFINE_STREAMED_JSON_CODER(CanvasWrapper, encodeCanvasWrapper, decodeCanvasWrapper)

} // namespace vorn
