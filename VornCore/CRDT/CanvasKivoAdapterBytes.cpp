// Canvas bytes of either form: engine bytes (a snapshot or update of the
// canvas document) or payload JSON (encodePayload). Bytes that decode as
// payload JSON are payload JSON; everything else is engine bytes, with no
// header test. Payload JSON reaches a document as the snapshot of a new
// document written from it (encodeKivoSnapshot).
//
// Every operation but importRemoteUpdate works on documents of its own,
// dropped before it returns; engine, writer and JSON errors pass unchanged.

#include "VornCore/CRDT/CanvasKivoDocument.h"
#include "VornCore/Text/StrictUTF8.h"
#include "VornCore/Text/TextTrimming.h"

#include <QStringList>

namespace vorn::CanvasKivoAdapter {

namespace {

CanvasKivoError canvasBytesError(kivo_ffi::Error e) {
    return CanvasKivoError{std::move(e)};
}

// Imports bytes of either form into the document.
CanvasKivoResult<kivo_ffi::ImportStatus> canvasImportEitherForm(const kivo_ffi::KivoDoc& doc,
                                                                KivoByteView bytes) {
    if (auto payload = decodePayload(bytes)) {
        auto snapshot = encodeKivoSnapshot(*payload);
        if (!snapshot)
            return std::unexpected(std::move(snapshot).error());
        auto status = doc.import(*snapshot);
        if (!status)
            return std::unexpected(canvasBytesError(std::move(status).error()));
        return std::move(*status);
    }
    auto status = doc.import(bytes);
    if (!status)
        return std::unexpected(canvasBytesError(std::move(status).error()));
    return std::move(*status);
}

CanvasKivoResult<KivoBytes> canvasSnapshotOf(const kivo_ffi::KivoDoc& doc) {
    auto snapshot = doc.export_snapshot();
    if (!snapshot)
        return std::unexpected(canvasBytesError(std::move(snapshot).error()));
    return std::move(*snapshot);
}

// Puts incoming's elements in unless tombstoned; with a time, a present
// element is replaced only by one at least as new.
template <class T, class Time>
void canvasMergeElements(CanvasPayloadMap<T>& into, const CanvasPayloadMap<T>& incoming,
                         const CanvasPayloadMap<QString>& tombstones, Time time) {
    for (const auto& [id, element] : incoming) {
        if (tombstones.contains(id))
            continue;
        auto it = into.find(id);
        if (it == into.end())
            into.emplace(id, element);
        else if (time(element) >= time(it->second))
            it->second = element;
    }
}

template <class T>
void canvasPutElements(CanvasPayloadMap<T>& into, const CanvasPayloadMap<T>& incoming,
                       const CanvasPayloadMap<QString>& tombstones) {
    for (const auto& [id, element] : incoming) {
        if (!tombstones.contains(id))
            into.insert_or_assign(id, element);
    }
}

} // namespace

bool isNativeKivo(KivoByteView bytes) {
    return !decodePayload(bytes).has_value();
}

CanvasKivoResult<CanvasKivoPayload> decodePayloadFromAnyBytes(KivoByteView bytes) {
    if (auto payload = decodePayload(bytes))
        return std::move(*payload);
    const kivo_ffi::KivoDoc doc;
    if (auto status = doc.import(bytes); !status)
        return std::unexpected(canvasBytesError(std::move(status).error()));
    return decodePayloadFromDoc(doc);
}

CanvasKivoResult<bool> importRemoteUpdate(const kivo_ffi::KivoDoc& doc, KivoByteView incomingBytes) {
    if (incomingBytes.empty())
        return false;
    auto status = canvasImportEitherForm(doc, incomingBytes);
    if (!status)
        return std::unexpected(std::move(status).error());
    return status->pending && !status->pending->empty();
}

CanvasKivoResult<KivoBytes> mergeKivoBytes(std::optional<KivoByteView> existingSnapshot,
                                           KivoByteView incomingBytes) {
    const kivo_ffi::KivoDoc doc;
    if (existingSnapshot) {
        if (auto r = canvasImportEitherForm(doc, *existingSnapshot); !r)
            return std::unexpected(std::move(r).error());
    }
    if (auto r = canvasImportEitherForm(doc, incomingBytes); !r)
        return std::unexpected(std::move(r).error());
    return canvasSnapshotOf(doc);
}

CanvasKivoResult<KivoBytes> mergeForRemoteApply(std::optional<KivoByteView> existingSnapshot,
                                                KivoByteView incomingBytes) {
    const kivo_ffi::KivoDoc doc;
    if (existingSnapshot) {
        if (auto r = importRemoteUpdate(doc, *existingSnapshot); !r)
            return std::unexpected(std::move(r).error());
    }
    if (auto r = importRemoteUpdate(doc, incomingBytes); !r)
        return std::unexpected(std::move(r).error());
    if (!decodePayloadFromStructuredContainers(doc))
        return std::unexpected(CanvasKivoError{CanvasKivoDecodeError::missingStructuredMeta});
    return canvasSnapshotOf(doc);
}

CanvasKivoResult<KivoBytes> exportIncrementalUpdate(KivoByteView nextSnapshot) {
    const kivo_ffi::KivoDoc doc;
    if (auto status = doc.import(nextSnapshot); !status)
        return std::unexpected(canvasBytesError(std::move(status).error()));
    auto update = doc.export_updates(*kivo_ffi::VersionVector::make());
    if (!update)
        return std::unexpected(canvasBytesError(std::move(update).error()));
    if (auto check = decodePayloadFromAnyBytes(*update); !check)
        return std::unexpected(std::move(check).error());
    return std::move(*update);
}

// Steps, in order (later ones see what earlier ones did):
//   meta: updatedAtMs the larger; incoming's title unless blank once
//     trimmed; the rest of meta and the schema versions stay base's
//   viewport: incoming's when its updatedAtMs >= base's
//   incoming tombstones put in; node, link, stroke (also every place in
//     strokeOrder) and diagramPrimitive ids removed
//   from here an id is tombstoned when the result holds a tombstone for it:
//   nodes, primitives, marks: added, or replacing when modifiedAtMs >= present
//   links, strokes, excerpts: put in; a new stroke id appended to strokeOrder
//   incoming excerpt tombstones, then mark tombstones (marks,
//     interpretations, memberships pointing at the mark) removed
//   membership: put in unless its mark is tombstoned
//   interpretations: added, or replacing when createdAtMs >= present
// Nothing is removed because incoming lacks it.
CanvasKivoPayload mergeIncrementalPayload(const CanvasKivoPayload& base, const CanvasKivoPayload& incoming) {
    CanvasKivoPayload r = base;
    r.meta.updatedAtMs = std::max(base.meta.updatedAtMs, incoming.meta.updatedAtMs);
    if (!text::trimmingWhitespaceAndNewlines(incoming.meta.title).isEmpty())
        r.meta.title = incoming.meta.title;
    if (incoming.meta.updatedAtMs >= base.meta.updatedAtMs)
        r.viewport = incoming.viewport;

    for (const auto& [id, kind] : incoming.tombstones) {
        r.tombstones.insert_or_assign(id, kind);
        if (kind == QLatin1String(CanvasTombstoneKind::node)) {
            r.nodes.erase(id);
        } else if (kind == QLatin1String(CanvasTombstoneKind::link)) {
            r.links.erase(id);
        } else if (kind == QLatin1String(CanvasTombstoneKind::stroke)) {
            r.strokes.erase(id);
            std::erase(r.strokeOrder, id);
        } else if (kind == QLatin1String(CanvasTombstoneKind::diagramPrimitive)) {
            r.diagramPrimitives.erase(id);
        }
    }

    const auto modified = [](const auto& e) { return e.modifiedAtMs; };
    canvasMergeElements(r.nodes, incoming.nodes, r.tombstones, modified);
    canvasPutElements(r.links, incoming.links, r.tombstones);
    for (const auto& [id, stroke] : incoming.strokes) {
        if (r.tombstones.contains(id))
            continue;
        r.strokes.insert_or_assign(id, stroke);
        if (std::find(r.strokeOrder.begin(), r.strokeOrder.end(), id) == r.strokeOrder.end())
            r.strokeOrder.push_back(id);
    }
    canvasMergeElements(r.diagramPrimitives, incoming.diagramPrimitives, r.tombstones, modified);
    canvasPutElements(r.excerpts, incoming.excerpts, r.tombstones);
    for (const auto& [id, kind] : incoming.tombstones) {
        if (kind == QLatin1String(CanvasTombstoneKind::excerpt))
            r.excerpts.erase(id);
    }
    canvasMergeElements(r.marks, incoming.marks, r.tombstones, modified);
    for (const auto& [id, kind] : incoming.tombstones) {
        if (kind != QLatin1String(CanvasTombstoneKind::mark))
            continue;
        r.marks.erase(id);
        r.markInterpretations.erase(id);
        r.markMembership.eraseIf([&](const auto& entry) { return entry.second == id; });
    }
    for (const auto& [stroke, mark] : incoming.markMembership) {
        if (!r.tombstones.contains(mark))
            r.markMembership.insert_or_assign(stroke, mark);
    }
    canvasMergeElements(r.markInterpretations, incoming.markInterpretations, r.tombstones,
                        [](const MarkInterpretationPayload& e) { return e.createdAtMs; });
    return r;
}

QString frontierString(const CanvasKivoPayload& payload) {
    return QStringLiteral("stub:%1:%2:%3:%4")
        .arg(payload.meta.updatedAtMs)
        .arg(payload.nodes.size())
        .arg(payload.links.size())
        .arg(payload.diagramPrimitives.size());
}

QString debugDecodePathSummary(KivoByteView bytes) {
    QStringList parts;
    parts << QStringLiteral("bytes=%1").arg(bytes.size());
    QStringList hex;
    for (std::size_t i = 0; i < bytes.size() && i < 16; ++i)
        hex << QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0'));
    parts << QStringLiteral("hex16=") + hex.join(QLatin1Char(' '));
    const auto prefix = text::decodeStrictUTF8(QByteArrayView(
        reinterpret_cast<const char*>(bytes.data()), qsizetype(std::min<std::size_t>(bytes.size(), 200))));
    parts << (prefix ? QStringLiteral("utf8prefix=") +
                           QString(*prefix).replace(QLatin1Char('\n'), QStringLiteral("\\n"))
                     : QStringLiteral("utf8prefix=<non-utf8>"));
    if (decodePayload(bytes)) {
        parts << QStringLiteral("raw_json_decode=ok");
        return parts.join(QStringLiteral(" | "));
    }
    parts << QStringLiteral("raw_json_decode=fail");
    const kivo_ffi::KivoDoc doc;
    if (auto status = doc.import(bytes); !status) {
        parts << QStringLiteral("kivo_import=fail(%1)").arg(QString::fromStdString(status.error().message));
        return parts.join(QStringLiteral(" | "));
    }
    parts << QStringLiteral("kivo_import=ok");
    parts << (decodePayloadFromStructuredContainers(doc)
                  ? QStringLiteral("structured_decode=ok")
                  : QStringLiteral("structured_decode=fail(no meta.workspaceId)"));
    return parts.join(QStringLiteral(" | "));
}

} // namespace vorn::CanvasKivoAdapter
