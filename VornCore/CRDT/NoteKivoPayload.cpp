#include "VornCore/CRDT/NoteKivoPayload.h"

#include "VornCore/JSON/Date.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"
#include "VornCore/Text/CanonicalText.h"

#include <ostream>

namespace vorn {

using namespace jsoncoding;

std::int64_t notePayloadNowMs() {
    return Date::now().truncatedUnixMilliseconds();
}

bool operator==(const NoteMetaPayload& a, const NoteMetaPayload& b) {
    return text::canonicallyEqual(a.workspaceId, b.workspaceId) &&
           text::canonicallyEqual(a.noteLogicalId, b.noteLogicalId) &&
           text::canonicallyEqual(a.canonicalRefPath, b.canonicalRefPath) &&
           text::canonicallyEqual(a.title, b.title) && a.createdAtMs == b.createdAtMs &&
           a.updatedAtMs == b.updatedAtMs;
}

bool operator==(const FrontmatterPayload& a, const FrontmatterPayload& b) {
    return text::canonicallyEqual(a.tags, b.tags) && text::canonicallyEqual(a.attrs, b.attrs);
}

bool operator==(const NoteKivoPayload& a, const NoteKivoPayload& b) {
    return a.schemaVersion == b.schemaVersion && a.meta == b.meta && a.frontmatter == b.frontmatter &&
           text::canonicallyEqual(a.body, b.body) && text::canonicallyEqual(a.backlinks, b.backlinks);
}

NoteKivoPayload NoteKivoPayload::empty(const QString& workspaceId, const QString& noteLogicalId,
                                       const QString& canonicalRefPath, const QString& title) {
    NoteKivoPayload p;
    p.schemaVersion = NoteWireSchema::version;
    const std::int64_t now = notePayloadNowMs();
    p.meta = {workspaceId, noteLogicalId, canonicalRefPath, title, now, now};
    return p;
}

void PrintTo(const NoteKivoPayload& p, std::ostream* os) {
    auto text =
        JSONEncoder({.prettyPrinted = false, .sortedKeys = true}, JSONDateStrategy::iso8601).encode(p);
    *os << (text ? *text : std::string("<unencodable note payload>"));
}

void JSONCoder<NoteMetaPayload>::encode(const NoteMetaPayload& v, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("workspaceId", v.workspaceId);
    w.set("noteLogicalId", v.noteLogicalId);
    w.set("canonicalRefPath", v.canonicalRefPath);
    w.set("title", v.title);
    w.set("createdAtMs", v.createdAtMs);
    w.set("updatedAtMs", v.updatedAtMs);
}

std::expected<NoteMetaPayload, JSONError> JSONCoder<NoteMetaPayload>::decode(const nlohmann::json& v,
                                                                             const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "NoteMetaPayload"));
    NoteMetaPayload m;
    VORN_TRY(m.workspaceId, r.required<QString>("workspaceId"));
    VORN_TRY(m.noteLogicalId, r.required<QString>("noteLogicalId"));
    VORN_TRY(m.canonicalRefPath, r.required<QString>("canonicalRefPath"));
    VORN_TRY(m.title, r.required<QString>("title"));
    VORN_TRY(m.createdAtMs, r.required<std::int64_t>("createdAtMs"));
    VORN_TRY(m.updatedAtMs, r.required<std::int64_t>("updatedAtMs"));
    return m;
}

void JSONCoder<FrontmatterPayload>::encode(const FrontmatterPayload& v, const JSONEncoder& e,
                                           nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("tags", v.tags);
    json attrs = json::object();
    for (const auto& [key, value] : v.attrs)
        attrs[key.toStdString()] = value.toStdString();
    out["attrs"] = std::move(attrs);
}

std::expected<FrontmatterPayload, JSONError> JSONCoder<FrontmatterPayload>::decode(const nlohmann::json& v,
                                                                                   const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "FrontmatterPayload"));
    FrontmatterPayload f;
    VORN_TRY(f.tags, r.required<QStringList>("tags"));
    auto attrs = v.find("attrs");
    if (attrs == v.end())
        return std::unexpected(JSONError::keyNotFound("attrs"));
    if (attrs->is_null())
        return std::unexpected(JSONError::valueNotFound("Dictionary").atKey("attrs"));
    if (!attrs->is_object())
        return std::unexpected(JSONError::typeMismatch("Dictionary", foundTypeName(*attrs)).atKey("attrs"));
    for (const auto& [key, value] : attrs->items()) {
        auto text = ValueCoding<QString>::decode(value, d);
        if (!text)
            return std::unexpected(std::move(text.error().atKey(key).atKey("attrs")));
        f.attrs.insert_or_assign(QString::fromStdString(key), std::move(*text));
    }
    return f;
}

void JSONCoder<NoteKivoPayload>::encode(const NoteKivoPayload& v, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("schemaVersion", v.schemaVersion);
    w.set("meta", v.meta);
    w.set("frontmatter", v.frontmatter);
    w.set("body", v.body);
    w.set("backlinks", v.backlinks);
}

std::expected<NoteKivoPayload, JSONError> JSONCoder<NoteKivoPayload>::decode(const nlohmann::json& v,
                                                                             const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "NoteKivoPayload"));
    NoteKivoPayload p;
    VORN_TRY(p.schemaVersion, r.required<std::int64_t>("schemaVersion"));
    VORN_TRY(p.meta, r.required<NoteMetaPayload>("meta"));
    VORN_TRY(p.frontmatter, r.required<FrontmatterPayload>("frontmatter"));
    VORN_TRY(p.body, r.required<QString>("body"));
    VORN_TRY(p.backlinks, r.required<QStringList>("backlinks"));
    return p;
}

} // namespace vorn
