// The coordinator's state: browser section, directory and selection, the
// error rule, the observers of the Vault manager, binding a canvas state and
// the key-folder check.

#include "Vorn/Vault/VaultCoordinator.h"

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Vault/Services/Locations/VaultLocationPickedFolder.h"
#include "Vorn/Vault/Services/Locations/VaultLocationSandbox.h"
#include "Vorn/Vault/Services/Manager/TaskCompletion.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/sync/CanvasCloudServices.h"
#include "VornCore/Base/Log.h"

#include <QDir>
#include <QTimer>

namespace vorn {

VaultCoordinator::VaultCoordinator() {
    // The section stream gives its current value when subscribed: the
    // reaction runs once on the first turn of the event loop.
    QTimer::singleShot(0, this, [this] { handleSectionChange(currentSection_); });
}

VaultCoordinator::~VaultCoordinator() {
    for (const QMetaObject::Connection& connection : vaultConnections_)
        disconnect(connection);
}

// --- Browser state -----------------------------------------------------------

void VaultCoordinator::setCurrentSection(VaultSection section) {
    if (section != currentSection_) {
        currentSection_ = section;
        emit changed();
    }
    QTimer::singleShot(0, this, [this, section] { handleSectionChange(section); });
}

void VaultCoordinator::handleSectionChange(VaultSection section) {
    Log::print(std::string("🔄 VaultCoordinator: Tab changed to ") +
               (section == VaultSection::files ? "files" : "canvases"));
    navigationPath_.clear();
    // Before any flow asked for the Vault manager there is no Vault to list
    // (and no reason to make the shared manager here).
    if (vault_)
        setCurrentDirectory(canvasesDirectory());
    if (section != VaultSection::files)
        fileTypeFilter_ = FileTypeFilter::all;
    emit changed();
}

void VaultCoordinator::setCurrentDirectory(std::optional<QUrl> directory) {
    if (directory == currentDirectory_)
        return;
    currentDirectory_ = std::move(directory);
    emit changed();
}

std::optional<QUrl> VaultCoordinator::canvasesDirectory() const {
    const VaultManager& vault = vaultManager();
    if (currentSection_ == VaultSection::files)
        return vault.vaultPath();
    if (const VaultSidecar* sidecar = vault.sidecar())
        return QUrl::fromLocalFile(
            QDir(sidecar->directory.toLocalFile()).filePath(QStringLiteral("Canvases")));
    return std::nullopt;
}

void VaultCoordinator::navigateToFolder(const QUrl& folder) {
    navigationPath_.push_back(folder);
    currentDirectory_ = folder;
    emit changed();
}

void VaultCoordinator::selectFile(const FileItem& file) {
    setSelectedFile(file);
    Log::print("📄 VaultCoordinator: Selected file - " + file.name.toStdString());
}

void VaultCoordinator::setSelectedFile(std::optional<FileItem> file) {
    selectedFile_ = std::move(file);
    emit changed();
}

void VaultCoordinator::setFileTypeFilter(FileTypeFilter filter) {
    if (filter == fileTypeFilter_)
        return;
    fileTypeFilter_ = filter;
    emit changed();
}

void VaultCoordinator::setIsSwitchingVault(bool value) {
    if (value == isSwitchingVault_)
        return;
    isSwitchingVault_ = value;
    emit changed();
}

void VaultCoordinator::setIsChoosingVault(bool value) {
    if (value == isChoosingVault_)
        return;
    isChoosingVault_ = value;
    emit changed();
}

void VaultCoordinator::showVaultBrowser() {
    Log::print("🚪 VaultCoordinator.showVaultBrowser CALLED");
    isVaultBrowserShown_ = true;
    emit changed();
}

void VaultCoordinator::hideVaultBrowser() {
    Log::print("🚪 VaultCoordinator.hideVaultBrowser CALLED");
    isVaultBrowserShown_ = false;
    selectedFile_.reset();
    emit changed();
}

void VaultCoordinator::toggleVaultBrowser() {
    if (isVaultBrowserShown_)
        hideVaultBrowser();
    else
        showVaultBrowser();
}

// --- Services ------------------------------------------------------------------

VaultManager& VaultCoordinator::vaultManager() const {
    if (!vault_)
        const_cast<VaultCoordinator*>(this)->setVaultManager(&VaultManager::shared());
    return *vault_;
}

void VaultCoordinator::setVaultManager(VaultManager* vault) {
    for (const QMetaObject::Connection& connection : vaultConnections_)
        disconnect(connection);
    vaultConnections_.clear();
    vault_ = vault;
    if (!vault)
        return;
    // Validity arrives on a later turn of the event loop, as a main-queue
    // subscription delivers it.
    vaultConnections_.push_back(connect(
        vault, &VaultManager::isValidChanged, this,
        [this](bool valid) {
            const bool show = valid ? false : vaultManager().isInitialized();
            if (show == showBlockingScreen_)
                return;
            showBlockingScreen_ = show;
            emit changed();
        },
        Qt::QueuedConnection));
    // The manager's last error is mirrored at once, a cleared one included;
    // the owning form is left as it is.
    vaultConnections_.push_back(
        connect(vault, &VaultManager::lastErrorChanged, this, [this](const std::optional<VaultError>& error) {
            error_ = error;
            emit changed();
        }));
}

// A coordinator that was given none of these makes its own on first use,
// over the run's settings store.
VaultDirectory& VaultCoordinator::directory() const {
    if (!directory_) {
        ownDirectory_ = std::make_unique<VaultDirectory>();
        directory_ = ownDirectory_.get();
    }
    return *directory_;
}

SandboxVaultStore& VaultCoordinator::sandboxStore() const {
    if (!sandboxStore_) {
        ownSandboxStore_ =
            std::make_unique<SandboxVaultStore>(std::nullopt, AppSupportRoot::defaults(), std::nullopt);
        sandboxStore_ = ownSandboxStore_.get();
    }
    return *sandboxStore_;
}

PickedVaultFolderStore& VaultCoordinator::pickedFolders() const {
    if (!pickedFolders_) {
        ownPickedFolders_ = std::make_unique<PickedVaultFolderStore>(AppSupportRoot::defaults());
        pickedFolders_ = ownPickedFolders_.get();
    }
    return *pickedFolders_;
}

OnboardingManager& VaultCoordinator::onboarding() const {
    if (!onboarding_) {
        ownOnboarding_ = std::make_unique<OnboardingManager>();
        onboarding_ = ownOnboarding_.get();
    }
    return *onboarding_;
}

CanvasCloudServices& VaultCoordinator::cloudServices() const {
    if (!cloudServices_) {
        ownCloudServices_ = std::make_unique<CanvasCloudServices>();
        cloudServices_ = ownCloudServices_.get();
    }
    return *cloudServices_;
}

CanvasStateManager& VaultCoordinator::canvasStateManager() const {
    return canvasStateManager_ ? *canvasStateManager_ : CanvasStateManager::shared();
}

CanvasState* VaultCoordinator::boundCanvasState() const {
    return boundCanvasState_.data();
}

CanvasState* VaultCoordinator::standaloneEditorCanvasState() const {
    return standaloneEditorCanvasState_.data();
}

CanvasState* VaultCoordinator::canvasStateOr(CanvasState* given) const {
    return given ? given : boundCanvasState_.data();
}

QCoro::Task<> VaultCoordinator::startMonitoring() {
    if (hooks_.startMonitoring)
        co_await hooks_.startMonitoring();
}

QCoro::Task<> VaultCoordinator::stopMonitoring() {
    if (hooks_.stopMonitoring)
        co_await hooks_.stopMonitoring();
}

QCoro::Task<std::expected<void, QString>> VaultCoordinator::settleAndSaveCanvas(CanvasState& canvasState) {
    if (hooks_.settleAndSaveCanvas)
        co_return co_await hooks_.settleAndSaveCanvas(canvasState, canvasStateManager());
    auto saved = co_await canvasStateManager().flushCurrentCanvas(canvasState);
    if (!saved)
        co_return std::unexpected(saved.error().localizedDescription());
    co_return std::expected<void, QString>{};
}

// --- Errors ----------------------------------------------------------------------

void VaultCoordinator::setError(std::optional<VaultError> error, std::optional<ErrorForm> owner) {
    error_ = std::move(error);
    errorOwner_ = error_ ? owner : std::nullopt;
    if (error_)
        Log::print("❌ VaultCoordinator: " + error_->errorDescription().toStdString());
    emit changed();
}

void VaultCoordinator::publishError(VaultError error) {
    error_ = std::move(error);
    emit changed();
}

void VaultCoordinator::setPresentedErrorForm(std::optional<ErrorForm> form) {
    if (form == presentedErrorForm_)
        return;
    presentedErrorForm_ = form;
    emit changed();
}

void VaultCoordinator::dismissErrorForm(ErrorForm form) {
    if (presentedErrorForm_ != form)
        return;
    if (errorOwner_ == form) {
        error_.reset();
        errorOwner_.reset();
    }
    presentedErrorForm_.reset();
    emit changed();
}

std::optional<VaultError> VaultCoordinator::windowLevelError() const {
    if (!error_ || (errorOwner_ && errorOwner_ == presentedErrorForm_))
        return std::nullopt;
    return error_;
}

void VaultCoordinator::setNotice(std::optional<QString> notice) {
    if (notice == notice_)
        return;
    notice_ = std::move(notice);
    emit changed();
}

// --- Binding a canvas state --------------------------------------------------------

void VaultCoordinator::installWritingCallbacks(CanvasState& canvasState) {
    QPointer<VaultCoordinator> self(this);
    canvasState.onAdditionalWritingWrites = [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto settled = co_await self->waitForStandaloneSaves();
        if (!settled)
            Log::print("⚠️ VaultCoordinator: A note save failed before the writing was finished - " +
                       settled.error().errorDescription().toStdString());
    };
    QPointer<CanvasState> state(&canvasState);
    canvasState.onExcerptSourceWrite = [self, state](const QUuid& noteID,
                                                     const QString& markdown) -> QCoro::Task<bool> {
        if (!self || !state)
            co_return false;
        if (!self->applyStandaloneNoteWrite(noteID, markdown, *state))
            co_return false;
        auto settled = co_await self->waitForStandaloneSaves();
        if (!settled)
            Log::print("⚠️ VaultCoordinator: The note save of an excerpt failed - " +
                       settled.error().errorDescription().toStdString());
        co_return true;
    };
}

void VaultCoordinator::bindCanvasState(CanvasState& canvasState) {
    installWritingCallbacks(canvasState);
    boundCanvasState_ = &canvasState;
    QPointer<VaultCoordinator> self(this);
    QPointer<CanvasState> state(&canvasState);
    canvasState.canvasTabs().load = [self, state](QUrl url) -> QCoro::Task<bool> {
        if (!self || !state)
            co_return false;
        co_return co_await self->openSubcanvas(std::move(url), state);
    };
    canvasState.canvasTabs().closeLast = [self, state]() -> QCoro::Task<bool> {
        if (!self || !state)
            co_return false;
        const bool closed = co_await self->canvasStateManager().closeCanvas(*state);
        if (!closed || !self)
            co_return false;
        self->closeStandaloneEditor();
        co_return true;
    };
}

QCoro::Task<> VaultCoordinator::validateKeyFolders() {
    QPointer<VaultCoordinator> self(this);
    auto ensured = co_await vaultManager().ensureCanvasesDirectory();
    if (!self)
        co_return;
    if (!ensured) {
        Log::print("⚠️ VaultCoordinator: Key folder validation failed - " +
                   ensured.error().errorDescription().toStdString());
        co_return;
    }
    if (vaultManager().isValid() && vaultManager().isInitialized())
        co_await startMonitoring();
}

} // namespace vorn
