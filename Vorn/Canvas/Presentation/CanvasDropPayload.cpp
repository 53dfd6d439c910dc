#include "Vorn/Canvas/Presentation/CanvasDropPayload.h"

#include "Vorn/Canvas/Presentation/NoteExcerptTransferable.h"
#include "VornCore/Base/Log.h"
#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/Vault/PathUtils.h"

#include <QMimeData>
#include <nlohmann/json.hpp>

namespace vorn {

namespace {

QString excerptType() {
    return QString::fromLatin1(NoteExcerptTransferable::typeIdentifier);
}
QString jsonType() {
    return QString::fromLatin1(CanvasDropPayload::publicJSONType);
}
QString entriesType() {
    return QString::fromLatin1(CanvasDropPayload::vaultEntriesMimeType);
}

} // namespace

bool CanvasDropItem::conformsTo(const QString& type) const {
    return data(type).has_value();
}

std::optional<QByteArray> CanvasDropItem::data(const QString& type) const {
    for (const auto& [identifier, bytes] : representations)
        if (identifier == type)
            return bytes;
    return std::nullopt;
}

std::vector<QString> CanvasDropPayload::acceptedTypes() {
    return {excerptType(), jsonType()};
}

bool CanvasDropPayload::hasAcceptedType(const QMimeData& mime) {
    for (const QString& type : acceptedTypes())
        if (mime.hasFormat(type))
            return true;
    return false;
}

std::vector<CanvasDropItem> CanvasDropPayload::items(const QMimeData& mime, bool fromOwnProcess) {
    std::vector<CanvasDropItem> items;
    if (mime.hasFormat(excerptType()))
        items.push_back(CanvasDropItem{{{excerptType(), mime.data(excerptType())}}});
    if (!fromOwnProcess || !mime.hasFormat(entriesType()))
        return items;
    const QByteArray list = mime.data(entriesType());
    const auto root = nlohmann::json::parse(list.begin(), list.end(), nullptr, false);
    if (root.is_discarded() || !root.is_array()) {
        Log::print("⚠️ CanvasDropPayload: the dragged Vault entries are not a JSON array");
        return items;
    }
    for (const nlohmann::json& element : root) {
        // Each element is one entry as the public JSON type carries it.
        const auto text = JSONWriter::write(element);
        items.push_back(
            CanvasDropItem{{{jsonType(), text ? QByteArray::fromStdString(*text) : QByteArray()}}});
    }
    return items;
}

void CanvasDropPayload::writeVaultEntries(QMimeData& mime, const VaultEntries& entries) {
    nlohmann::json list = nlohmann::json::array();
    for (const VaultEntryTransferable& entry : entries) {
        const QByteArray one = entry.toJSON();
        list.push_back(nlohmann::json::parse(one.begin(), one.end()));
    }
    const auto text = JSONWriter::write(list);
    mime.setData(entriesType(), text ? QByteArray::fromStdString(*text) : QByteArray("[]"));
    if (!entries.empty())
        entries.front().writeTo(mime);
}

std::optional<QByteArray> CanvasDropPayload::loadData(const CanvasDropItem& item, const QString& type) {
    return item.data(type);
}

std::optional<VaultEntryTransferable> CanvasDropPayload::loadVaultEntry(const CanvasDropItem& item,
                                                                        const std::vector<QUrl>& roots) {
    const auto json = item.data(jsonType());
    if (!json)
        return std::nullopt;
    auto entry = VaultEntryTransferable::fromJSON(*json);
    if (!entry) {
        Log::print("⚠️ CanvasDropPayload: skipped a dragged entry: " + entry.error().toStdString());
        return std::nullopt;
    }
    if (!PathUtils::resolvedInside(entry->path, roots)) {
        Log::print("⚠️ CanvasDropPayload: skipped a dragged entry outside the Vault: " +
                   entry->path.toString().toStdString());
        return std::nullopt;
    }
    return *std::move(entry);
}

QCoro::Task<std::optional<CanvasDropPayload>> CanvasDropPayload::load(std::vector<CanvasDropItem> items,
                                                                      std::vector<QUrl> roots) {
    for (const CanvasDropItem& item : items) {
        if (!item.conformsTo(excerptType()))
            continue;
        const auto data = loadData(item, excerptType());
        if (!data)
            co_return std::nullopt;
        auto transferable = NoteExcerptTransferable::fromJSON(*data);
        if (!transferable) {
            Log::print("⚠️ CanvasDropPayload: the dragged excerpt does not decode: " +
                       transferable.error().toStdString());
            co_return std::nullopt;
        }
        co_return CanvasDropPayload::excerpt(std::move(transferable->selection));
    }
    VaultEntries entries;
    for (const CanvasDropItem& item : items) {
        if (!item.conformsTo(jsonType()))
            continue;
        if (auto entry = loadVaultEntry(item, roots))
            entries.push_back(*std::move(entry));
    }
    if (entries.empty())
        co_return std::nullopt;
    co_return CanvasDropPayload::vaultEntries(std::move(entries));
}

} // namespace vorn
