#pragma once

// The account's Vault catalogue over HTTP:
//
//   GET <REST base>/v1/vaults
//   Authorization: Bearer <access token>
//   Accept: application/json
//   (60-second transfer timeout)
//
//   200 -> {"vaults": [{"vaultId": string, "name": string|null (optional),
//                       "role": string}, ...]}
//
//   PATCH <REST base>/v1/vaults/<vaultId>
//   Authorization: Bearer <access token>
//   Content-Type: application/json
//   {"name": "<new name>"}
//
//   200 renamed, 409 name taken, 403 not allowed, 404 not found.
//
// Any other status fails as a bad server response; a body that is not that
// shape fails as unreadable (nothing of it is kept); no base URL fails as a
// bad URL. The base is `baseURLOverride` when given, else the environment
// variable "VORN_REST_BASE_URL". The token is sent only in the header and
// never logged. GUI thread only; the URL session must outlive the call.

#include "Vorn/sync/VaultCatalogService.h"

namespace vorn {

class RESTVaultCatalogService final : public VaultCatalogService {
public:
    using VaultCatalogService::VaultCatalogService;

    static constexpr int timeoutMilliseconds = 60'000;

    // The configured base: the override, else the environment's; none when neither is set.
    std::optional<QUrl> baseURL() const;

    [[nodiscard]] QCoro::Task<std::expected<std::vector<RemoteVault>, VaultCatalogError>>
    listVaults(QString accessToken) override;
    [[nodiscard]] QCoro::Task<std::expected<VaultRenameOutcome, VaultCatalogError>>
    renameVault(QString vaultId, QString name, QString accessToken) override;

    // The body of a 200 answer, checked field by field.
    [[nodiscard]] static std::expected<std::vector<RemoteVault>, VaultCatalogError>
    decodeVaultList(const QByteArray& body);
};

} // namespace vorn
