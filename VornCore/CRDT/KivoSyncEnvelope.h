#pragma once

// The one message of the sync protocol: one JSON object per WebSocket text
// frame, in both directions.
//
// JSON form (compact; key order is not significant, unknown keys are ignored):
//   "kind"         string, required: a KivoSyncMessageKind value
//   "workspaceId"  string, required
//   "docId"        string, required (empty when no single document is meant)
//   "clientId"     string, required
//   "sessionId"    string, required
//   "seq"          integer, required, 0 ... 2^64-1
//   "tsMs"         integer, required, signed 64-bit milliseconds since 1970
//   "encoding"     string, required: a KivoUpdateEncoding name
//   "payload"      string, optional: standard Base64 of the payload bytes;
//                  left out when there are none (never the empty text), and
//                  missing or null reads as absent
// A missing required key, a wrong JSON type or an out-of-range number rejects
// the whole envelope. A "payload" that is not valid Base64 does not: the
// envelope decodes, `payload()` reads as no payload, and `payloadStatus()`
// tells such a frame apart from one that carries nothing, so a receiver does
// not take a damaged update for an empty one.

#include "VornCore/JSON/JSONError.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

namespace KivoSyncMessageKind {
inline constexpr const char* hello = "hello";
inline constexpr const char* subscribe = "subscribe";
inline constexpr const char* syncRequest = "sync_request";
inline constexpr const char* syncUpdate = "sync_update";
inline constexpr const char* ack = "ack";
inline constexpr const char* presence = "presence";
inline constexpr const char* error = "error";
} // namespace KivoSyncMessageKind

class KivoSyncEnvelope {
public:
    enum class PayloadStatus {
        absent,  // no "payload", or the empty text
        present, // valid Base64
        invalid, // text that is not valid Base64
    };

    QString kind;
    QString workspaceId;
    QString docId;
    QString clientId;
    QString sessionId;
    std::uint64_t seq = 0;
    std::int64_t tsMs = 0;
    QString encoding;

    KivoSyncEnvelope() = default;
    // Empty or absent bytes leave the payload text absent.
    KivoSyncEnvelope(QString kind, QString workspaceId, QString docId, QString clientId, QString sessionId,
                     std::uint64_t seq, std::int64_t tsMs, QString encoding,
                     const std::optional<QByteArray>& payload = std::nullopt);

    // The decoded payload; nothing when absent, empty or not valid Base64.
    std::optional<QByteArray> payload() const;
    void setPayload(const std::optional<QByteArray>& bytes);
    PayloadStatus payloadStatus() const;
    // The payload of an inbound frame that a receiver may apply: the bytes,
    // nothing for a frame without payload, or (after one warning line naming
    // the frame) the error for a frame whose payload text is damaged.
    [[nodiscard]] std::expected<std::optional<QByteArray>, JSONError> inboundPayload() const;
    // The text under "payload", as it travels.
    const std::optional<QString>& payloadDataBase64() const { return payloadDataBase64_; }

    // Compact UTF-8 JSON text.
    [[nodiscard]] std::string encode() const;
    [[nodiscard]] static std::expected<KivoSyncEnvelope, JSONError> decode(std::string_view text);

    friend bool operator==(const KivoSyncEnvelope&, const KivoSyncEnvelope&) = default;

private:
    std::optional<QString> payloadDataBase64_;
};

std::ostream& operator<<(std::ostream& os, const KivoSyncEnvelope& envelope);

} // namespace vorn
