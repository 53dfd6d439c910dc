#pragma once

// Sandbox Vaults: Vault folders inside the application's own Documents
// folder, reachable without a bookmark.
//
// Keys (in the store's defaults):
//   "vorn.sandboxVaults.v1"        bytes: JSON array of SandboxVault
//   "vorn.activeSandboxVault.v1"   text: `relativePath` of the active Vault
//   "vorn.macVaultSetupPending"    bool: set by resetForMacVaultSetup
//
// SandboxVault JSON, one compact object per Vault:
//   {"name":"<shown name>","relativePath":"<folder name in documents>","vaultID":"<UPPER-CASE UUID>"}
//   "vaultID" is left out when absent.
//
// The store does not read its keys back; every launch that is no test run
// begins with resetForMacVaultSetup(). GUI thread only; no locks.

#include "VornCore/JSON/JSONError.h"
#include "VornCore/Vault/VaultError.h"

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <expected>
#include <iosfwd>
#include <optional>
#include <vector>

namespace vorn {

struct SandboxVault {
    QString relativePath;
    QString name;
    std::optional<QUuid> vaultID;

    static SandboxVault defaultVault();

    friend bool operator==(const SandboxVault&, const SandboxVault&) = default;
};

std::ostream& operator<<(std::ostream& os, const SandboxVault& vault);

[[nodiscard]] std::expected<QByteArray, JSONError>
encodeSandboxVaults(const std::vector<SandboxVault>& vaults);
[[nodiscard]] std::expected<std::vector<SandboxVault>, JSONError> decodeSandboxVaults(const QByteArray& json);

class SandboxVaultStore : public QObject {
    Q_OBJECT

public:
    static constexpr const char* recordsKey = "vorn.sandboxVaults.v1";
    static constexpr const char* activeKey = "vorn.activeSandboxVault.v1";
    static constexpr const char* setupPendingKey = "vorn.macVaultSetupPending";

    // `documents` absent: the test run's "Documents" folder, else the user's
    // Documents folder. `indexDirectory` absent: the application-support
    // folder "VornWorkspaceIndex". The defaults must outlive the store.
    SandboxVaultStore(std::optional<QUrl> documents, QSettings& defaults, std::optional<QUrl> indexDirectory,
                      QObject* parent = nullptr);

    const QUrl& documents() const { return documents_; }
    const QUrl& indexDirectory() const { return indexDirectory_; }
    const std::vector<SandboxVault>& vaults() const { return vaults_; }
    const SandboxVault& activeVault() const { return activeVault_; }
    QSettings& defaults() const { return defaults_; }
    // The root folder of a Vault of this store: `documents` + its relativePath.
    QUrl root(const SandboxVault& vault) const;

    // A trimmed valid name, or the identifier's text when the name is invalid
    // and an identifier is given; " 2", " 3", ... added until the folder is new.
    [[nodiscard]] std::expected<SandboxVault, VaultError> createVault(const QString& name,
                                                                      const std::optional<QUuid>& vaultID);
    // The list is saved without the Vault before its folder is removed.
    [[nodiscard]] std::expected<void, VaultError> removeVault(const SandboxVault& vault);
    // Only a listed Vault, equal in every field.
    void setActiveVault(const SandboxVault& vault);
    void resetForMacVaultSetup();

signals:
    void vaultsChanged(const std::vector<vorn::SandboxVault>& vaults);
    void activeVaultChanged(const vorn::SandboxVault& activeVault);

private:
    [[nodiscard]] std::expected<void, VaultError> saveRecords();
    void setVaults(std::vector<SandboxVault> vaults);

    QUrl documents_;
    QSettings& defaults_;
    QUrl indexDirectory_;
    std::vector<SandboxVault> vaults_;
    SandboxVault activeVault_ = SandboxVault::defaultVault();
};

} // namespace vorn
