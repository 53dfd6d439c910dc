#include "Vorn/Vault/Browser/VaultEntryDrop.h"

#include "Vorn/Canvas/Presentation/CanvasDropPayload.h"

#include <QMimeData>

namespace vorn {

bool carriesOwnVaultEntries(const QMimeData& mime, const QObject* source) {
    return source && mime.hasFormat(QString::fromLatin1(CanvasDropPayload::vaultEntriesMimeType));
}

std::vector<VaultEntryTransferable> droppedVaultEntries(const QMimeData& mime, const QObject* source) {
    std::vector<VaultEntryTransferable> entries;
    if (!carriesOwnVaultEntries(mime, source))
        return entries;
    for (const CanvasDropItem& item : CanvasDropPayload::items(mime, true))
        if (const auto json = item.data(QString::fromLatin1(CanvasDropPayload::publicJSONType)))
            if (auto entry = VaultEntryTransferable::fromJSON(*json))
                entries.push_back(std::move(*entry));
    return entries;
}

} // namespace vorn
