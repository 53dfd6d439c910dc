#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/sync/CanvasCloudServices.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Vault/LocalPathName.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace vorn {

namespace {

const QString logPrefix = QStringLiteral("VaultBrowserViewModel: ");

QUrl childURL(const QUrl& folder, const QString& name) {
    return QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(name));
}

VaultError vaultErrorOf(const CanvasDocumentError& error) {
    if (error.vaultError)
        return *error.vaultError;
    return VaultError::operationFailed(error.localizedDescription());
}

} // namespace

VaultBrowserViewModel::VaultBrowserViewModel(VaultManager& vaultManager,
                                             CanvasStateManager& canvasStateManager,
                                             CanvasCloudServices& cloud, QObject* parent)
    : QObject(parent), vaultManager_(vaultManager), canvasStateManager_(canvasStateManager), cloud_(cloud) {
    // Whoever observes the model also sees every change the manager announces.
    connect(&vaultManager_, &VaultManager::objectWillChange, this, &VaultBrowserViewModel::objectWillChange);
}

void VaultBrowserViewModel::setIsOperationInProgress(bool value) {
    if (value == isOperationInProgress_)
        return;
    isOperationInProgress_ = value;
    emit objectWillChange();
}

void VaultBrowserViewModel::setShowErrorAlert(bool shown) {
    if (shown == showErrorAlert_)
        return;
    showErrorAlert_ = shown;
    emit objectWillChange();
}

void VaultBrowserViewModel::setErrorMessage(QString message) {
    errorMessage_ = std::move(message);
    emit objectWillChange();
}

void VaultBrowserViewModel::announceChange() {
    // The manager's announcement; the forwarding connection re-announces it as ours.
    emit vaultManager_.objectWillChange();
}

std::optional<QUrl> VaultBrowserViewModel::canvasStorageRoot() const {
    return vaultManager_.canvasStorageDirectory();
}

std::vector<QUrl> VaultBrowserViewModel::entryRoots() const {
    std::vector<QUrl> roots;
    if (vaultManager_.vaultPath())
        roots.push_back(*vaultManager_.vaultPath());
    if (const auto storage = canvasStorageRoot())
        roots.push_back(*storage);
    return roots;
}

bool VaultBrowserViewModel::cloudGateHolds() const {
    return authState_ && shouldSendKivoServerUpdates() &&
           isCloudSyncEnabled(canvasStateManager_.defaults()) && authState_->hasValidSession() &&
           authState_->session();
}

CRUDResult VaultBrowserViewModel::reportFailure(const VaultError& error) {
    handleError(error);
    setIsOperationInProgress(false);
    return CRUDResult::failure(error);
}

CRUDResult VaultBrowserViewModel::finishSuccess(QString logLine, QString message) {
    if (!logLine.isEmpty())
        Log::print(QStringLiteral("✅ ") + logPrefix + logLine);
    CRUDResult result = CRUDResult::success(std::move(message));
    lastOperationResult_ = result;
    setIsOperationInProgress(false);
    emit objectWillChange();
    return result;
}

QCoro::Task<std::expected<std::vector<FolderItem>, VaultError>>
VaultBrowserViewModel::loadFolders(QUrl folder, SortOption sortBy, bool ascending) {
    co_return co_await vaultManager_.loadFolders(folder, sortBy, ascending);
}

QCoro::Task<> VaultBrowserViewModel::syncCloudCanvases() {
    if (!cloudGateHolds())
        co_return;
    const QString token = authState_->accessToken();
    QPointer<VaultBrowserViewModel> self(this);
    co_await cloud_.retryPendingDeletions();
    if (!self)
        co_return;
    (void)co_await cloud_.registerCanvases(token, true, false);
    if (!self)
        co_return;
    co_await cloud_.syncCatalog(token, true, false);
}

QCoro::Task<> VaultBrowserViewModel::syncCanvasRename(QUrl canvasURL, QString title) {
    if (!cloudGateHolds())
        co_return;
    co_await cloud_.renameCanvas(canvasURL, title, authState_->accessToken());
}

