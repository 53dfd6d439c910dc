#include "Vorn/sync/VaultCatalogService.h"

namespace vorn {

QCoro::Task<std::expected<std::vector<RemoteVault>, VaultCatalogError>>
VaultCatalogService::listVaults(QString) {
    co_return std::vector<RemoteVault>{};
}

} // namespace vorn
