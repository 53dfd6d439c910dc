#pragma once

// Container access of the note and index adapters, for their .cpp files
// only (it brings in the object API's document header). Every engine
// failure becomes a KivoAdapterError holding the engine's error unchanged.

#include "VornCore/CRDT/KivoAdapterSupport.h"
#include "VornCore/CRDT/KivoObjectAPI.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::KivoDocAccess {

inline KivoAdapterError engineError(kivo::ffi::Error e) {
    return {std::move(e)};
}

inline std::string utf8(const QString& s) {
    return s.toStdString();
}
inline QString qtext(const std::string& s) {
    return QString::fromStdString(s);
}

[[nodiscard]] inline KivoAdapterResult<std::shared_ptr<kivo::ffi::KivoMap>>
rootMap(const kivo::ffi::KivoDoc& doc, std::string_view name) {
    auto map = doc.get_map(name);
    if (!map)
        return std::unexpected(engineError(std::move(map).error()));
    return std::move(*map);
}

// The shallow entries of a root map; a value that is not a map reads as empty.
[[nodiscard]] inline KivoAdapterResult<kivo::ffi::KivoValue::Map>
rootMapEntries(const kivo::ffi::KivoDoc& doc, std::string_view name) {
    auto map = rootMap(doc, name);
    if (!map)
        return std::unexpected(std::move(map).error());
    auto value = (*map)->get_value();
    if (!value)
        return std::unexpected(engineError(std::move(value).error()));
    if (auto* entries = std::get_if<kivo::ffi::KivoValue::Map>(&value->v))
        return std::move(*entries);
    return kivo::ffi::KivoValue::Map();
}

[[nodiscard]] inline KivoAdapterResult<void> insert(const kivo::ffi::KivoMap& map, const QString& key,
                                                    kivo::ffi::KivoValue value) {
    auto done = map.insert(utf8(key), value);
    if (!done)
        return std::unexpected(engineError(std::move(done).error()));
    return {};
}

inline std::optional<QString> stringValue(const kivo::ffi::KivoValue::Map& entries, const char* key) {
    auto it = entries.find(key);
    if (it == entries.end())
        return std::nullopt;
    if (const auto* s = it->second.as<std::string>())
        return qtext(*s);
    return std::nullopt;
}

inline std::optional<std::int64_t> integerValue(const kivo::ffi::KivoValue::Map& entries, const char* key) {
    auto it = entries.find(key);
    if (it == entries.end())
        return std::nullopt;
    if (const auto* i = it->second.as<std::int64_t>())
        return *i;
    return std::nullopt;
}

// The byte forms every adapter builds the same way from its own write
// (doc, previous-or-null, next) and read (doc):

// The snapshot of a new document holding the payload.
template <class Payload, class Write>
[[nodiscard]] KivoAdapterResult<QByteArray> snapshotOfNew(const Payload& payload, Write&& write) {
    const kivo::ffi::KivoDoc doc;
    if (auto written = write(doc, static_cast<const Payload*>(nullptr), payload); !written)
        return std::unexpected(std::move(written).error());
    return KivoDocumentBytes::exportSnapshot(doc);
}

// The payload of a new document into which the blob was imported.
template <class Read>
[[nodiscard]] auto readImported(const QByteArray& bytes, Read&& read)
    -> decltype(read(kivo::ffi::KivoDoc())) {
    const kivo::ffi::KivoDoc doc;
    if (auto imported = KivoDocumentBytes::importBlob(doc, bytes); !imported)
        return std::unexpected(std::move(imported).error());
    return read(doc);
}

// The live document's payload (a document that does not read counts as
// new: everything is written), `next` written against it, then the exports.
template <class Payload, class Read, class Write>
[[nodiscard]] KivoAdapterResult<KivoExportedUpdate>
writeThenExport(const kivo::ffi::KivoDoc& into, const Payload& next, const kivo::ffi::VersionVector* since,
                Read&& read, Write&& write) {
    const auto previous = read(into);
    if (auto written = write(into, previous ? &*previous : nullptr, next); !written)
        return std::unexpected(std::move(written).error());
    return KivoDocumentBytes::exportAfterWrite(into, since);
}

} // namespace vorn::KivoDocAccess
