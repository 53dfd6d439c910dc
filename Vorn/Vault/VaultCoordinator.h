#pragma once

// The one object through which the window drives the life of its Vault:
// which Vault is open, which set-up screen is up, what the Vault browser
// shows, which error is shown where, and the stand-alone note editor.
//
// The application makes one, with its other services. GUI thread only:
// every operation runs there and its coroutines resume there; re-entry is
// guarded by `isSwitchingVault` and `isChoosingVault`, not by locks.
//
// The member functions are spread over files by topic:
//   VaultCoordinator.cpp            browser state, the error rule, binding
//                                   a canvas state, key folders
//   VaultCoordinatorFlows.cpp       creation drafts, the folder panel and
//                                   its completion, the account's name
//   VaultCoordinatorRestore.cpp     the launch restore, opening a picked
//                                   folder at launch, the catalogue refresh
//   VaultCoordinatorSwitch.cpp      opening a folder as the Vault, sandbox
//                                   Vaults, folder validation, rollback
//   VaultCoordinatorFiles.cpp       opening browser rows and subcanvases
//   VaultCoordinatorStandalone.cpp  the stand-alone note editor's save chain
//   VaultCoordinatorRename.cpp      the account-checked rename, sync switch
//
// Services: the Vault manager, directory, sandbox store, picked-folder store,
// folder chooser, tutorial, session source and catalogue are the shared ones
// unless set; the change monitor and the canvas save step go through
// `VaultCoordinatorHooks` so tests can watch and fail them. None is owned.
//
// Published state is a getter plus the one `changed()` signal. A canvas
// state is never kept alive by the coordinator: the bound one and the
// stand-alone editor's are held through QPointer, and the callbacks given to
// a canvas state hold the coordinator weakly.

#include "Vorn/Vault/Services/Manager/VaultDirectory.h"
#include "Vorn/Vault/Services/Manager/VaultItem.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/VaultBrowserViewModelDelegate.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Vault/VaultError.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vorn {

class CanvasCloudServices;
class CanvasState;
class CanvasStateManager;
class CloudSyncSettingCenter;
class OnboardingManager;
class PickedVaultFolderStore;
class SandboxVaultStore;
class SessionManager;
class TaskCompletion;
class VaultCatalogService;
class VaultManager;
struct SandboxVault;

// The steps of a Vault switch that reach beyond the Vault's files. Each
// empty member means the real service: the shared change monitor, and the
// canvas state manager's settle-and-save of the open canvas.
struct VaultCoordinatorHooks {
    // The monitoring of the open Vault's folder (the application's root
    // starts and stops its file-system monitor; none: nothing is monitored).
    std::function<QCoro::Task<>()> startMonitoring;
    std::function<QCoro::Task<>()> stopMonitoring;
    // Settles the writing in progress and saves the open canvas; the failure's text.
    std::function<QCoro::Task<std::expected<void, QString>>(CanvasState&, CanvasStateManager&)>
        settleAndSaveCanvas;
};

// What opening a browser row found.
struct OpenedFileResult {
    enum class Kind { noteInCanvas, standaloneNote, canvas, asset, folder, unknown };
    Kind kind = Kind::unknown;
    QUrl path;
    std::optional<NoteNode> node; // noteInCanvas
    QString content;              // noteInCanvas, standaloneNote
    QByteArray data;              // canvas
};

class VaultCoordinator : public QObject, public VaultBrowserViewModelDelegate {
    Q_OBJECT

public:
    VaultCoordinator();
    ~VaultCoordinator() override;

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
    // Undoes a change the caller made to a folder before a switch; the failure's text.
    using RevertFolderChange = std::function<std::expected<void, QString>()>;

    // --- Browser state ---
    VaultSection currentSection() const { return currentSection_; }
    // Every change, also to the section shown, runs the section-change
    // reaction on a later turn of the event loop.
    void setCurrentSection(VaultSection section);
    const std::optional<QUrl>& currentDirectory() const { return currentDirectory_; }
    const std::vector<QUrl>& navigationPath() const { return navigationPath_; }
    const std::optional<FileItem>& selectedFile() const { return selectedFile_; }
    void setSelectedFile(std::optional<FileItem> file);
    FileTypeFilter fileTypeFilter() const { return fileTypeFilter_; }
    void setFileTypeFilter(FileTypeFilter filter);
    // The folder the browser lists first: the Vault root in `files`, the
    // sidecar's canvas storage in `canvases`; none without them.
    std::optional<QUrl> canvasesDirectory() const;
    void navigateToFolder(const QUrl& folder);
    void selectFile(const FileItem& file);

