#include "VornCore/Document/SavedLineRelation.h"

#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <ostream>

namespace vorn {

using namespace jsoncoding;

void JSONCoder<SavedLineRelation>::encode(const SavedLineRelation& s, const JSONEncoder& e,
                                          nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("sourceNodeID", s.sourceNodeID);
    w.set("targetNodeID", s.targetNodeID);
    w.setIfPresent("label", s.label);
}

std::expected<SavedLineRelation, JSONError> JSONCoder<SavedLineRelation>::decode(const nlohmann::json& v,
                                                                                 const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "SavedLineRelation"));
    SavedLineRelation s;
    VORN_TRY(s.sourceNodeID, r.required<QUuid>("sourceNodeID"));
    VORN_TRY(s.targetNodeID, r.required<QUuid>("targetNodeID"));
    VORN_TRY(s.label, r.optional<QString>("label"));
    return s;
}

std::ostream& operator<<(std::ostream& os, const SavedLineRelation& relation) {
    auto text = JSONCodingService().compactEncoder().encode(relation);
    return os << (text ? *text : text.error().message());
}

} // namespace vorn
