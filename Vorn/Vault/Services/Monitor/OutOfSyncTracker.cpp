#include "Vorn/Vault/Services/Monitor/OutOfSyncTracker.h"

#include <QList>

namespace vorn {

void OutOfSyncTracker::setOutOfSyncItems(QHash<QUuid, OutOfSyncItem> items) {
    items_ = std::move(items);
    emit outOfSyncItemsChanged();
}

void OutOfSyncTracker::insert(const OutOfSyncItem& item) {
    items_.insert(item.id, item);
    emit outOfSyncItemsChanged();
}

void OutOfSyncTracker::clearItems(const QUrl& url) {
    QList<QUuid> keys;
    for (auto it = items_.cbegin(); it != items_.cend(); ++it)
        if (it->path == url)
            keys.append(it.key());
    for (const QUuid& key : keys) {
        items_.remove(key);
        emit outOfSyncItemsChanged();
    }
}

} // namespace vorn
