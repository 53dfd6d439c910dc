#include "VornCore/CRDT/KivoSyncEnvelope.h"

#include "VornCore/Base/Base64.h"
#include "VornCore/Base/Log.h"
#include "VornCore/JSON/JSONCoder.h"
#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <cassert>
#include <ostream>

namespace vorn {

using namespace jsoncoding;

KivoSyncEnvelope::KivoSyncEnvelope(QString kind_, QString workspaceId_, QString docId_, QString clientId_,
                                   QString sessionId_, std::uint64_t seq_, std::int64_t tsMs_,
                                   QString encoding_, const std::optional<QByteArray>& payload)
    : kind(std::move(kind_)), workspaceId(std::move(workspaceId_)), docId(std::move(docId_)),
      clientId(std::move(clientId_)), sessionId(std::move(sessionId_)), seq(seq_), tsMs(tsMs_),
      encoding(std::move(encoding_)) {
    setPayload(payload);
}

std::optional<QByteArray> KivoSyncEnvelope::payload() const {
    if (!payloadDataBase64_ || payloadDataBase64_->isEmpty())
        return std::nullopt;
    return Base64::decode(payloadDataBase64_->toLatin1());
}

void KivoSyncEnvelope::setPayload(const std::optional<QByteArray>& bytes) {
    if (!bytes || bytes->isEmpty())
        payloadDataBase64_.reset();
    else
        payloadDataBase64_ = QString::fromLatin1(Base64::encode(*bytes));
}

KivoSyncEnvelope::PayloadStatus KivoSyncEnvelope::payloadStatus() const {
    if (!payloadDataBase64_ || payloadDataBase64_->isEmpty())
        return PayloadStatus::absent;
    // Non-Latin-1 characters become '?', which is outside the alphabet.
    return Base64::decode(payloadDataBase64_->toLatin1()) ? PayloadStatus::present : PayloadStatus::invalid;
}

std::expected<std::optional<QByteArray>, JSONError> KivoSyncEnvelope::inboundPayload() const {
    switch (payloadStatus()) {
    case PayloadStatus::absent:
        return std::optional<QByteArray>();
    case PayloadStatus::present:
        return payload();
    case PayloadStatus::invalid:
        break;
    }
    Log::print(
        QStringLiteral("⚠️ KivoSyncEnvelope: invalid Base64 payload in %1 frame for doc %2 (seq %3); "
                       "frame not applied")
            .arg(kind, docId)
            .arg(seq));
    return std::unexpected(
        JSONError::dataCorrupted("Encountered Data is not valid Base64.").atKey("payload"));
}

std::string KivoSyncEnvelope::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["kind"] = kind.toStdString();
    out["workspaceId"] = workspaceId.toStdString();
    out["docId"] = docId.toStdString();
    out["clientId"] = clientId.toStdString();
    out["sessionId"] = sessionId.toStdString();
    out["seq"] = seq;
    out["tsMs"] = tsMs;
    out["encoding"] = encoding.toStdString();
    if (payloadDataBase64_)
        out["payload"] = payloadDataBase64_->toStdString();
    auto text = JSONWriter::write(out);
    // Only texts and integers: nothing here the writer can refuse.
    assert(text);
    return text ? std::move(*text) : std::string();
}

std::expected<KivoSyncEnvelope, JSONError> KivoSyncEnvelope::decode(std::string_view text) {
    auto root = JSONDecoder::parseValue(text);
    if (!root)
        return std::unexpected(std::move(root).error());
    const JSONDecoder decoder(JSONDateStrategy::iso8601);
    VORN_TRY(auto r, ObjectReader::open(*root, decoder, "KivoSyncEnvelope"));
    KivoSyncEnvelope e;
    VORN_TRY(e.kind, r.required<QString>("kind"));
    VORN_TRY(e.workspaceId, r.required<QString>("workspaceId"));
    VORN_TRY(e.docId, r.required<QString>("docId"));
    VORN_TRY(e.clientId, r.required<QString>("clientId"));
    VORN_TRY(e.sessionId, r.required<QString>("sessionId"));
    VORN_TRY(e.seq, r.required<std::uint64_t>("seq"));
    VORN_TRY(e.tsMs, r.required<std::int64_t>("tsMs"));
    VORN_TRY(e.encoding, r.required<QString>("encoding"));
    VORN_TRY(e.payloadDataBase64_, r.optional<QString>("payload"));
    return e;
}

std::ostream& operator<<(std::ostream& os, const KivoSyncEnvelope& e) {
    return os << e.encode();
}

} // namespace vorn