    // --- Guards ---
    bool isSwitchingVault() const { return isSwitchingVault_; }
    void setIsSwitchingVault(bool value);
    bool isChoosingVault() const { return isChoosingVault_; }
    void setIsChoosingVault(bool value);
    bool isRestoringVault() const { return isRestoringVault_; }

    // --- Browser visibility ---
    bool isVaultBrowserShown() const { return isVaultBrowserShown_; }
    void showVaultBrowser();
    void hideVaultBrowser();

    // --- The browser's delegate ---
    QCoro::Task<> openCanvas(FileItem file, QPointer<CanvasState> canvasState) override;
    // `canvasState` null: a new, empty canvas state is used for the open.
    QCoro::Task<> openFile(FileItem file, QPointer<CanvasState> canvasState) override;
    void toggleVaultBrowser() override;

    // --- Canvas binding and key folders ---
    // The writing callbacks, then the tab controller's load action; the last
    // binding wins. The bound state is the default of the flows below.
    virtual void bindCanvasState(CanvasState& canvasState);
    void installWritingCallbacks(CanvasState& canvasState);
    CanvasState* boundCanvasState() const;
    // Recreates a missing key folder and restarts monitoring of a valid Vault.
    QCoro::Task<> validateKeyFolders();

    // --- Opening files and subcanvases ---
    QCoro::Task<std::expected<OpenedFileResult, VaultError>> resolveOpenedFile(FileItem file,
                                                                               CanvasState* canvasState);
    std::optional<NoteNode> findNodeReferencing(const FileItem& file, const CanvasState& canvasState) const;
    QCoro::Task<bool> openSubcanvas(QUrl url, QPointer<CanvasState> canvasState);

    // --- Stand-alone note editor ---
    const std::optional<QUrl>& standaloneNotePath() const { return standaloneNotePath_; }
    const std::optional<QString>& standaloneNoteContent() const { return standaloneNoteContent_; }
    const std::optional<NoteNode>& standaloneEditorNode() const { return standaloneEditorNode_; }
    bool isStandaloneEditorOpen() const { return isStandaloneEditorOpen_; }
    quint64 standaloneWriteRevision() const { return standaloneWriteRevision_; }
    CanvasState* standaloneEditorCanvasState() const;
    // Returns before the write; saves run one after another in edit order.
    void saveStandaloneNoteEdit(const NoteNode& node, CanvasState& canvasState,
                                std::optional<QString> content);
    bool applyStandaloneNoteWrite(const QUuid& noteID, const QString& markdown, CanvasState& canvasState);
    QCoro::Task<> renameStandaloneNoteFile(QString title, QPointer<CanvasState> canvasState);
    virtual void closeStandaloneEditor();
    // Returns once the stand-alone saves started so far, and those started
    // while it waits, have ended; the failure of the last one awaited.
    QCoro::Task<std::expected<void, VaultError>> waitForStandaloneSaves();

