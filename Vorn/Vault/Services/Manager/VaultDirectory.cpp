#include "Vorn/Vault/Services/Manager/VaultDirectory.h"

#include "Vorn/sync/VaultCatalogService.h"
#include "VornCore/Base/UUIDText.h"

#include <QPointer>
#include <algorithm>
#include <ostream>

namespace vorn {

namespace {

const QString fallbackName = QStringLiteral("Vault");

// The Finder-like order of names: case-insensitive, and runs of digits
// compare by their value ("Vault 9" before "Vault 10").
int compareNames(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            QString da = a.mid(i, ei - i), db = b.mid(j, ej - j);
            while (da.size() > 1 && da.startsWith(QLatin1Char('0')))
                da.remove(0, 1);
            while (db.size() > 1 && db.startsWith(QLatin1Char('0')))
                db.remove(0, 1);
            if (da.size() != db.size())
                return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db); c != 0)
                return c;
            i = ei;
            j = ej;
            continue;
        }
        if (const int c = QString(a[i]).compare(QString(b[j]), Qt::CaseInsensitive); c != 0)
            return c;
        ++i;
        ++j;
    }
    return (a.size() - i) < (b.size() - j) ? -1 : ((a.size() - i) > (b.size() - j) ? 1 : 0);
}

} // namespace

std::optional<QUuid> VaultDirectory::parseUUID(const QString& text) {
    // A Vault record whose id is the nil UUID's text keeps that id.
    return UUIDText::parse(text);
}

std::vector<VaultDirectory::Item> VaultDirectory::items(const std::vector<LocalVault>& localVaults) const {
    const QSet<QUuid> accountIDs = remoteVaultIDs();
    std::vector<Item> result;
    QSet<QUuid> deviceIDs;
    for (const auto& [record, folder] : localVaults) {
        result.push_back(Item{record.id, record.displayName, folder, true, accountIDs.contains(record.id)});
        deviceIDs.insert(record.id);
    }
    for (const RemoteVault& vault : remoteVaults_) {
        const std::optional<QUuid> id = parseUUID(vault.vaultId);
        if (!id || deviceIDs.contains(*id))
            continue;
        QString name = vault.name ? vault.name->trimmed() : QString();
        if (name.isEmpty())
            name = fallbackName;
        result.push_back(Item{*id, name, std::nullopt, false, true});
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const Item& a, const Item& b) { return compareNames(a.name, b.name) < 0; });
    return result;
}

QSet<QUuid> VaultDirectory::remoteVaultIDs() const {
    QSet<QUuid> ids;
    for (const RemoteVault& vault : remoteVaults_)
        if (const std::optional<QUuid> id = parseUUID(vault.vaultId))
            ids.insert(*id);
    return ids;
}

QStringList VaultDirectory::ownedVaultNames(const std::optional<QUuid>& excluding) const {
    QStringList names;
    for (const RemoteVault& vault : remoteVaults_) {
        if (vault.role != QStringLiteral("owner") || !vault.name)
            continue;
        // Without an identifier to leave out, an unparsable one counts as equal to it.
        if (parseUUID(vault.vaultId) == excluding)
            continue;
        names.append(*vault.name);
    }
    return names;
}

void VaultDirectory::applyRename(const QUuid& vaultID, const QString& name) {
    ++generation_;
    std::vector<RemoteVault> renamed = remoteVaults_;
    for (RemoteVault& vault : renamed)
        if (parseUUID(vault.vaultId) == vaultID)
            vault.name = name;
    setRemoteVaults(std::move(renamed));
}

QCoro::Task<> VaultDirectory::refresh(std::optional<QString> accessToken, VaultCatalogService& catalog) {
    const std::uint64_t mine = ++generation_;
    if (!accessToken || accessToken->isEmpty()) {
        setRemoteVaults({});
        co_return;
    }
    QPointer<VaultDirectory> self(this);
    auto listed = co_await catalog.listVaults(*accessToken);
    if (!self || generation_ != mine)
        co_return; // a later refresh or a rename has the say
    if (listed) {
        setRemoteVaults(std::move(*listed));
        setRefreshError(std::nullopt);
    } else {
        setRefreshError(listed.error().errorDescription());
    }
}

void VaultDirectory::setRemoteVaults(std::vector<RemoteVault> vaults) {
    remoteVaults_ = std::move(vaults);
    emit remoteVaultsChanged(remoteVaults_);
}

void VaultDirectory::setRefreshError(std::optional<QString> error) {
    if (refreshError_ == error)
        return;
    refreshError_ = std::move(error);
    emit refreshErrorChanged(refreshError_);
}

std::ostream& operator<<(std::ostream& os, const VaultDirectory::Item& item) {
    os << "Item{" << item.id.toString(QUuid::WithoutBraces).toStdString() << ", \"" << item.name.toStdString()
       << "\", ";
    os << (item.folder ? item.folder->toLocalFile().toStdString() : std::string("no folder"));
    return os << (item.isOnDevice ? ", device" : "") << (item.isInAccount ? ", account" : "") << '}';
}

} // namespace vorn
