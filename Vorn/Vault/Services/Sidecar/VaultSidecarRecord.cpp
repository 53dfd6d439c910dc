#include "Vorn/Vault/Services/Sidecar/VaultSidecarRecord.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"

#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <QDir>
#include <ostream>

namespace vorn {

using namespace jsoncoding;

namespace {

std::expected<VaultSidecarRecord, JSONError> decodeRecord(const json& root) {
    const JSONDecoder decoder(JSONDateStrategy::secondsSinceReferenceDate);
    VORN_TRY(auto r, ObjectReader::open(root, decoder, "VaultSidecarRecord"));
    VaultSidecarRecord record;
    VORN_TRY(record.id, r.required<QUuid>("id"));
    VORN_TRY(const QString bookmark, r.required<QString>("bookmark"));
    const auto bytes =
        QByteArray::fromBase64Encoding(bookmark.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Canonical Base64 only: what decodes must encode back to the same text.
    if (!bytes || bookmark.toLatin1() != bytes.decoded.toBase64())
        return std::unexpected(
            JSONError::dataCorrupted("Encountered Data is not valid Base64.").atKey("bookmark"));
    record.bookmark = bytes.decoded;
    VORN_TRY(record.displayName, r.required<QString>("displayName"));
    VORN_TRY(record.syncEnabled, r.required<bool>("syncEnabled"));
    VORN_TRY(record.syncDisclosed, r.optional<bool>("syncDisclosed", false));
    VORN_TRY(record.schemaVersion, r.required<int>("schemaVersion"));
    return record;
}

} // namespace

std::expected<QByteArray, VaultError> VaultSidecarRecord::encoded() const {
    json root = json::object();
    root["id"] = uuidString(id);
    root["bookmark"] = bookmark.toBase64().toStdString();
    root["displayName"] = displayName.toStdString();
    root["syncEnabled"] = syncEnabled;
    root["syncDisclosed"] = syncDisclosed;
    root["schemaVersion"] = schemaVersion;
    auto text = JSONWriter::write(root);
    if (!text)
        return std::unexpected(VaultError::operationFailed(QString::fromStdString(text.error().message())));
    return QByteArray::fromStdString(*text);
}

std::expected<VaultSidecarRecord, VaultError> VaultSidecarRecord::decode(const QByteArray& bytes) {
    std::optional<std::expected<VaultSidecarRecord, JSONError>> result;
    auto parsed = JSONDecoder::parse(std::string_view(bytes.constData(), bytes.size()),
                                     [&](const json& root) { result.emplace(decodeRecord(root)); });
    if (!parsed)
        return std::unexpected(VaultError::operationFailed(QString::fromStdString(parsed.error().message())));
    if (!*result)
        return std::unexpected(
            VaultError::operationFailed(QString::fromStdString(result->error().message())));
    return std::move(**result);
}

std::ostream& operator<<(std::ostream& os, const VaultSidecarRecord& r) {
    return os << "VaultSidecarRecord(" << uuidString(r.id) << ", " << r.displayName.toStdString()
              << ", bookmark " << r.bookmark.size() << " bytes, sync " << r.syncEnabled << ", disclosed "
              << r.syncDisclosed << ", schema " << r.schemaVersion << ')';
}

QUrl VaultSidecar::child(const QString& name) const {
    return QUrl::fromLocalFile(QDir(directory.toLocalFile()).filePath(name));
}

} // namespace vorn
