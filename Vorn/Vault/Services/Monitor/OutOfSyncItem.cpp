#include "Vorn/Vault/Services/Monitor/OutOfSyncItem.h"

#include <ostream>

namespace vorn {

OutOfSyncItem OutOfSyncItem::make(SyncState state, QUrl path, std::optional<QUrl> originalPath,
                                  std::optional<QUrl> newPath) {
    return OutOfSyncItem{QUuid::createUuid(),     std::move(path),   state, QDateTime::currentDateTimeUtc(),
                         std::move(originalPath), std::move(newPath)};
}

std::ostream& operator<<(std::ostream& os, SyncState state) {
    return os << rawValue(state);
}

std::ostream& operator<<(std::ostream& os, const OutOfSyncItem& item) {
    os << "OutOfSyncItem{" << item.state << ' ' << item.path.toString().toStdString();
    if (item.originalPath)
        os << " from " << item.originalPath->toString().toStdString();
    if (item.newPath)
        os << " to " << item.newPath->toString().toStdString();
    return os << '}';
}

} // namespace vorn
