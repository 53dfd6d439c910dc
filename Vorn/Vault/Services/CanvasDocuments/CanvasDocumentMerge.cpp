#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentMerge.h"

#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocument.h"
#include "Vorn/Vault/Services/CanvasDocuments/StalePortalCheck.h"
#include "VornCore/Document/WritingRecordJSON.h"
#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"
#include "VornCore/Vault/VaultError.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <pthread.h>
#include <vector>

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

void mergeRecords(json& current, const json& stored, const json& previous, std::string_view key,
                  const QSet<QString>& knownFields) {
    const auto it = current.find(key);
    if (it == current.end() || !it->is_array())
        return;
    const auto storedMap = storedWritingRecordsByID(jsoncoding::findMember(stored, key));
    const auto previousMap = storedWritingRecordsByID(jsoncoding::findMember(previous, key));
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

// What this version understands of the stored file: decoded from the
// parsed tree (with the legacy date form as the fallback) and encoded again.
std::expected<json, VaultLog::ErrorInfo> previousRoot(const json& stored) {
    const JSONCodingService service;
    auto decoded = JSONCoder<CanvasData>::decode(stored, service.decoder());
    if (!decoded)
        decoded = JSONCoder<CanvasData>::decode(stored, service.legacyDecoder());
    if (!decoded)
        return std::unexpected(VaultLog::ErrorInfo(decoded.error()));
    json previous;
    JSONCoder<CanvasData>::encode(*decoded, service.encoder(), previous);
    if (!previous.is_object())
        previous = json::object();
    return previous;
}

// Both roots are objects.
std::expected<QByteArray, VaultLog::ErrorInfo> merged(json current, json stored) {
    auto previousOrError = previousRoot(stored);
    if (!previousOrError)
        return std::unexpected(previousOrError.error());
    const json previous = std::move(*previousOrError);

    mergeRecords(current, stored, previous, "marks", Mark::storedJSONFields());
    mergeRecords(current, stored, previous, "annotationAnchors", Excerpt::storedJSONFields());

    // The result starts as the stored tree. Each key is looked at once, so
    // its stored value is still in place when it is compared.
    json result = std::move(stored);
    for (const auto key : CanvasData::rootKeys) {
        const auto now = current.find(key);
        const json* before = jsoncoding::findMember(previous, key);
        const json* kept = jsoncoding::findMember(result, key);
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

// `"key":value` as the writer puts the member inside a compact root
// object: written as a root of that one member, so that the key's escaping
// and the value's nesting depth are the writer's own. `value` is lent.
std::expected<std::string, JSONError> memberText(const std::string& key, json& value) {
    json root = json::object();
    json& slot = root[key];
    slot.swap(value);
    auto text = JSONWriter::write(root);
    slot.swap(value);
    if (!text)
        return text;
    text->pop_back();
    text->erase(0, 1);
    return text;
}

// The records the merge of "marks" and "annotationAnchors" reads, as a root
// holding only those keys.
json recordRoot(const json& root) {
    json out = json::object();
    for (const char* key : {"marks", "annotationAnchors"})
        if (const json* records = jsoncoding::findMember(root, key))
            out[key] = *records;
    return out;
}

// Whether previous's member (its text) and current's are equal JSON.
bool sameMember(const std::string& previousText, const std::string& currentText, const std::string& key,
                const json& current) {
    if (previousText == currentText)
        return true;
    auto previous = JSONDecoder::parseValue("{" + previousText + "}");
    if (!previous || !previous->is_object())
        return false;
    const json* value = jsoncoding::findMember(*previous, key);
    return value && WritingRecordJSON::deepEqual(*value, current);
}

using FormFuture = std::shared_future<std::shared_ptr<const StoredCanvasForm>>;

// The workers started to take forms. A process forked while one of them
// runs could give the child a lock that thread held (the allocator's) and
// no thread to release it, so fork() first waits for every one of them to
// end (waiting on a worker's future joins its thread).
struct StoredFormWorkers {
    std::mutex mutex;
    std::vector<FormFuture> started;
};

StoredFormWorkers& storedFormWorkers() {
    static StoredFormWorkers workers;
    return workers;
}

void endStoredFormWorkers() {
    StoredFormWorkers& workers = storedFormWorkers();
    const std::lock_guard lock(workers.mutex);
    for (const FormFuture& form : workers.started)
        form.wait();
    workers.started.clear();
}

void rememberStoredFormWorker(const FormFuture& form) {
    static std::once_flag installed;
    // The list is made before the exit handler is registered, so that it is
    // destroyed after the handler ran: a process that exits also waits for
    // the workers, rather than ending (and checking its heap for leaks)
    // while one of them still runs.
    std::call_once(installed, [] {
        storedFormWorkers();
        ::pthread_atfork(endStoredFormWorkers, nullptr, nullptr);
        std::atexit(endStoredFormWorkers);
    });
    StoredFormWorkers& workers = storedFormWorkers();
    const std::lock_guard lock(workers.mutex);
    std::erase_if(workers.started, [](const FormFuture& started) {
        if (started.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return false;
        started.wait();
        return true;
    });
    workers.started.push_back(form);
}

} // namespace

struct StoredCanvasForm {
    json records;         // stored "marks" and "annotationAnchors"
    json previousRecords; // the same of previous
    std::map<std::string, std::string> storedMembers;
    std::map<std::string, std::string> previousMembers; // known root keys only
    bool staleNodes = false;
};

std::expected<std::shared_ptr<const StoredCanvasForm>, VaultLog::ErrorInfo>
storedCanvasForm(const QByteArray& storedBytes) {
    auto stored = parseRootObject(storedBytes);
    if (!stored)
        return std::unexpected(stored.error());
    auto previous = previousRoot(*stored);
    if (!previous)
        return std::unexpected(previous.error());
    auto form = std::make_shared<StoredCanvasForm>();
    form->records = recordRoot(*stored);
    form->previousRecords = recordRoot(*previous);
    if (const json* nodes = jsoncoding::findMember(*stored, "nodes"))
        form->staleNodes = holdsStalePortal(*nodes);
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        auto text = memberText(it.key(), *it);
        if (!text)
            return std::unexpected(VaultLog::ErrorInfo(text.error()));
        form->storedMembers.emplace(it.key(), std::move(*text));
    }
    for (const auto key : CanvasData::rootKeys) {
        const auto it = previous->find(key);
        if (it == previous->end())
            continue;
        auto text = memberText(std::string(key), *it);
        if (!text)
            return std::unexpected(VaultLog::ErrorInfo(text.error()));
        form->previousMembers.emplace(std::string(key), std::move(*text));
    }
    return form;
}

std::expected<QByteArray, VaultLog::ErrorInfo> mergedCanvasValueJSON(json currentValue,
                                                                     const StoredCanvasForm& form) {
    auto root = rootObject(std::move(currentValue));
    if (!root)
        return std::unexpected(root.error());
    json& current = *root;
    mergeRecords(current, form.records, form.previousRecords, "marks", Mark::storedJSONFields());
    mergeRecords(current, form.records, form.previousRecords, "annotationAnchors",
                 Excerpt::storedJSONFields());

    // Member texts by key, as the result object holds them. Known keys are
    // visited in key order, so a member that cannot be written fails the
    // merge with the error the writer meets first in the whole result.
    std::map<std::string, const std::string*> members;
    for (const auto& [key, text] : form.storedMembers)
        members.emplace(key, &text);
    std::vector<std::string_view> keys(CanvasData::rootKeys.begin(), CanvasData::rootKeys.end());
    std::sort(keys.begin(), keys.end());
    std::map<std::string, std::string> taken;
    for (const auto key : keys) {
        const std::string name(key);
        const auto now = current.find(key);
        if (now == current.end()) {
            members.erase(name);
            continue;
        }
        auto text = memberText(name, *now);
        if (!text)
            return std::unexpected(VaultLog::ErrorInfo(text.error()));
        const auto before = form.previousMembers.find(name);
        const auto kept = form.storedMembers.find(name);
        const bool stale = key == "nodes" && form.staleNodes;
        if (before != form.previousMembers.end() && kept != form.storedMembers.end() && !stale &&
            sameMember(before->second, *text, name, *now))
            continue;
        members[name] = &(taken[name] = std::move(*text));
    }

    std::size_t size = 2;
    for (const auto& [key, text] : members)
        size += text->size() + 1;
    QByteArray out;
    out.reserve(static_cast<qsizetype>(size));
    out.append('{');
    bool first = true;
    for (const auto& [key, text] : members) {
        if (!first)
            out.append(',');
        first = false;
        out.append(text->data(), static_cast<qsizetype>(text->size()));
    }
    out.append('}');
    return out;
}

std::shared_ptr<const StoredCanvasForm> StoredCanvasForms::find(const QString& path,
                                                                const QByteArray& bytes) {
    const auto it = entries_.find(path);
    if (it == entries_.end() || it->bytes != bytes)
        return nullptr;
    it->use = ++uses_;
    return it->form.get();
}

std::optional<StoredCanvasForms::Prepared> StoredCanvasForms::prepared(const QString& path) {
    const auto it = entries_.find(path);
    if (it == entries_.end())
        return std::nullopt;
    it->use = ++uses_;
    return Prepared{it->bytes, it->form};
}

void StoredCanvasForms::prepare(const QString& path, const QByteArray& bytes) {
    if (const auto it = entries_.constFind(path); it != entries_.constEnd() && it->bytes == bytes)
        return;
    entries_.remove(path);
    while (entries_.size() >= capacity) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->use < oldest->use)
                oldest = it;
        entries_.erase(oldest);
    }
    // A form that cannot be taken is null: saves into those bytes merge the
    // long way and meet the same failure there.
    auto form = std::async(std::launch::async, [bytes] {
                    auto taken = storedCanvasForm(bytes);
                    return taken ? *taken : std::shared_ptr<const StoredCanvasForm>();
                }).share();
    rememberStoredFormWorker(form);
    entries_.insert(path, Entry{bytes, std::move(form), ++uses_});
}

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
