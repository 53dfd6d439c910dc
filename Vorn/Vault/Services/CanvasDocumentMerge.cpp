#include "Vorn/Vault/Services/CanvasDocumentMerge.h"

#include "Vorn/Vault/Services/CanvasDocument.h"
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

std::expected<json, VaultLog::ErrorInfo> parseRootObject(const QByteArray& bytes) {
    json root;
    auto parsed = JSONDecoder::parse(view(bytes), [&](const json& value) { root = value; });
    if (!parsed)
        return std::unexpected(VaultLog::ErrorInfo(parsed.error()));
    if (!root.is_object())
        return std::unexpected(VaultLog::ErrorInfo(
            VaultError::operationFailed(QStringLiteral("Cannot decode stored canvas writing"))));
    return root;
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

} // namespace

std::expected<QByteArray, VaultLog::ErrorInfo> mergedCanvasJSON(const QByteArray& currentBytes,
                                                                const QByteArray& storedBytes) {
    auto stored = parseRootObject(storedBytes);
    if (!stored)
        return std::unexpected(stored.error());
    auto current = parseRootObject(currentBytes);
    if (!current)
        return std::unexpected(current.error());

    const auto& service = JSONCodingService::shared();
    auto decoded = service.decodeWithFallback<CanvasData>(view(storedBytes));
    if (!decoded)
        return std::unexpected(VaultLog::ErrorInfo(decoded.error()));
    auto reencoded = service.encoder().encode(*decoded);
    if (!reencoded)
        return std::unexpected(VaultLog::ErrorInfo(reencoded.error()));
    json previous = json::object();
    auto parsed = JSONDecoder::parse(*reencoded, [&](const json& value) {
        if (value.is_object())
            previous = value;
    });
    if (!parsed)
        return std::unexpected(VaultLog::ErrorInfo(parsed.error()));

    mergeRecords(*current, *stored, previous, "marks", Mark::storedJSONFields());
    mergeRecords(*current, *stored, previous, "annotationAnchors", Excerpt::storedJSONFields());

    json result = *stored;
    for (const auto key : CanvasData::rootKeys) {
        const json* now = member(*current, key);
        const json* before = member(previous, key);
        const json* kept = member(*stored, key);
        if (now && before && kept && WritingRecordJSON::deepEqual(*before, *now))
            continue;
        if (now)
            result[std::string(key)] = *now;
        else
            result.erase(std::string(key));
    }

    auto text = JSONWriter::write(result);
    if (!text)
        return std::unexpected(VaultLog::ErrorInfo(text.error()));
    return QByteArray::fromStdString(*text);
}

} // namespace vorn
