#include "VornCore/CRDT/KivoDocRecord.h"

#include "VornCore/Base/Base64.h"
#include "VornCore/JSON/JSONCoder.h"
#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"
#include "VornCore/Text/StrictUTF8.h"

#include <cassert>
#include <ostream>

namespace vorn {

using namespace jsoncoding;

namespace {

std::expected<QByteArray, JSONError> docRecordBytes(const ObjectReader& r, std::string_view key) {
    auto text = r.required<std::string>(key);
    if (!text)
        return std::unexpected(std::move(text).error());
    auto bytes = Base64::decode(QByteArrayView(text->data(), static_cast<qsizetype>(text->size())));
    if (!bytes)
        return std::unexpected(JSONError::dataCorrupted("Encountered Data is not valid Base64.").atKey(key));
    return std::move(*bytes);
}

std::string docRecordWrite(const nlohmann::json& value) {
    auto text = JSONWriter::write(value);
    // Only texts and integers: nothing here the writer can refuse.
    assert(text);
    return text ? std::move(*text) : std::string();
}

nlohmann::json pendingUpdateJSON(const KivoPendingUpdate& u) {
    nlohmann::json out = nlohmann::json::object();
    out["seq"] = u.seq;
    out["updateBytes"] = Base64::encode(u.updateBytes).toStdString();
    out["encoding"] = u.encoding.toStdString();
    out["enqueuedAtMs"] = u.enqueuedAtMs;
    return out;
}

std::expected<KivoPendingUpdate, JSONError> pendingUpdateFrom(const nlohmann::json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "KivoPendingUpdate"));
    KivoPendingUpdate u;
    VORN_TRY(u.seq, r.required<std::uint64_t>("seq"));
    VORN_TRY(u.updateBytes, docRecordBytes(r, "updateBytes"));
    VORN_TRY(u.encoding, r.required<QString>("encoding"));
    VORN_TRY(u.enqueuedAtMs, r.required<std::int64_t>("enqueuedAtMs"));
    return u;
}

bool docFileNameKeeps(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

int docFileNameHexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1; // lower case is never written, so it is not read either
}

} // namespace

std::string KivoDocRecord::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["docId"] = docId.toStdString();
    out["kind"] = std::string(rawValue(kind));
    out["snapshotBytes"] = Base64::encode(snapshotBytes).toStdString();
    out["frontier"] = frontier.toStdString();
    out["updatedAtMs"] = updatedAtMs;
    out["localRevision"] = localRevision;
    return docRecordWrite(out);
}

std::expected<KivoDocRecord, JSONError> KivoDocRecord::decode(std::string_view text) {
    auto root = JSONDecoder::parseValue(text);
    if (!root)
        return std::unexpected(std::move(root).error());
    const JSONDecoder decoder(JSONDateStrategy::iso8601);
    VORN_TRY(auto r, ObjectReader::open(*root, decoder, "KivoDocRecord"));
    KivoDocRecord rec;
    VORN_TRY(rec.docId, r.required<QString>("docId"));
    VORN_TRY(rec.kind, r.required<KivoDocKind>("kind"));
    VORN_TRY(rec.snapshotBytes, docRecordBytes(r, "snapshotBytes"));
    VORN_TRY(rec.frontier, r.required<QString>("frontier"));
    VORN_TRY(rec.updatedAtMs, r.required<std::int64_t>("updatedAtMs"));
    VORN_TRY(rec.localRevision, r.required<std::uint64_t>("localRevision"));
    return rec;
}

std::string KivoPendingUpdate::encode() const {
    return docRecordWrite(pendingUpdateJSON(*this));
}

std::expected<KivoPendingUpdate, JSONError> KivoPendingUpdate::decode(std::string_view text) {
    auto root = JSONDecoder::parseValue(text);
    if (!root)
        return std::unexpected(std::move(root).error());
    return pendingUpdateFrom(*root, JSONDecoder(JSONDateStrategy::iso8601));
}

std::string KivoPendingUpdate::encodeQueue(const std::vector<KivoPendingUpdate>& queue) {
    nlohmann::json out = nlohmann::json::array();
    for (const KivoPendingUpdate& u : queue)
        out.push_back(pendingUpdateJSON(u));
    return docRecordWrite(out);
}

std::expected<std::vector<KivoPendingUpdate>, JSONError>
KivoPendingUpdate::decodeQueue(std::string_view text) {
    auto root = JSONDecoder::parseValue(text);
    if (!root)
        return std::unexpected(std::move(root).error());
    const JSONDecoder decoder(JSONDateStrategy::iso8601);
    return detail::decodeArray<KivoPendingUpdate>(
        *root, [&](const nlohmann::json& e) { return pendingUpdateFrom(e, decoder); });
}

namespace KivoDocFileNames {

QString encodedDocId(const QString& docId) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const QByteArray utf8 = docId.toUtf8();
    QString out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (docFileNameKeeps(c)) {
            out += QLatin1Char(static_cast<char>(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(digits[c >> 4]);
            out += QLatin1Char(digits[c & 0xF]);
        }
    }
    return out;
}

std::optional<QString> decodedDocId(const QString& encoded) {
    QByteArray utf8;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded[i];
        if (c == QLatin1Char('%')) {
            if (i + 2 >= encoded.size())
                return std::nullopt;
            const int hi = docFileNameHexValue(encoded[i + 1]);
            const int lo = docFileNameHexValue(encoded[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            const auto byte = static_cast<unsigned char>(hi * 16 + lo);
            if (docFileNameKeeps(byte)) // encodedDocId writes these bare
                return std::nullopt;
            utf8 += static_cast<char>(byte);
            i += 2;
        } else if (c.unicode() < 0x80 && docFileNameKeeps(static_cast<unsigned char>(c.unicode()))) {
            utf8 += static_cast<char>(c.unicode());
        } else {
            return std::nullopt;
        }
    }
    return text::decodeStrictUTF8(utf8);
}

QString recordFileName(const QString& docId) {
    return encodedDocId(docId) + QLatin1String(recordSuffix);
}

QString pendingFileName(const QString& docId) {
    return encodedDocId(docId) + QLatin1String(pendingSuffix);
}

} // namespace KivoDocFileNames

std::ostream& operator<<(std::ostream& os, const KivoDocRecord& record) {
    return os << record.encode();
}

std::ostream& operator<<(std::ostream& os, const KivoPendingUpdate& update) {
    return os << update.encode();
}

} // namespace vorn
