#include "VornCore/Vault/WorkspaceIndexEntry.h"

#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <ostream>

namespace vorn {

using namespace jsoncoding;

void JSONCoder<WorkspaceIndexEntry>::encode(const WorkspaceIndexEntry& v, const JSONEncoder& e,
                                            nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("uuid", v.uuid);
    w.set("kind", v.kind);
    w.set("path", v.path);
    w.set("contentHash", v.contentHash);
    w.set("updatedAtMs", v.updatedAtMs);
    w.setIfPresent("fileIdentity", v.fileIdentity);
}

std::expected<WorkspaceIndexEntry, JSONError> JSONCoder<WorkspaceIndexEntry>::decode(const nlohmann::json& v,
                                                                                     const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "WorkspaceIndexEntry"));
    WorkspaceIndexEntry entry;
    VORN_TRY(entry.uuid, r.required<QUuid>("uuid"));
    VORN_TRY(entry.kind, r.required<DocumentKind>("kind"));
    VORN_TRY(entry.path, r.required<QString>("path"));
    VORN_TRY(entry.contentHash, r.required<QString>("contentHash"));
    VORN_TRY(entry.updatedAtMs, r.required<std::int64_t>("updatedAtMs"));
    VORN_TRY(entry.fileIdentity, r.optional<QString>("fileIdentity"));
    return entry;
}

std::ostream& operator<<(std::ostream& os, const WorkspaceIndexEntry& e) {
    os << "WorkspaceIndexEntry(" << uuidString(e.uuid) << ", " << rawValue(e.kind) << ", "
       << e.path.toStdString() << ", hash " << e.contentHash.toStdString() << ", " << e.updatedAtMs;
    if (e.fileIdentity)
        os << ", " << e.fileIdentity->toStdString();
    return os << ')';
}

} // namespace vorn
