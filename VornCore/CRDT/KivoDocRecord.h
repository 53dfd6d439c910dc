#pragma once

// What the local document store keeps per synced document: the latest
// snapshot in a record, and the local updates the server has not yet
// acknowledged in a queue. Plain values; bytes compare byte by byte.
//
// Record JSON (all keys required; key order free; unknown keys ignored):
//   "docId"          string
//   "kind"           "canvas" | "note" | "workspaceIndex" (exact case)
//   "snapshotBytes"  string, standard Base64 (empty bytes: the empty text)
//   "frontier"       string, opaque here
//   "updatedAtMs"    integer, signed 64-bit milliseconds since 1970
//   "localRevision"  integer, 0 ... 2^64-1
// Pending update JSON (all keys required):
//   "seq"            integer, 0 ... 2^64-1
//   "updateBytes"    string, standard Base64
//   "encoding"       string, a KivoUpdateEncoding name
//   "enqueuedAtMs"   integer, signed 64-bit
// A queue file is a JSON array of pending updates in queue order. A missing
// key, a wrong type, an unknown kind, a byte field that is not valid Base64
// (a line break included) or a negative unsigned value rejects the whole
// record or queue.
//
// Files: one "<name>.record.json" and one "<name>.pending.json" per document,
// where <name> is the document identifier percent-encoded (KivoDocFileNames).

#include "VornCore/CRDT/KivoIDs.h"
#include "VornCore/JSON/JSONError.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct KivoDocRecord {
    QString docId;
    KivoDocKind kind = KivoDocKind::canvas;
    QByteArray snapshotBytes;
    QString frontier;
    std::int64_t updatedAtMs = 0;
    std::uint64_t localRevision = 0;

    [[nodiscard]] std::string encode() const;
    [[nodiscard]] static std::expected<KivoDocRecord, JSONError> decode(std::string_view text);

    friend bool operator==(const KivoDocRecord&, const KivoDocRecord&) = default;
};

struct KivoPendingUpdate {
    std::uint64_t seq = 0;
    QByteArray updateBytes;
    QString encoding;
    std::int64_t enqueuedAtMs = 0;

    [[nodiscard]] std::string encode() const;
    [[nodiscard]] static std::expected<KivoPendingUpdate, JSONError> decode(std::string_view text);
    // A queue file: an array in queue order.
    [[nodiscard]] static std::string encodeQueue(const std::vector<KivoPendingUpdate>& queue);
    [[nodiscard]] static std::expected<std::vector<KivoPendingUpdate>, JSONError>
    decodeQueue(std::string_view text);

    friend bool operator==(const KivoPendingUpdate&, const KivoPendingUpdate&) = default;
};

// File names of a document's record and queue. A document identifier comes
// from outside and may hold "/", ".." or anything else, so it never names a
// file as it is: every UTF-8 byte other than an ASCII letter, a digit, "-"
// and "_" is written "%XX" (upper-case hexadecimal). The encoding is
// one-to-one, so two identifiers never share a file, and the name never holds
// a path separator, a dot segment or a leading dot.
namespace KivoDocFileNames {
inline constexpr const char* recordSuffix = ".record.json";
inline constexpr const char* pendingSuffix = ".pending.json";

QString encodedDocId(const QString& docId);
// The identifier back from its encoded form; nothing when the text is not
// one encodedDocId makes.
std::optional<QString> decodedDocId(const QString& encoded);
QString recordFileName(const QString& docId);
QString pendingFileName(const QString& docId);
} // namespace KivoDocFileNames

std::ostream& operator<<(std::ostream& os, const KivoDocRecord& record);
std::ostream& operator<<(std::ostream& os, const KivoPendingUpdate& update);

} // namespace vorn
