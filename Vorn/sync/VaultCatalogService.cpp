#include "Vorn/sync/VaultCatalogService.h"

namespace vorn {

QCoro::Task<std::expected<std::vector<RemoteVault>, VaultCatalogError>>
VaultCatalogService::listVaults(QString) {
    co_return std::vector<RemoteVault>{};
}

QCoro::Task<std::expected<VaultRenameOutcome, VaultCatalogError>>
VaultCatalogService::renameVault(QString, QString, QString) {
    co_return std::unexpected(VaultCatalogError{QStringLiteral("Bad URL: no server address is configured.")});
}

} // namespace vorn
