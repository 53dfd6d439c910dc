#include "Vorn/Vault/Services/Manager/VaultItemTransferable.h"

#include "VornCore/JSON/JSONWriter.h"

#include <QMimeData>
#include <cassert>
#include <nlohmann/json.hpp>

namespace vorn {

VaultEntryTransferable VaultEntryTransferable::fromEntry(const VaultEntry& entry) {
    return {entry.name(), entry.path(), entry.isFolder()};
}

QByteArray VaultEntryTransferable::toJSON() const {
    nlohmann::json object = nlohmann::json::object();
    object["name"] = name.toStdString();
    object["path"] = path.toString().toStdString();
    object["isFolder"] = isFolder;
    auto text = JSONWriter::write(object);
    // Three plain values always write.
    assert(text.has_value());
    return QByteArray::fromStdString(text.value_or(std::string{}));
}

std::expected<VaultEntryTransferable, QString> VaultEntryTransferable::fromJSON(const QByteArray& json) {
    const auto root = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::unexpected(QStringLiteral("The drag payload is not a JSON object"));
    const auto name = root.find("name");
    const auto path = root.find("path");
    const auto isFolder = root.find("isFolder");
    if (name == root.end() || !name->is_string())
        return std::unexpected(QStringLiteral("The drag payload has no \"name\" string"));
    if (path == root.end() || !path->is_string())
        return std::unexpected(QStringLiteral("The drag payload has no \"path\" string"));
    if (isFolder == root.end() || !isFolder->is_boolean())
        return std::unexpected(QStringLiteral("The drag payload has no \"isFolder\" Boolean"));
    const QUrl url(QString::fromStdString(path->get<std::string>()), QUrl::StrictMode);
    if (!url.isValid())
        return std::unexpected(QStringLiteral("The drag payload's \"path\" is not a URL"));
    return VaultEntryTransferable{QString::fromStdString(name->get<std::string>()), url,
                                  isFolder->get<bool>()};
}

void VaultEntryTransferable::writeTo(QMimeData& mime) const {
    mime.setData(QString::fromLatin1(mimeType), toJSON());
}

std::expected<VaultEntryTransferable, QString> VaultEntryTransferable::readFrom(const QMimeData& mime) {
    if (!mime.hasFormat(QString::fromLatin1(mimeType)))
        return std::unexpected(QStringLiteral("The drag carries no JSON payload"));
    return fromJSON(mime.data(QString::fromLatin1(mimeType)));
}

} // namespace vorn
