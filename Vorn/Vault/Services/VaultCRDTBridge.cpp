#include "Vorn/Vault/Services/VaultCRDTBridge.h"

namespace vorn {

namespace {
VaultCRDTBridge*& installed() {
    static VaultCRDTBridge* bridge = nullptr;
    return bridge;
}
} // namespace

QCoro::Task<> VaultCRDTBridge::flushDiskWrites() {
    co_return;
}

void VaultCRDTBridge::configureVault(const std::optional<QUrl>&, const VaultSidecar*) {}

QCoro::Task<std::expected<bool, QString>> VaultCRDTBridge::seedWorkspaceIndexIfNeeded(WorkspaceIndex&,
                                                                                      SeedRequest) {
    co_return false;
}

QCoro::Task<std::expected<void, QString>> VaultCRDTBridge::publishNoteContent(QString, QUrl, VaultManager&) {
    co_return std::expected<void, QString>{};
}

VaultCRDTBridge& VaultCRDTBridge::shared() {
    static VaultCRDTBridge fallback;
    return installed() ? *installed() : fallback;
}

void VaultCRDTBridge::setShared(VaultCRDTBridge* bridge) {
    installed() = bridge;
}

} // namespace vorn
