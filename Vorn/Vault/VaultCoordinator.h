#pragma once

// The Vault coordinator as the canvas and the Vault browser reach it: it
// binds a window's canvas state (installing its tab controller's load and
// close closures), closes the stand-alone note editor, holds the browser's
// section, selection and type filter and the flags that guard Vault
// switches and folder panels, and opens what the browser selects.
//
// `shared()` is the process-wide coordinator. Until the application installs
// its own it is a default that binds nothing and has no stand-alone editor
// to close. `setShared` installs one the caller keeps alive; nullptr
// restores the default. GUI thread only.
//
// The Vault lifecycle flows the sidebar and the Vault screens start live
// here too (VaultCoordinatorFlows.cpp): the creation draft and its name
// checks, the folder panel (one at a time, guarded by `isChoosingVault`)
// and its completion, opening a folder as the Vault, adopting the account's
// name, the missing Vault and the key-folder blocking flag, and the error
// each form owns. The Vault manager, directory and folder chooser are the
// shared ones unless set; tests set their own.

#include "Vorn/Vault/Browser/VaultBrowserViewModelDelegate.h"
#include "Vorn/Vault/Services/Manager/VaultDirectory.h"
#include "Vorn/Vault/VaultItem.h"
#include "VornCore/Vault/VaultError.h"

#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

namespace vorn {

class CanvasState;
class SandboxVaultStore;
class VaultManager;

class VaultCoordinator : public QObject, public VaultBrowserViewModelDelegate {
    Q_OBJECT

public:
    ~VaultCoordinator() override = default;

    virtual void bindCanvasState(CanvasState& canvasState);
    virtual void closeStandaloneEditor();

    // --- Browser state ---
    VaultSection currentSection() const { return currentSection_; }
    void setCurrentSection(VaultSection section);
    const std::optional<FileItem>& selectedFile() const { return selectedFile_; }
    void setSelectedFile(std::optional<FileItem> file);
    FileTypeFilter fileTypeFilter() const { return fileTypeFilter_; }
    void setFileTypeFilter(FileTypeFilter filter);

    // --- Guards ---
    bool isSwitchingVault() const { return isSwitchingVault_; }
    void setIsSwitchingVault(bool value);
    bool isChoosingVault() const { return isChoosingVault_; }
    void setIsChoosingVault(bool value);
    bool isVaultBrowserShown() const { return isVaultBrowserShown_; }

    // --- The browser's delegate ---
    // A canvas opens in the given canvas state through the canvas state manager.
    QCoro::Task<> openCanvas(FileItem file, QPointer<CanvasState> canvasState) override;
    // Canvases as openCanvas; other files are the next issue's (logged).
    QCoro::Task<> openFile(FileItem file, QPointer<CanvasState> canvasState) override;
    void toggleVaultBrowser() override;

    // --- Lifecycle flows ---
    enum class ErrorForm { creation, rename };
    struct VaultCreationDraft {
        std::optional<QUrl> folder;
        QString name;
        bool syncEnabled = false;
        bool awaitingSignIn = false;
        friend bool operator==(const VaultCreationDraft&, const VaultCreationDraft&) = default;
    };
    struct MissingVault {
        QUuid id;
        QString name;
        bool syncEnabled = false;
        friend bool operator==(const MissingVault&, const MissingVault&) = default;
    };
    // The folder panel: create, start in Documents, suggested name, and the
    // completion (a folder, nothing on cancel, or an error text).
    using FolderChooser =
        std::function<void(bool create, bool inDocuments, std::optional<QString> suggestedName,
                           std::function<void(std::optional<QUrl>, std::optional<QString>)>)>;

    VaultManager& vaultManager() const;
    // Also subscribes the blocking flag to the manager's validity.
    void setVaultManager(VaultManager* vault);
    VaultDirectory& directory() const;
    void setDirectory(VaultDirectory* directory) { directory_ = directory; }
    void setSandboxStore(SandboxVaultStore* store) { sandboxStore_ = store; }
    void setFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }
    // Opens the panel through the chooser (the platform's by default).
    void chooseFolder(bool create, bool inDocuments, std::optional<QString> suggestedName,
                      std::function<void(std::optional<QUrl>, std::optional<QString>)> completion);