    // --- Services ---
    VaultManager& vaultManager() const;
    // Also subscribes the blocking flag and the error mirror to the manager.
    void setVaultManager(VaultManager* vault);
    VaultDirectory& directory() const;
    void setDirectory(VaultDirectory* directory) { directory_ = directory; }
    SandboxVaultStore& sandboxStore() const;
    void setSandboxStore(SandboxVaultStore* store) { sandboxStore_ = store; }
    PickedVaultFolderStore& pickedFolders() const;
    void setPickedFolders(PickedVaultFolderStore* store) { pickedFolders_ = store; }
    OnboardingManager& onboarding() const;
    void setOnboarding(OnboardingManager* onboarding) { onboarding_ = onboarding; }
    CanvasStateManager& canvasStateManager() const;
    void setCanvasStateManager(CanvasStateManager* manager) { canvasStateManager_ = manager; }
    // The cloud canvas services the catalogue refresh goes through; a
    // default that sends nothing until set.
    CanvasCloudServices& cloudServices() const;
    void setCloudServices(CanvasCloudServices* services) { cloudServices_ = services; }
    // Where a changed sync setting is announced (none: nowhere).
    void setCloudSyncSettingCenter(CloudSyncSettingCenter* center) { cloudSyncSettings_ = center; }
    void setHooks(VaultCoordinatorHooks hooks) { hooks_ = std::move(hooks); }
    // The session source of the catalogue refresh; none: no refresh.
    void setCatalogSessionManager(SessionManager* sessions) { catalogSessionManager_ = sessions; }
    void setFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }
    // Opens the panel through the chooser (the platform's by default).
    void chooseFolder(bool create, bool inDocuments, std::optional<QString> suggestedName,
                      std::function<void(std::optional<QUrl>, std::optional<QString>)> completion);

    // --- Errors and notices ---
    const std::optional<VaultError>& error() const { return error_; }
    std::optional<ErrorForm> errorOwner() const { return errorOwner_; }
    std::optional<ErrorForm> presentedErrorForm() const { return presentedErrorForm_; }
    // Sets the error and its owning form together (none clears both).
    void setError(std::optional<VaultError> error, std::optional<ErrorForm> owner = std::nullopt);
    void setPresentedErrorForm(std::optional<ErrorForm> form);
    void dismissErrorForm(ErrorForm form);
    // The error the window shows itself: one not owned by the form on screen.
    std::optional<VaultError> windowLevelError() const;
    const std::optional<QString>& notice() const { return notice_; }
    void setNotice(std::optional<QString> notice);

    // --- Launch restore ---
    QCoro::Task<> restoreActiveVault();
    QCoro::Task<> initializeVault(QUrl root);
    std::optional<MissingVault> findMissingVault() const;
    void finishRestore();
    QCoro::Task<> refreshCanvasCatalog();
    QCoro::Task<> initializeSandboxVault(QUrl root);

    // --- Lifecycle flows ---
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
    // The folder panel for a new Vault (create) or an existing folder, shown
    // only while no panel is up; the pick goes to handlePickedVaultFolder.
    void pickVaultFolder(bool create, bool inDocuments, bool signedIn);
    static void handlePickedVaultFolder(QPointer<VaultCoordinator> coordinator, std::optional<QUrl> folder,
                                        std::optional<QString> errorText, bool creation,
                                        std::optional<QUuid> vaultID, bool signedIn);
    QCoro::Task<> createOrOpenVault(QUrl folder, bool signedIn);
    // Why the folder cannot hold the Vault `vaultID`, or none when it can.
    std::optional<QString> validateFolder(const QUrl& folder, const QUuid& vaultID) const;
    // Whether the window may leave the open Vault for `root`.
    QCoro::Task<bool> allowsVaultSwitch(QUrl root, CanvasState* canvasState);
    // Makes the folder the window's Vault (for `vaultID` when given, a new
    // Vault with `creation`), saving the open canvas first; a failure after
    // the old Vault was torn down puts it back. A failure ends in `error`,
    // owned by `owner`. A null canvas state is the bound one.
    QCoro::Task<> openFolderAsVault(QUrl folder, std::optional<QUuid> vaultID, std::optional<ErrorForm> owner,
                                    std::optional<VaultCreation> creation = std::nullopt,
                                    CanvasState* canvasState = nullptr,
                                    RevertFolderChange revertFolderChange = {});
    QCoro::Task<> createSandboxVault(QString name, bool syncEnabled, CanvasState* canvasState = nullptr);
    QCoro::Task<> switchToSandboxVault(SandboxVault vault, std::optional<QUuid> vaultID,
                                       std::optional<VaultCreation> creation, std::optional<ErrorForm> owner,
                                       CanvasState* canvasState = nullptr);
    void adoptAccountVaultName(const std::vector<RemoteVault>& remoteVaults);

    // --- Rename and sync ---
    // The account's rename first, then the sidecar, then the folder when
    // asked; true when the Vault took the name.
    QCoro::Task<bool> renameSyncedVault(QString name, bool renamingFolder, std::optional<QString> accessToken,
                                        VaultCatalogService& catalog, VaultDirectory& directory,
                                        CanvasState* canvasState = nullptr);
    QCoro::Task<> renameVault(QUrl root, QString name, CanvasState* canvasState = nullptr);
    const std::optional<QUrl>& firstPickDisclosure() const { return firstPickDisclosure_; }
    void setFirstPickDisclosure(std::optional<QUrl> folder);
    void confirmFirstPickDisclosure();
    void confirmSyncDisclosure(const QUrl& folder);
    void setVaultSyncEnabled(bool enabled);

    const std::optional<MissingVault>& missingVault() const { return missingVault_; }
    void setMissingVault(std::optional<MissingVault> missing);
    bool showBlockingScreen() const { return showBlockingScreen_; }