QCoro::Task<CRUDResult> VaultBrowserViewModel::createFile(QString name, std::optional<QUrl> parent,
                                                          VaultSection section) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return CRUDResult::failure(
            VaultError::operationFailed(QStringLiteral("File name cannot be empty")));
    if (auto valid = LocalPathName::validate(trimmed); !valid) {
        handleError(valid.error());
        co_return CRUDResult::failure(valid.error());
    }
    setIsOperationInProgress(true);
    std::optional<QUrl> folder = section == VaultSection::files ? parent : std::nullopt;
    if (!folder)
        folder = vaultManager_.vaultPath();
    if (!folder) {
        setIsOperationInProgress(false);
        co_return CRUDResult::failure(VaultError::vaultNotInitialized());
    }
    if (!vaultManager_.isNoteLocationAllowed(*folder))
        co_return reportFailure(
            VaultError::invalidLocation(QStringLiteral("Notes cannot be created in the Canvases folder")));
    const QString fileName =
        trimmed.endsWith(QStringLiteral(".md")) ? trimmed : trimmed + QStringLiteral(".md");
    QPointer<VaultBrowserViewModel> self(this);
    auto created = co_await vaultManager_.createNote(childURL(*folder, fileName), QString(), std::nullopt);
    if (!self)
        co_return CRUDResult::failure(VaultError::operationFailed(QStringLiteral("The browser closed")));
    if (!created)
        co_return reportFailure(created.error());
    announceChange();
    co_return finishSuccess(QStringLiteral("Created new file '%1'").arg(fileName),
                            QStringLiteral("Created '%1'").arg(fileName));
}

QCoro::Task<CRUDResult> VaultBrowserViewModel::createFolder(QString name, std::optional<QUrl> parent,
                                                            VaultSection section) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return CRUDResult::failure(
            VaultError::operationFailed(QStringLiteral("Folder name cannot be empty")));
    if (auto valid = LocalPathName::validate(trimmed); !valid) {
        handleError(valid.error());
        co_return CRUDResult::failure(valid.error());
    }
    setIsOperationInProgress(true);
    std::optional<QUrl> folder = parent;
    if (!folder)
        folder = section == VaultSection::files ? vaultManager_.vaultPath() : canvasStorageRoot();
    if (!folder) {
        setIsOperationInProgress(false);
        co_return CRUDResult::failure(VaultError::vaultNotInitialized());
    }
    QPointer<VaultBrowserViewModel> self(this);
    auto created = co_await vaultManager_.createFolder(childURL(*folder, trimmed));
    if (!self)
        co_return CRUDResult::failure(VaultError::operationFailed(QStringLiteral("The browser closed")));
    if (!created)
        co_return reportFailure(created.error());
    announceChange();
    co_return finishSuccess(QStringLiteral("Created new folder '%1'").arg(trimmed),
                            QStringLiteral("Created folder '%1'").arg(trimmed));
}

QCoro::Task<std::pair<CRUDResult, std::optional<QUrl>>>
VaultBrowserViewModel::createCanvas(QString name, std::optional<QUrl> parent, VaultSection section) {
    using Outcome = std::pair<CRUDResult, std::optional<QUrl>>;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return Outcome{
            CRUDResult::failure(VaultError::operationFailed(QStringLiteral("Canvas name cannot be empty"))),
            std::nullopt};
    // The canvas's file is named after it, so it takes the rules of every
    // other local name before anything is made.
    if (auto valid = LocalPathName::validate(trimmed); !valid) {
        handleError(valid.error());
        co_return Outcome{CRUDResult::failure(valid.error()), std::nullopt};
    }
    setIsOperationInProgress(true);
    if (!vaultManager_.vaultPath()) {
        setIsOperationInProgress(false);
        co_return Outcome{CRUDResult::failure(VaultError::vaultNotInitialized()), std::nullopt};
    }
    if (parent && !vaultManager_.isInCanvasStorage(*parent))
        co_return Outcome{reportFailure(VaultError::invalidLocation(
                              QStringLiteral("Canvases can only be created in the Canvases folder"))),
                          std::nullopt};
    const std::optional<QUrl> storage = canvasStorageRoot();
    if (!storage) {
        setIsOperationInProgress(false);
        co_return Outcome{CRUDResult::failure(VaultError::vaultNotInitialized()), std::nullopt};
    }
    QUrl folder = *storage;
    if (section == VaultSection::canvases && parent &&
        parent->toLocalFile().startsWith(storage->toLocalFile()))
        folder = *parent;
    const QString fileName =
        trimmed.endsWith(QStringLiteral(".json")) ? trimmed : trimmed + QStringLiteral(".json");
    if (QFileInfo::exists(childURL(folder, fileName).toLocalFile()))
        co_return Outcome{reportFailure(VaultError::fileAlreadyExists(fileName)), std::nullopt};

    QPointer<VaultBrowserViewModel> self(this);
    auto created = co_await canvasStateManager_.createCanvas(trimmed, folder, nullptr, {});
    if (!self)
        co_return Outcome{
            CRUDResult::failure(VaultError::operationFailed(QStringLiteral("The browser closed"))),
            std::nullopt};
    if (!created)
        co_return Outcome{reportFailure(vaultErrorOf(created.error())), std::nullopt};
    const QUrl url = *created;
    announceChange();
    if (cloudGateHolds()) {
        // Registration runs later on the GUI thread; nothing waits for it.
        QTimer::singleShot(0, this, [this, token = authState_->accessToken()] {
            auto task = cloud_.registerCanvases(token, true, false);
            (void)task;
        });
    }
    CRUDResult result =
        finishSuccess(QStringLiteral("Created new canvas '%1' at %2").arg(fileName, url.toLocalFile()),
                      QStringLiteral("Created canvas '%1'").arg(fileName));
    co_return Outcome{result, url};
}

