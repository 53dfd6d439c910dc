#pragma once

// The one list of Vaults that the Vault screens show: the Vaults with a
// sidecar on this device merged with the Vaults the signed-in account holds
// on the server. The device's side is passed in by the caller (the sidecar
// records with their folders); the account's list is kept here, fetched
// again on request and brought in line with local renames at once. Nothing
// is persisted.
//
// An account Vault whose `vaultId` is not a UUID text takes part in nothing:
// no item, no identifier, no match.
//
// `generation` counts refreshes and renames; a refresh applies its outcome
// only while the count still has the value the refresh gave it, so only the
// most recent refresh can change the list and a rename made while a refresh
// is in flight is not overwritten by the older answer.
//
// GUI thread only.

#include "Vorn/Vault/Services/Sidecar/VaultSidecarRecord.h"
#include "Vorn/sync/RemoteVault.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

namespace vorn {

class VaultCatalogService;

class VaultDirectory : public QObject {
    Q_OBJECT

public:
    struct Item {
        QUuid id;
        QString name;
        std::optional<QUrl> folder; // none for an account-only Vault or an unresolved folder
        bool isOnDevice = false;
        bool isInAccount = false;

        friend bool operator==(const Item&, const Item&) = default;
    };

    using LocalVault = std::pair<VaultSidecarRecord, std::optional<QUrl>>;

    explicit VaultDirectory(QObject* parent = nullptr) : QObject(parent) {}

    const std::vector<RemoteVault>& remoteVaults() const { return remoteVaults_; }
    const std::optional<QString>& refreshError() const { return refreshError_; }
    std::uint64_t generation() const { return generation_; }

    // Device Vaults in the order given, then the account-only ones, sorted
    // stably by name in the Finder-like order (numbers by value).
    std::vector<Item> items(const std::vector<LocalVault>& localVaults) const;
    QSet<QUuid> remoteVaultIDs() const;
    // Names of the account's Vaults with the role "owner", in the account's order.
    QStringList ownedVaultNames(const std::optional<QUuid>& excluding) const;
    void applyRename(const QUuid& vaultID, const QString& name);
    // Never fails: a failed listing keeps the last list and publishes its message.
    QCoro::Task<> refresh(std::optional<QString> accessToken, VaultCatalogService& catalog);

    // The UUID of a standard hyphenated UUID text (either case), or none;
    // UUIDText::parse, with the nil UUID's text giving the nil UUID.
    static std::optional<QUuid> parseUUID(const QString& text);

signals:
    void remoteVaultsChanged(const std::vector<vorn::RemoteVault>& remoteVaults);
    void refreshErrorChanged(const std::optional<QString>& refreshError);

private:
    void setRemoteVaults(std::vector<RemoteVault> vaults);
    void setRefreshError(std::optional<QString> error);

    std::vector<RemoteVault> remoteVaults_;
    std::optional<QString> refreshError_;
    std::uint64_t generation_ = 0;
};

std::ostream& operator<<(std::ostream& os, const VaultDirectory::Item& item);

} // namespace vorn