signals:
    // Any of the state above changed.
    void changed();

private:
    void handleSectionChange(VaultSection section);
    void setCurrentDirectory(std::optional<QUrl> directory);
    // Sets `error` alone: the owner stays as it is.
    void publishError(VaultError error);
    QCoro::Task<> startMonitoring();
    QCoro::Task<> stopMonitoring();
    QCoro::Task<std::expected<void, QString>> settleAndSaveCanvas(CanvasState& canvasState);
    CanvasState* canvasStateOr(CanvasState* given) const;
    // The Vault open before a switch, put back after a failure.
    struct PreviousVault {
        std::optional<QUrl> pickedFolder;
        std::optional<QUrl> root;
        int origin = 0; // VaultManager::VaultOrigin
    };
    PreviousVault capturePreviousVault() const;
    // The rollback of a failed switch after the teardown; for a picked
    // folder (`pickedSwitch`) the new folder is forgotten and the previous
    // picked folder selected again. Ends the switch with `failure`, or with
    // "Cannot restore the active Vault: ..." when the old Vault fails too.
    QCoro::Task<> restorePreviousVault(VaultError failure, std::optional<ErrorForm> owner,
                                       PreviousVault previous, QPointer<CanvasState> canvasState,
                                       bool pickedSwitch);
    void endSwitch(std::optional<VaultError> failure, std::optional<ErrorForm> owner);
    void setStandaloneNoteContent(std::optional<QString> content);
    // The opening steps of the stand-alone editor for a note no node shows.
    QCoro::Task<std::expected<void, VaultError>> openStandaloneNote(QUrl path, QString content, FileItem file,
                                                                    QPointer<CanvasState> canvasState);

    VaultSection currentSection_ = VaultSection::canvases;
    std::optional<QUrl> currentDirectory_;
    std::vector<QUrl> navigationPath_;
    std::optional<FileItem> selectedFile_;
    FileTypeFilter fileTypeFilter_ = FileTypeFilter::all;
    bool isSwitchingVault_ = false;
    bool isChoosingVault_ = false;
    bool isRestoringVault_ = true;
    bool isVaultBrowserShown_ = true;

    VaultManager* vault_ = nullptr;
    mutable VaultDirectory* directory_ = nullptr;
    mutable SandboxVaultStore* sandboxStore_ = nullptr;
    mutable PickedVaultFolderStore* pickedFolders_ = nullptr;
    mutable OnboardingManager* onboarding_ = nullptr;
    mutable std::unique_ptr<VaultDirectory> ownDirectory_;
    mutable std::unique_ptr<SandboxVaultStore> ownSandboxStore_;
    mutable std::unique_ptr<PickedVaultFolderStore> ownPickedFolders_;
    mutable std::unique_ptr<OnboardingManager> ownOnboarding_;
    mutable CanvasCloudServices* cloudServices_ = nullptr;
    mutable std::unique_ptr<CanvasCloudServices> ownCloudServices_;
    CanvasStateManager* canvasStateManager_ = nullptr;
    CloudSyncSettingCenter* cloudSyncSettings_ = nullptr;
    SessionManager* catalogSessionManager_ = nullptr;
    VaultCoordinatorHooks hooks_;
    FolderChooser folderChooser_;
    std::vector<QMetaObject::Connection> vaultConnections_;
    QPointer<CanvasState> boundCanvasState_;

    std::optional<VaultError> error_;
    std::optional<ErrorForm> errorOwner_;
    std::optional<ErrorForm> presentedErrorForm_;
    std::optional<QString> notice_;
    std::optional<QUrl> firstPickDisclosure_;
    bool offersMyVaultCreation_ = false;
    std::optional<VaultCreationDraft> creationDraft_;
    std::optional<VaultCreationDraft> cancelledDraft_;
    std::optional<MissingVault> missingVault_;
    bool showBlockingScreen_ = false;

    std::optional<QUrl> standaloneNotePath_;
    std::optional<QString> standaloneNoteContent_;
    std::optional<NoteNode> standaloneEditorNode_;
    // The last save started; each save awaits the one before it.
    std::shared_ptr<TaskCompletion> standaloneSaveTask_;
    std::shared_ptr<std::optional<VaultError>> standaloneSaveFailure_;
    quint64 standaloneWriteRevision_ = 0;
    QPointer<CanvasState> standaloneEditorCanvasState_;
    bool isStandaloneEditorOpen_ = false;
};

} // namespace vorn
