// Construction, the process-wide manager, the open Vault's sidecar and the
// small operations on its record; the outline repair pass; the paths a
// foreign sidecar's index records.

#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentMerge.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasStorage.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecarStore.h"
#include "Vorn/Vault/Services/detail/FileOperationSupport.h"

#include <QFileInfo>

namespace vorn {

namespace {

VaultManager*& sharedInstance() {
    static VaultManager* instance = nullptr;
    return instance;
}

} // namespace

VaultManager::VaultManager(WorkspaceIndex& workspaceIndex, QObject* parent)
    : QObject(parent), workspaceIndex_(workspaceIndex),
      storedCanvasForms_(std::make_unique<StoredCanvasForms>()) {
    if (&workspaceIndex == &WorkspaceIndex::shared()) {
        sidecarStore_ = &VaultSidecarStore::shared();
    } else {
        ownedSidecarStore_ = std::make_unique<VaultSidecarStore>(QUrl::fromLocalFile(
            detail::localPath(workspaceIndex.storeDirectory()) + QStringLiteral("/Sidecars")));
        sidecarStore_ = ownedSidecarStore_.get();
    }
}

VaultManager::~VaultManager() {
    if (sharedInstance() == this)
        sharedInstance() = nullptr;
}

VaultManager& VaultManager::shared() {
    if (!sharedInstance())
        // Lives for the whole process.
        sharedInstance() = new VaultManager(WorkspaceIndex::shared());
    return *sharedInstance();
}

bool VaultManager::isShared() const {
    return sharedInstance() == this;
}

void VaultManager::setSidecar(const VaultSidecar& sidecar) {
    sidecar_ = std::make_unique<VaultSidecar>(sidecar);
}

void VaultManager::clearSidecar() {
    sidecar_.reset();
}

std::optional<QUrl> VaultManager::sidecarDirectory() const {
    if (!sidecar_)
        return std::nullopt;
    return sidecar_->directory;
}

bool VaultManager::needsSyncDisclosure() const {
    return vaultOrigin_ == VaultOrigin::userSelectedFolder && sidecar_ && !sidecar_->record.syncDisclosed;
}

std::expected<void, VaultError>
VaultManager::updateSidecarRecord(const std::function<void(VaultSidecarRecord&)>& change) {
    if (!sidecar_)
        return std::unexpected(VaultError::vaultNotInitialized());
    VaultSidecarRecord record = sidecar_->record;
    change(record);
    auto written = sidecarStore_->writeRecord(record);
    if (!written)
        return std::unexpected(written.error());
    setSidecar(*written);
    return {};
}

std::expected<void, VaultError> VaultManager::markSyncDisclosed() {
    return updateSidecarRecord([](VaultSidecarRecord& r) { r.syncDisclosed = true; });
}

std::expected<void, VaultError> VaultManager::setDisplayName(const QString& displayName) {
    auto result = updateSidecarRecord([&](VaultSidecarRecord& r) { r.displayName = displayName; });
    if (result)
        setHasAccountNameConflict(false);
    return result;
}

std::expected<void, VaultError> VaultManager::setSyncEnabled(bool syncEnabled) {
    return updateSidecarRecord([&](VaultSidecarRecord& r) { r.syncEnabled = syncEnabled; });
}

std::expected<std::vector<QUrl>, VaultError> VaultManager::writeMissingOutlines() {
    std::vector<QUrl> failed;
    if (!sidecar_)
        return failed;
    auto canvases = listCanvasStorageFiles(sidecar_->canvasStorageDirectory());
    if (!canvases)
        return std::unexpected(canvases.error());
    for (const auto& canvas : *canvases) {
        const auto outline = outlineURL(canvas);
        if (!outline)
            continue;
        // An outline that exists is never rewritten here.
        const QFileInfo existing(detail::localPath(*outline));
        if (existing.exists() || existing.isSymLink())
            continue;
        if (auto written = writeOutline(canvas); !written) {
            VaultLog::warning(QStringLiteral("Outline not written for ") + detail::lastPathComponent(canvas) +
                              QStringLiteral(": ") + written.error().errorDescription());
            failed.push_back(canvas);
        }
    }
    return failed;
}

std::vector<QString> VaultManager::sidecarIndexedPaths(const QUuid& vaultID) const {
    const QUrl directory = sidecarStore_->sidecarDirectory(vaultID);
    auto bytes =
        sidecarStore_->fileSystem().readAll(detail::localPath(directory) + QStringLiteral("/record.json"));
    if (!bytes)
        return {};
    auto record = VaultSidecarRecord::decode(*bytes);
    if (!record)
        return {};
    const QUrl recordDirectory = sidecarStore_->sidecarDirectory(record->id);
    if (!QFileInfo(detail::localPath(recordDirectory)).isDir())
        return {};
    WorkspaceIndex index(recordDirectory, QUrl::fromLocalFile(detail::localPath(recordDirectory) +
                                                              QStringLiteral("/index.json")));
    index.load(recordDirectory);
    std::vector<QString> paths;
    paths.reserve(static_cast<std::size_t>(index.entries().size()));
    for (const auto& entry : index.entries())
        paths.push_back(entry.path);
    return paths;
}

} // namespace vorn
