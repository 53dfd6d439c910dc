#pragma once

// What the note and workspace-index adapters share: their error, and the
// byte-level steps around a document (import, the exports after a write,
// the merge of two blobs in a fresh document).
//
// An adapter call fails with one of three causes, passed on unchanged:
//   - the adapter's own schema check: a domain named after the adapter, a
//     numeric code (1: the meta container is missing, 3: an unsupported
//     schema version) and the description shown to the user;
//   - an error of the engine's object API (import, export, container edits);
//   - an error of the JSON decoder (payload or entry texts).
//
// Stateless; any thread. The documents passed in are used only during the
// call; the caller serialises the work on one document.

#include "VornCore/JSON/JSONError.h"
#include "kivo-ffi/error.h"

#include <QByteArray>
#include <QString>
#include <expected>
#include <iosfwd>
#include <memory>
#include <optional>
#include <variant>

namespace kivo::ffi {
class KivoDoc;
class VersionVector;
} // namespace kivo::ffi

namespace vorn {

struct KivoSchemaError {
    QString domain;
    int code = 0;
    QString description;
    friend bool operator==(const KivoSchemaError&, const KivoSchemaError&) = default;
};

struct KivoAdapterError {
    std::variant<KivoSchemaError, kivo::ffi::Error, JSONError> cause;

    static KivoAdapterError schema(QString domain, int code, QString description) {
        return {KivoSchemaError{std::move(domain), code, std::move(description)}};
    }
    // The schema error, or null for an engine or decoder error.
    const KivoSchemaError* schemaError() const { return std::get_if<KivoSchemaError>(&cause); }
    // The text for the user: the schema description, the engine's message or
    // the decoder's message.
    QString description() const;

    friend bool operator==(const KivoAdapterError&, const KivoAdapterError&) = default;
};

std::ostream& operator<<(std::ostream& os, const KivoAdapterError& e);

template <class T>
using KivoAdapterResult = std::expected<T, KivoAdapterError>;

// What a write into a live document hands back for the store and the sync.
struct KivoExportedUpdate {
    QByteArray snapshotBytes;
    QByteArray updateBytes;
    std::shared_ptr<kivo::ffi::VersionVector> newVv;
};

namespace KivoDocumentBytes {

// Imports a snapshot or update blob; the engine's error when it is not one.
[[nodiscard]] KivoAdapterResult<void> importBlob(const kivo::ffi::KivoDoc& doc, const QByteArray& bytes);
[[nodiscard]] KivoAdapterResult<QByteArray> exportSnapshot(const kivo::ffi::KivoDoc& doc);
// After a write: the update since `since` (null: every change), then the
// snapshot, then the state's version vector, in that order.
[[nodiscard]] KivoAdapterResult<KivoExportedUpdate> exportAfterWrite(const kivo::ffi::KivoDoc& doc,
                                                                     const kivo::ffi::VersionVector* since);
// A fresh document into which the existing snapshot (when present and not
// empty) and the incoming blob are imported, as one snapshot. The incoming
// blob is skipped when empty unless `importEmptyIncoming`, in which case the
// engine refuses it.
[[nodiscard]] KivoAdapterResult<QByteArray> mergeBlobs(const std::optional<QByteArray>& existingSnapshot,
                                                       const QByteArray& incomingBytes,
                                                       bool importEmptyIncoming);

} // namespace KivoDocumentBytes

} // namespace vorn
