#include "VornCore/Document/CanvasWritingSizeMigration.h"

#include "VornCore/JSON/JSONTree.h"
#include "VornCore/JSON/JSONWriter.h"

#include <nlohmann/json.hpp>

namespace vorn::CanvasWritingSizeMigration {

using json = nlohmann::json;

namespace {

bool isArrayOfObjects(const json& v) {
    if (!v.is_array())
        return false;
    for (const json& e : v)
        if (!e.is_object())
            return false;
    return true;
}

bool isArrayOfObjectNodes(const JSONNode& v) {
    if (!v.is_array())
        return false;
    for (const JSONNode& e : v)
        if (!e.is_object())
            return false;
    return true;
}

bool backfillRecord(json& record) {
    bool changed = false;
    if (!record.contains("fontSize")) {
        record["fontSize"] = 17;
        changed = true;
    }
    if (!record.contains("textAlignment")) {
        record["textAlignment"] = "left";
        changed = true;
    }
    const auto drop = record.find("pendingDrop");
    if (drop != record.end() && drop->is_object()) {
        const auto sourceMarks = drop->find("sourceMarks");
        if (sourceMarks != drop->end() && sourceMarks->is_object()) {
            const auto marks = sourceMarks->find("marks");
            if (marks != sourceMarks->end() && isArrayOfObjects(*marks)) {
                for (json& nested : *marks)
                    changed = backfillRecord(nested) || changed;
            }
        }
    }
    return changed;
}

// backfillRecord's walk, without the changes: whether it would make one.
bool recordNeedsBackfill(const JSONNode& record) {
    if (!record.find("fontSize") || !record.find("textAlignment"))
        return true;
    const JSONNode* drop = record.find("pendingDrop");
    if (!drop || !drop->is_object())
        return false;
    const JSONNode* sourceMarks = drop->find("sourceMarks");
    if (!sourceMarks || !sourceMarks->is_object())
        return false;
    const JSONNode* marks = sourceMarks->find("marks");
    if (!marks || !isArrayOfObjectNodes(*marks))
        return false;
    for (const JSONNode& nested : *marks)
        if (recordNeedsBackfill(nested))
            return true;
    return false;
}

std::expected<json, JSONError> read(const QByteArray& bytes) {
    json root = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded())
        return std::unexpected(JSONError::dataCorrupted("The given data was not valid JSON."));
    // The platform reader without the fragments option refuses bare scalars.
    if (!root.is_object() && !root.is_array())
        return std::unexpected(JSONError::dataCorrupted("The given data was not valid JSON."));
    return root;
}

std::expected<std::optional<QByteArray>, JSONError> written(const json& root) {
    auto bytes = JSONWriter::write(root);
    if (!bytes)
        return std::unexpected(std::move(bytes).error());
    return std::optional<QByteArray>(QByteArray::fromStdString(*bytes));
}

} // namespace

bool backfillDocument(json& root) {
    if (!root.is_object())
        return false;
    bool changed = false;
    for (const char* key : {"marks", "annotationAnchors"}) {
        const auto it = root.find(key);
        if (it == root.end() || !isArrayOfObjects(*it))
            continue;
        for (json& record : *it)
            changed = backfillRecord(record) || changed;
    }
    return changed;
}

bool needsBackfill(const JSONNode& root) {
    if (!root.is_object())
        return false;
    for (const char* key : {"marks", "annotationAnchors"}) {
        const JSONNode* records = root.find(key);
        if (!records || !isArrayOfObjectNodes(*records))
            continue;
        for (const JSONNode& record : *records)
            if (recordNeedsBackfill(record))
                return true;
    }
    return false;
}

std::expected<std::optional<QByteArray>, JSONError> backfill(const QByteArray& bytes) {
    auto root = read(bytes);
    if (!root)
        return std::unexpected(std::move(root).error());
    if (!backfillDocument(*root))
        return std::optional<QByteArray>();
    return written(*root);
}

std::expected<std::optional<QByteArray>, JSONError> backfillRecordJSON(const QByteArray& bytes) {
    auto root = read(bytes);
    if (!root)
        return std::unexpected(std::move(root).error());
    if (!root->is_object() || !backfillRecord(*root))
        return std::optional<QByteArray>();
    return written(*root);
}

} // namespace vorn::CanvasWritingSizeMigration
