#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentMerge.h"

#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocument.h"
#include "Vorn/Vault/Services/CanvasDocuments/StalePortalCheck.h"
#include "VornCore/Document/WritingRecordJSON.h"
#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"
#include "VornCore/Vault/VaultError.h"

#include <map>

namespace vorn {

namespace {

using json = nlohmann::json;

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

std::expected<json, VaultLog::ErrorInfo> rootObject(json root) {
    if (!root.is_object())
        return std::unexpected(VaultLog::ErrorInfo(
            VaultError::operationFailed(QStringLiteral("Cannot decode stored canvas writing"))));
    return root;
}

std::expected<json, VaultLog::ErrorInfo> parseRootObject(const QByteArray& bytes) {
    auto parsed = JSONDecoder::parseValue(view(bytes));
    if (!parsed)
        return std::unexpected(VaultLog::ErrorInfo(parsed.error()));
    return rootObject(std::move(*parsed));
}

std::string normalizedRecordKey(const std::string& id) {
    if (auto uuid = jsoncoding::parseUUID(id))
        return jsoncoding::uuidString(*uuid);
    return id;
}

// Record id -> record, for the records of one array and the marks kept
// inside pending drops.
std::map<std::string, json> storedWritingRecordsByID(const json* records) {
    std::map<std::string, json> out;
    if (!records || !records->is_array())
        return out;
    for (const auto& record : *records) {
        if (!record.is_object())
            continue;
        const auto id = record.find("id");
        if (id != record.end() && id->is_string())
            out[normalizedRecordKey(id->get<std::string>())] = record;
    }
    for (const auto& record : *records) {
        if (!record.is_object())
            continue;
        const auto drop = record.find("pendingDrop");
        if (drop == record.end() || !drop->is_object())
            continue;
        const auto sourceMarks = drop->find("sourceMarks");
        if (sourceMarks == drop->end() || !sourceMarks->is_object())
            continue;
        const auto nested = sourceMarks->find("marks");
        if (nested == sourceMarks->end() || !nested->is_array())
            continue;
        for (const auto& inner : *nested) {
            if (!inner.is_object())
                continue;
            const auto id = inner.find("id");
            if (id == inner.end() || !id->is_string())
                continue;
            const auto key = normalizedRecordKey(id->get<std::string>());
            auto existing = out.find(key);
            if (existing == out.end()) {
                out.emplace(key, inner);
                continue;
            }
            for (auto field = inner.begin(); field != inner.end(); ++field)
                if (!existing->second.contains(field.key()))
                    existing->second[field.key()] = field.value();
        }
    }
    return out;
}

const json* member(const json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void mergeRecords(json& current, const json& stored, const json& previous, std::string_view key,
                  const QSet<QString>& knownFields) {
    const auto it = current.find(key);
    if (it == current.end() || !it->is_array())
        return;
    const auto storedMap = storedWritingRecordsByID(member(stored, key));
    const auto previousMap = storedWritingRecordsByID(member(previous, key));
    for (auto& record : *it) {
        if (!record.is_object())
            continue;
        const auto id = record.find("id");
        if (id == record.end() || !id->is_string())
            continue;
        const auto text = id->get<std::string>();
        const auto match = storedMap.find(text);
        if (match == storedMap.end())
            continue;
        const auto previousMatch = previousMap.find(text);
        record = WritingRecordJSON::merging(
            match->second, previousMatch == previousMap.end() ? nullptr : &previousMatch->second, record,
            knownFields);
    }
}

// Both roots are objects.
std::expected<QByteArray, VaultLog::ErrorInfo> merged(json current, json stored) {
    // What this version understands of the stored file: decoded from the
    // parsed tree (with the legacy date form as the fallback) and encoded
    // again.
    const auto& service = JSONCodingService::shared();
    auto decoded = JSONCoder<CanvasData>::decode(stored, service.decoder());
    if (!decoded)
        decoded = JSONCoder<CanvasData>::decode(stored, service.legacyDecoder());
    if (!decoded)
        return std::unexpected(VaultLog::ErrorInfo(decoded.error()));
    json previous;
    JSONCoder<CanvasData>::encode(*decoded, service.encoder(), previous);
    if (!previous.is_object())
        previous = json::object();

    mergeRecords(current, stored, previous, "marks", Mark::storedJSONFields());
    mergeRecords(current, stored, previous, "annotationAnchors", Excerpt::storedJSONFields());

    // The result starts as the stored tree. Each key is looked at once, so
    // its stored value is still in place when it is compared.
    json result = std::move(stored);
    for (const auto key : CanvasData::rootKeys) {
        const auto now = current.find(key);
        const json* before = member(previous, key);
        const json* kept = member(result, key);
        // Stale portals read as clean ones, so previous and current agree on
        // them; the stored form still has to go.
        const bool stale = key == "nodes" && kept && holdsStalePortal(*kept);
        if (now != current.end() && before && kept && !stale && WritingRecordJSON::deepEqual(*before, *now))
            continue;
        if (now != current.end())
            result[std::string(key)] = std::move(*now);
        else
            result.erase(std::string(key));
    }

    auto text = JSONWriter::write(result);
    if (!text)
        return std::unexpected(VaultLog::ErrorInfo(text.error()));
    return QByteArray::fromStdString(*text);
}

} // namespace

std::expected<QByteArray, VaultLog::ErrorInfo> mergedCanvasJSON(const QByteArray& currentBytes,
                                                                const QByteArray& storedBytes) {
    auto stored = parseRootObject(storedBytes);
    if (!stored)
        return std::unexpected(stored.error());
    auto current = parseRootObject(currentBytes);
    if (!current)
        return std::unexpected(current.error());
    return merged(std::move(*current), std::move(*stored));
}

std::expected<QByteArray, VaultLog::ErrorInfo> mergedCanvasValueJSON(json current,
                                                                     const QByteArray& storedBytes) {
    auto stored = parseRootObject(storedBytes);
    if (!stored)
        return std::unexpected(stored.error());
    auto root = rootObject(std::move(current));
    if (!root)
        return std::unexpected(root.error());
    return merged(std::move(*root), std::move(*stored));
}

} // namespace vorn
