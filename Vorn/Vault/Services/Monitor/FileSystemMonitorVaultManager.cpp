// The monitor's view of the Vault manager, and the monitors made on it.

#include "Vorn/Vault/Services/Manager/ReferenceIntegrity.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Monitor/FileSystemMonitor.h"
#include "Vorn/Vault/Services/Monitor/FileSystemMonitorVault.h"
#include "Vorn/Vault/Services/Monitor/OutOfSyncTracker.h"

namespace vorn {

namespace {

class VaultManagerMonitorVault final : public FileSystemMonitorVault {
public:
    explicit VaultManagerMonitorVault(VaultManager& manager) : manager_(manager) {
        connect(&manager_, &VaultManager::isInitializedChanged, this,
                &FileSystemMonitorVault::isInitializedChanged);
        connect(&manager_, &VaultManager::isValidChanged, this, &FileSystemMonitorVault::isValidChanged);
    }

    bool isInitialized() const override { return manager_.isInitialized(); }
    bool isValid() const override { return manager_.isValid(); }
    std::optional<QUrl> vaultPath() const override { return manager_.vaultPath(); }
    std::optional<QUrl> canvasStorageDirectory() const override { return manager_.canvasStorageDirectory(); }
    FileType fileType(const QUrl& url) const override { return manager_.fileType(url); }
    void setLastError(const VaultError& error) override { manager_.setLastError(error); }
    void announceChange() override { emit manager_.objectWillChange(); }

private:
    VaultManager& manager_;
};

} // namespace

std::unique_ptr<FileSystemMonitorVault> FileSystemMonitorVault::forVaultManager(VaultManager& vaultManager) {
    return std::make_unique<VaultManagerMonitorVault>(vaultManager);
}

} // namespace vorn
