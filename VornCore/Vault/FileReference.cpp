#include "VornCore/Vault/FileReference.h"

#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <ostream>

namespace vorn {

using namespace jsoncoding;

void JSONCoder<FileReference>::encode(const FileReference& v, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("id", v.id);
    w.set("nodeId", v.nodeId);
    w.set("canvasPath", v.canvasPath);
    w.set("referencedPath", v.referencedPath);
    w.set("referenceType", v.referenceType);
}

std::expected<FileReference, JSONError> JSONCoder<FileReference>::decode(const nlohmann::json& v,
                                                                         const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "FileReference"));
    FileReference f;
    VORN_TRY(f.id, r.required<QUuid>("id"));
    VORN_TRY(f.nodeId, r.required<QUuid>("nodeId"));
    VORN_TRY(f.canvasPath, r.required<QString>("canvasPath"));
    VORN_TRY(f.referencedPath, r.required<QString>("referencedPath"));
    VORN_TRY(f.referenceType, r.required<FileReference::ReferenceType>("referenceType"));
    return f;
}

std::ostream& operator<<(std::ostream& os, const FileReference& r) {
    return os << "FileReference(" << uuidString(r.id) << ", node " << uuidString(r.nodeId) << ", "
              << r.canvasPath.toStdString() << " -> " << r.referencedPath.toStdString() << ", "
              << rawValue(r.referenceType) << ')';
}

} // namespace vorn