    const std::optional<VaultError>& error() const { return error_; }
    std::optional<ErrorForm> errorOwner() const { return errorOwner_; }
    std::optional<ErrorForm> presentedErrorForm() const { return presentedErrorForm_; }
    void setError(std::optional<VaultError> error, std::optional<ErrorForm> owner = std::nullopt);
    void setPresentedErrorForm(std::optional<ErrorForm> form);
    void dismissErrorForm(ErrorForm form);
    // The error the window shows itself: one not owned by the form on screen.
    std::optional<VaultError> windowLevelError() const;

    bool offersMyVaultCreation() const { return offersMyVaultCreation_; }
    void setOffersMyVaultCreation(bool value);

    const std::optional<VaultCreationDraft>& creationDraft() const { return creationDraft_; }
    // Edits of the draft in place; nothing happens without a draft.
    void setDraftName(const QString& name);
    void setDraftSyncEnabled(bool enabled);
    void setDraftAwaitingSignIn(bool awaiting);
    void beginVaultCreation(std::optional<QUrl> folder, bool syncEnabled);
    void cancelVaultCreation();
    void resumeVaultCreation(bool signedIn);
    // Trimmed display names of this device's sidecars (synced ones only when
    // asked) and the account's owned Vaults.
    QStringList takenVaultNames(const VaultDirectory* directory, bool syncedOnly) const;
    bool validateNewVaultName(const QString& name, bool syncEnabled);
    QCoro::Task<> createVault();

    // A row of the merged Vault list: open it, locate its folder or
    // download it into a new one.
    void chooseVaultFolder(const VaultDirectory::Item& item);
    static void handlePickedVaultFolder(QPointer<VaultCoordinator> coordinator, std::optional<QUrl> folder,
                                        std::optional<QString> errorText, bool creation,
                                        std::optional<QUuid> vaultID, bool signedIn);
    QCoro::Task<> createOrOpenVault(QUrl folder, bool signedIn);
    // Opens the folder as the Vault (for `vaultID` when given) under the
    // switching guard; a failure becomes `error`, owned by `owner`. A
    // success clears the missing Vault.
    QCoro::Task<> openFolderAsVault(QUrl folder, std::optional<QUuid> vaultID,
                                    std::optional<ErrorForm> owner);
    void adoptAccountVaultName(const std::vector<RemoteVault>& remoteVaults);

    const std::optional<MissingVault>& missingVault() const { return missingVault_; }
    void setMissingVault(std::optional<MissingVault> missing);
    bool showBlockingScreen() const { return showBlockingScreen_; }

    static VaultCoordinator& shared();
    static void setShared(VaultCoordinator* coordinator);

signals:
    // Any of the state above changed.
    void changed();

private:
    // openFolderAsVault, also for a new Vault (`create`) with its settings.
    QCoro::Task<> openFolder(QUrl folder, std::optional<QUuid> vaultID, std::optional<ErrorForm> owner,
                             bool create, bool syncEnabled, std::optional<QString> displayName);

    VaultSection currentSection_ = VaultSection::canvases;
    std::optional<FileItem> selectedFile_;
    FileTypeFilter fileTypeFilter_ = FileTypeFilter::all;
    bool isSwitchingVault_ = false;
    bool isChoosingVault_ = false;
    bool isVaultBrowserShown_ = true;

    VaultManager* vault_ = nullptr;
    VaultDirectory* directory_ = nullptr;
    SandboxVaultStore* sandboxStore_ = nullptr;
    FolderChooser folderChooser_;
    QMetaObject::Connection validityConnection_;
    std::optional<VaultError> error_;
    std::optional<ErrorForm> errorOwner_;
    std::optional<ErrorForm> presentedErrorForm_;
    bool offersMyVaultCreation_ = false;
    std::optional<VaultCreationDraft> creationDraft_;
    std::optional<VaultCreationDraft> cancelledDraft_;
    std::optional<MissingVault> missingVault_;
    bool showBlockingScreen_ = false;
};

} // namespace vorn
