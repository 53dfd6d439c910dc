#include "VornCore/CRDT/KivoAdapterSupport.h"

#include "VornCore/CRDT/detail/KivoDocAccess.h"

#include <cstdint>
#include <ostream>
#include <span>

namespace vorn {

QString KivoAdapterError::description() const {
    struct Describe {
        QString operator()(const KivoSchemaError& e) const { return e.description; }
        QString operator()(const kivo::ffi::Error& e) const { return QString::fromStdString(e.message); }
        QString operator()(const JSONError& e) const { return QString::fromStdString(e.message()); }
    };
    return std::visit(Describe{}, cause);
}

std::ostream& operator<<(std::ostream& os, const KivoAdapterError& e) {
    if (const auto* s = e.schemaError())
        return os << s->domain.toStdString() << " " << s->code << ": " << s->description.toStdString();
    if (const auto* k = std::get_if<kivo::ffi::Error>(&e.cause))
        return os << *k;
    return os << std::get<JSONError>(e.cause);
}

namespace KivoDocumentBytes {

namespace {
std::span<const std::uint8_t> kivoBytesView(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

QByteArray kivoBytesCopy(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}
} // namespace

KivoAdapterResult<void> importBlob(const kivo::ffi::KivoDoc& doc, const QByteArray& bytes) {
    auto status = doc.import(kivoBytesView(bytes));
    if (!status)
        return std::unexpected(KivoDocAccess::engineError(std::move(status).error()));
    return {};
}

KivoAdapterResult<QByteArray> exportSnapshot(const kivo::ffi::KivoDoc& doc) {
    auto snapshot = doc.export_snapshot();
    if (!snapshot)
        return std::unexpected(KivoDocAccess::engineError(std::move(snapshot).error()));
    return kivoBytesCopy(*snapshot);
}

KivoAdapterResult<KivoExportedUpdate> exportAfterWrite(const kivo::ffi::KivoDoc& doc,
                                                       const kivo::ffi::VersionVector* since) {
    const kivo::ffi::VersionVector fromStart;
    auto update = doc.export_updates(since ? *since : fromStart);
    if (!update)
        return std::unexpected(KivoDocAccess::engineError(std::move(update).error()));
    auto snapshot = exportSnapshot(doc);
    if (!snapshot)
        return std::unexpected(std::move(snapshot).error());
    auto vv = doc.state_vv();
    if (!vv)
        return std::unexpected(KivoDocAccess::engineError(std::move(vv).error()));
    return KivoExportedUpdate{std::move(*snapshot), kivoBytesCopy(*update), std::move(*vv)};
}

KivoAdapterResult<QByteArray> mergeBlobs(const std::optional<QByteArray>& existingSnapshot,
                                         const QByteArray& incomingBytes, bool importEmptyIncoming) {
    const kivo::ffi::KivoDoc doc;
    if (existingSnapshot && !existingSnapshot->isEmpty()) {
        if (auto imported = importBlob(doc, *existingSnapshot); !imported)
            return std::unexpected(std::move(imported).error());
    }
    if (!incomingBytes.isEmpty() || importEmptyIncoming) {
        if (auto imported = importBlob(doc, incomingBytes); !imported)
            return std::unexpected(std::move(imported).error());
    }
    return exportSnapshot(doc);
}

} // namespace KivoDocumentBytes

} // namespace vorn