QCoro::Task<std::optional<QUrl>> VaultBrowserViewModel::createUntitledCanvas() {
    const std::optional<QUrl> storage = canvasStorageRoot();
    if (!storage)
        co_return std::nullopt;
    const QDir dir(storage->toLocalFile());
    QString name = QStringLiteral("Untitled Canvas");
    for (int number = 2; QFileInfo::exists(dir.filePath(name + QStringLiteral(".json"))); ++number)
        name = QStringLiteral("Untitled Canvas %1").arg(number);
    auto [result, url] = co_await createCanvas(name, std::nullopt, VaultSection::canvases);
    (void)result;
    co_return url;
}

void VaultBrowserViewModel::toggleFolderExpansion(const FolderItem& folder) {
    if (!expandedFolders_.remove(folder.path))
        expandedFolders_.insert(folder.path);
    emit objectWillChange();
}

void VaultBrowserViewModel::selectEntry(const VaultEntry& entry, CanvasState& canvasState) {
    if (const FolderItem* folder = entry.folder()) {
        toggleFolderExpansion(*folder);
        return;
    }
    const FileItem& file = *entry.file();
    if (file.type == FileType::canvas) {
        openCanvasFile(file, canvasState);
        return;
    }
    if (!delegate_)
        return;
    QTimer::singleShot(0, this, [this, file, state = QPointer<CanvasState>(&canvasState)] {
        if (delegate_) {
            auto task = delegate_->openFile(file, state);
            (void)task;
        }
    });
}

void VaultBrowserViewModel::openCanvasFile(const FileItem& file, CanvasState& canvasState) {
    if (canvasState.currentCanvasPath() == file.path)
        return;
    if (!delegate_)
        return;
    QTimer::singleShot(0, this, [this, file, state = QPointer<CanvasState>(&canvasState)] {
        if (delegate_ && state) {
            auto task = delegate_->openCanvas(file, state);
            (void)task;
        }
    });
}

void VaultBrowserViewModel::handleError(const VaultError& error) {
    QString text;
    switch (error.kind) {
    case VaultError::Kind::keyFolderProtected:
        text = QStringLiteral("The folder '%1' is protected and cannot be modified.").arg(error.payload);
        break;
    case VaultError::Kind::fileNotFound:
        text = QStringLiteral("The file '%1' was not found.").arg(error.payload);
        break;
    case VaultError::Kind::fileAlreadyExists:
        text = QStringLiteral("A file with the name '%1' already exists.").arg(error.payload);
        break;
    case VaultError::Kind::invalidLocation:
        text = error.payload;
        break;
    case VaultError::Kind::vaultNotInitialized:
        text = QStringLiteral("The vault is not initialized. Please restart the app.");
        break;
    default:
        text = error.errorDescription();
        if (text.isEmpty())
            text = QStringLiteral("An unknown error occurred.");
        break;
    }
    errorMessage_ = text;
    showErrorAlert_ = true;
    emit objectWillChange();
    Log::print(QStringLiteral("❌ ") + logPrefix + QStringLiteral("Error - ") + errorMessage_);
}

} // namespace vorn
