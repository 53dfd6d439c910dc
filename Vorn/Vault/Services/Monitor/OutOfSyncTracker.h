#pragma once

// The observable record of Vault paths whose outside change could not be
// reconciled. Items are stored under their own `id` and never merged, so one
// path may have several items. Every change of the dictionary (each insert,
// each single removal) emits `outOfSyncItemsChanged`.
//
// GUI thread only.

#include "Vorn/Vault/Services/Monitor/OutOfSyncItem.h"

#include <QHash>
#include <QObject>

namespace vorn {

class OutOfSyncTracker : public QObject {
    Q_OBJECT

public:
    explicit OutOfSyncTracker(QObject* parent = nullptr) : QObject(parent) {}

    const QHash<QUuid, OutOfSyncItem>& outOfSyncItems() const { return items_; }
    void setOutOfSyncItems(QHash<QUuid, OutOfSyncItem> items);

    // Stores the item under its id.
    void insert(const OutOfSyncItem& item);

    // Removes every item whose `path` equals `url`; `originalPath` and
    // `newPath` are not looked at. Publishes nothing when nothing matches.
    void clearItems(const QUrl& url);

signals:
    void outOfSyncItemsChanged();

private:
    QHash<QUuid, OutOfSyncItem> items_;
};

} // namespace vorn
