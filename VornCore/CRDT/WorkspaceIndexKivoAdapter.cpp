#include "VornCore/CRDT/WorkspaceIndexKivoAdapter.h"

#include "VornCore/CRDT/NoteKivoPayload.h"
#include "VornCore/CRDT/detail/KivoDocAccess.h"
#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/Text/CanonicalText.h"

#include <QStringList>

namespace vorn::WorkspaceIndexKivoAdapter {

using namespace KivoDocAccess;
using kivo::ffi::KivoValue;
using EntryMap = std::map<QString, IndexEntryPayload>;

namespace {

template <class V>
const V* indexFindCanonical(const std::map<QString, V>& map, const QString& key) {
    if (auto it = map.find(key); it != map.end())
        return &it->second;
    for (const auto& [k, v] : map) {
        if (text::canonicallyEqual(k, key))
            return &v;
    }
    return nullptr;
}

template <class V>
V* indexFindCanonical(std::map<QString, V>& map, const QString& key) {
    return const_cast<V*>(indexFindCanonical(std::as_const(map), key));
}

// Every entry of `next` that `old` lacks or holds differently, as its JSON text.
KivoAdapterResult<void> indexWriteEntries(const kivo::ffi::KivoDoc& doc, const char* mapId,
                                          const EntryMap* old, const EntryMap& next) {
    auto map = rootMap(doc, mapId);
    if (!map)
        return std::unexpected(std::move(map).error());
    const JSONEncoder encoder = JSONCodingService().encoder();
    for (const auto& [key, entry] : next) {
        if (old) {
            const IndexEntryPayload* before = indexFindCanonical(*old, key);
            if (before && *before == entry)
                continue;
        }
        auto text = encoder.encode(entry);
        if (!text)
            return std::unexpected(KivoAdapterError{std::move(text).error()});
        if (auto done = insert(**map, key, KivoValue(std::move(*text))); !done)
            return done;
    }
    return {};
}

KivoAdapterResult<EntryMap> indexReadEntries(const kivo::ffi::KivoDoc& doc, const char* mapId) {
    auto entries = rootMapEntries(doc, mapId);
    if (!entries)
        return std::unexpected(std::move(entries).error());
    const JSONDecoder decoder = JSONCodingService().decoder();
    EntryMap out;
    for (const auto& [key, value] : *entries) {
        const auto* stored = value.as<std::string>();
        if (!stored)
            continue;
        auto entry = decoder.decode<IndexEntryPayload>(*stored);
        if (!entry)
            return std::unexpected(KivoAdapterError{std::move(entry.error().atKey(key))});
        // Stored under the map key, whatever id the text names.
        out.insert_or_assign(qtext(key), std::move(*entry));
    }
    return out;
}

void indexMergeEntries(const EntryMap& incoming, EntryMap& base) {
    for (const auto& [key, entry] : incoming) {
        if (!entry.isLive())
            continue;
        IndexEntryPayload* existing = indexFindCanonical(base, key);
        if (existing &&
            (existing->deleted || !text::canonicallyEqual(existing->canonicalPath, entry.canonicalPath)))
            *existing = entry;
    }
    QStringList livePaths;
    for (const auto& [key, entry] : base) {
        if (entry.isLive())
            livePaths.push_back(entry.canonicalPath);
    }
    for (const auto& [key, entry] : incoming) {
        if (!entry.isLive() || indexFindCanonical(base, key))
            continue;
        if (!text::containsCanonically(livePaths, entry.canonicalPath))
            base.insert_or_assign(key, entry);
    }
}

void indexUpsert(EntryMap& map, const QString& logicalId, const QString& canonicalPath, const QString& title,
                 bool deleted) {
    map.insert_or_assign(logicalId,
                         IndexEntryPayload{logicalId, canonicalPath, title, deleted, notePayloadNowMs()});
}

} // namespace

WorkspaceIndexPayload bootstrapIndexRoot() {
    return WorkspaceIndexPayload::empty();
}

KivoAdapterResult<void> writePayload(const kivo::ffi::KivoDoc& doc, const WorkspaceIndexPayload* previous,
                                     const WorkspaceIndexPayload& next) {
    if (!previous) {
        auto meta = rootMap(doc, metaMapId);
        if (!meta)
            return std::unexpected(std::move(meta).error());
        if (auto done = insert(**meta, QStringLiteral("schemaVersion"), KivoValue(next.schemaVersion)); !done)
            return done;
    }
    if (auto done = indexWriteEntries(doc, notesMapId, previous ? &previous->notes : nullptr, next.notes);
        !done)
        return done;
    if (auto done =
            indexWriteEntries(doc, canvasesMapId, previous ? &previous->canvases : nullptr, next.canvases);
        !done)
        return done;
    auto aliases = rootMap(doc, aliasesMapId);
    if (!aliases)
        return std::unexpected(std::move(aliases).error());
    for (const auto& [oldPath, newPath] : next.pathAliases) {
        if (previous) {
            const QString* before = indexFindCanonical(previous->pathAliases, oldPath);
            if (before && text::canonicallyEqual(*before, newPath))
                continue;
        }
        if (auto done = insert(**aliases, oldPath, KivoValue(utf8(newPath))); !done)
            return done;
    }
    return {};
}

KivoAdapterResult<WorkspaceIndexPayload> decode(const kivo::ffi::KivoDoc& doc) {
    auto meta = rootMapEntries(doc, metaMapId);
    if (!meta)
        return std::unexpected(std::move(meta).error());
    if (auto version = integerValue(*meta, "schemaVersion");
        version && *version != WorkspaceIndexSchema::version)
        return std::unexpected(KivoAdapterError::schema(
            errorDomain, unsupportedSchemaCode,
            QStringLiteral("Unsupported workspace-index schemaVersion: %1").arg(*version)));
    WorkspaceIndexPayload p;
    p.schemaVersion = WorkspaceIndexSchema::version;
    auto aliases = rootMapEntries(doc, aliasesMapId);
    if (!aliases)
        return std::unexpected(std::move(aliases).error());
    for (const auto& [oldPath, value] : *aliases) {
        if (const auto* newPath = value.as<std::string>())
            p.pathAliases.insert_or_assign(qtext(oldPath), qtext(*newPath));
    }
    auto canvases = indexReadEntries(doc, canvasesMapId);
    if (!canvases)
        return std::unexpected(std::move(canvases).error());
    p.canvases = std::move(*canvases);
    auto notes = indexReadEntries(doc, notesMapId);
    if (!notes)
        return std::unexpected(std::move(notes).error());
    p.notes = std::move(*notes);
    return p;
}

KivoAdapterResult<QByteArray> encodeSnapshot(const WorkspaceIndexPayload& payload) {
    return snapshotOfNew(payload, writePayload);
}

KivoAdapterResult<WorkspaceIndexPayload> decodePayload(const QByteArray& bytes) {
    return readImported(bytes, decode);
}

KivoAdapterResult<QByteArray> mergeForRemoteApply(const std::optional<QByteArray>& existingSnapshot,
                                                  const QByteArray& incomingBytes) {
    return KivoDocumentBytes::mergeBlobs(existingSnapshot, incomingBytes, /*importEmptyIncoming=*/true);
}

KivoAdapterResult<KivoExportedUpdate> writeAndExportUpdate(const kivo::ffi::KivoDoc& into,
                                                           const WorkspaceIndexPayload& next,
                                                           const kivo::ffi::VersionVector* since) {
    return writeThenExport(into, next, since, decode, writePayload);
}

void upsertCanvasEntry(const QString& logicalId, const QString& canonicalPath, const QString& title,
                       bool deleted, WorkspaceIndexPayload& payload) {
    indexUpsert(payload.canvases, logicalId, canonicalPath, title, deleted);
}

void upsertNoteEntry(const QString& logicalId, const QString& canonicalPath, const QString& title,
                     bool deleted, WorkspaceIndexPayload& payload) {
    indexUpsert(payload.notes, logicalId, canonicalPath, title, deleted);
}

void upsertPathAlias(const QString& oldPath, const QString& newPath, WorkspaceIndexPayload& payload) {
    payload.pathAliases.insert_or_assign(oldPath, newPath);
}

WorkspaceIndexPayload merging(const WorkspaceIndexPayload& incoming, const WorkspaceIndexPayload& base) {
    WorkspaceIndexPayload merged = base;
    indexMergeEntries(incoming.canvases, merged.canvases);
    indexMergeEntries(incoming.notes, merged.notes);
    return merged;
}

QString frontierString(const WorkspaceIndexPayload& payload) {
    return QStringLiteral("stub:%1:%2:%3")
        .arg(payload.canvases.size())
        .arg(payload.notes.size())
        .arg(payload.pathAliases.size());
}

} // namespace vorn::WorkspaceIndexKivoAdapter
