#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/InstalledService.h"

namespace vorn {

void VaultCoordinator::bindCanvasState(CanvasState&) {}

void VaultCoordinator::closeStandaloneEditor() {}

VaultCoordinator& VaultCoordinator::shared() {
    return InstalledService<VaultCoordinator>::get();
}

void VaultCoordinator::setShared(VaultCoordinator* coordinator) {
    InstalledService<VaultCoordinator>::install(coordinator);
}

} // namespace vorn
