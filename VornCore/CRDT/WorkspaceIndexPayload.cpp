#include "VornCore/CRDT/WorkspaceIndexPayload.h"

#include "VornCore/JSON/detail/ListCoding.h"
#include "VornCore/Text/CanonicalText.h"

#include <algorithm>
#include <ostream>
#include <vector>

namespace vorn {

using namespace jsoncoding;

namespace {

bool indexEntryMapsEqual(const std::map<QString, IndexEntryPayload>& a,
                         const std::map<QString, IndexEntryPayload>& b) {
    if (a.size() != b.size())
        return false;
    using Keyed = std::vector<std::pair<QString, const IndexEntryPayload*>>;
    auto keyed = [](const std::map<QString, IndexEntryPayload>& m) {
        Keyed out;
        for (const auto& [key, entry] : m)
            out.emplace_back(key.normalized(QString::NormalizationForm_C), &entry);
        std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        return out;
    };
    const Keyed left = keyed(a);
    const Keyed right = keyed(b);
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (left[i].first != right[i].first || !(*left[i].second == *right[i].second))
            return false;
    }
    return true;
}

template <class T>
void indexPrint(const T& value, std::ostream* os) {
    auto text =
        JSONEncoder({.prettyPrinted = false, .sortedKeys = true}, JSONDateStrategy::iso8601).encode(value);
    *os << (text ? *text : std::string("<unencodable index value>"));
}

} // namespace

bool operator==(const IndexEntryPayload& a, const IndexEntryPayload& b) {
    return a.deleted == b.deleted && a.lastUpdatedMs == b.lastUpdatedMs &&
           text::canonicallyEqual(a.logicalId, b.logicalId) &&
           text::canonicallyEqual(a.canonicalPath, b.canonicalPath) &&
           text::canonicallyEqual(a.title, b.title);
}

bool operator==(const WorkspaceIndexPayload& a, const WorkspaceIndexPayload& b) {
    return a.schemaVersion == b.schemaVersion && indexEntryMapsEqual(a.canvases, b.canvases) &&
           indexEntryMapsEqual(a.notes, b.notes) && text::canonicallyEqual(a.pathAliases, b.pathAliases);
}

void PrintTo(const IndexEntryPayload& entry, std::ostream* os) {
    indexPrint(entry, os);
}

void PrintTo(const WorkspaceIndexPayload& payload, std::ostream* os) {
    indexPrint(payload, os);
}

void JSONCoder<IndexEntryPayload>::encode(const IndexEntryPayload& v, const JSONEncoder& e,
                                          nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("canonicalPath", v.canonicalPath);
    w.set("deleted", v.deleted);
    w.set("lastUpdatedMs", v.lastUpdatedMs);
    w.set("logicalId", v.logicalId);
    w.set("title", v.title);
}

std::expected<IndexEntryPayload, JSONError> JSONCoder<IndexEntryPayload>::decode(const nlohmann::json& v,
                                                                                 const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "IndexEntryPayload"));
    IndexEntryPayload entry;
    VORN_TRY(entry.canonicalPath, r.required<QString>("canonicalPath"));
    VORN_TRY(entry.deleted, r.required<bool>("deleted"));
    VORN_TRY(entry.lastUpdatedMs, r.required<std::int64_t>("lastUpdatedMs"));
    VORN_TRY(entry.logicalId, r.required<QString>("logicalId"));
    VORN_TRY(entry.title, r.required<QString>("title"));
    return entry;
}

void JSONCoder<WorkspaceIndexPayload>::encode(const WorkspaceIndexPayload& v, const JSONEncoder& e,
                                              nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("schemaVersion", v.schemaVersion);
    out["canvases"] = encodeMap(v.canvases, e);
    out["notes"] = encodeMap(v.notes, e);
    out["pathAliases"] = encodeMap(v.pathAliases, e);
}

std::expected<WorkspaceIndexPayload, JSONError>
JSONCoder<WorkspaceIndexPayload>::decode(const nlohmann::json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "WorkspaceIndexPayload"));
    WorkspaceIndexPayload p;
    VORN_TRY(p.schemaVersion, r.required<std::int64_t>("schemaVersion"));
    VORN_TRY(p.canvases, requiredMap<IndexEntryPayload>(v, "canvases", d));
    VORN_TRY(p.notes, requiredMap<IndexEntryPayload>(v, "notes", d));
    VORN_TRY(p.pathAliases, requiredMap<QString>(v, "pathAliases", d));
    return p;
}

} // namespace vorn
