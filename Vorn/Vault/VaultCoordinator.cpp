#include "Vorn/Vault/VaultCoordinator.h"

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/InstalledService.h"
#include "VornCore/Base/Log.h"

namespace vorn {

void VaultCoordinator::bindCanvasState(CanvasState&) {}

void VaultCoordinator::closeStandaloneEditor() {}

void VaultCoordinator::setCurrentSection(VaultSection section) {
    if (section == currentSection_)
        return;
    currentSection_ = section;
    emit changed();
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

void VaultCoordinator::toggleVaultBrowser() {
    isVaultBrowserShown_ = !isVaultBrowserShown_;
    emit changed();
}

QCoro::Task<> VaultCoordinator::openCanvas(FileItem file, QPointer<CanvasState> canvasState) {
    if (!canvasState)
        co_return;
    auto opened = co_await CanvasStateManager::shared().switchCanvas(file.path, *canvasState, true);
    if (!opened && !opened.error().isCancellation())
        Log::print("⚠️ VaultCoordinator: Could not open canvas - " +
                   opened.error().localizedDescription().toStdString());
}

QCoro::Task<> VaultCoordinator::openFile(FileItem file, QPointer<CanvasState> canvasState) {
    setSelectedFile(file);
    if (file.type == FileType::canvas) {
        co_await openCanvas(file, canvasState);
        co_return;
    }
    Log::print("📝 VaultCoordinator: Selected " + file.name.toStdString());
}

VaultCoordinator& VaultCoordinator::shared() {
    return InstalledService<VaultCoordinator>::get();
}

void VaultCoordinator::setShared(VaultCoordinator* coordinator) {
    InstalledService<VaultCoordinator>::install(coordinator);
}

} // namespace vorn
