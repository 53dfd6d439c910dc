#pragma once

// What the file system monitor needs of the open Vault, and nothing more:
// its state flags (with change signals), its root and canvas storage, the
// classification of a path, the published last error and the change
// announcement that makes the Vault's views reload.
//
// `forVaultManager` adapts the Vault manager; tests implement the interface
// directly. GUI thread only.

#include "VornCore/Vault/VaultError.h"

#include <QObject>
#include <QUrl>
#include <memory>
#include <optional>

namespace vorn {

class VaultManager;
// Declared in Vorn/Vault/Services/Manager/VaultItem.h, which this header keeps out of moc's reach.
enum class FileType;

class FileSystemMonitorVault : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isInitialized() const = 0;
    virtual bool isValid() const = 0;
    // The Vault root; absent without an open Vault.
    virtual std::optional<QUrl> vaultPath() const = 0;
    // The sidecar's "Canvases"; absent without a sidecar.
    virtual std::optional<QUrl> canvasStorageDirectory() const = 0;
    // An existing folder is `folder`; anything else by its extension.
    virtual FileType fileType(const QUrl& url) const = 0;
    virtual void setLastError(const VaultError& error) = 0;
    virtual void announceChange() = 0;

    // The manager must outlive the adapter.
    static std::unique_ptr<FileSystemMonitorVault> forVaultManager(VaultManager& vaultManager);

signals:
    void isInitializedChanged(bool isInitialized);
    void isValidChanged(bool isValid);
};

} // namespace vorn
