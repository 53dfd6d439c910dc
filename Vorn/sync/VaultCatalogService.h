#pragma once

// The client of the account's Vault catalogue, as the Vault directory uses
// it: one call that lists the account's Vaults.
//
// The transport is not wired yet: the default `listVaults` answers an empty
// catalogue. The real client (and tests' fakes) override it. Callers show
// only the error's description. GUI thread only.

#include "Vorn/sync/RemoteVault.h"

#include <QString>
#include <QUrl>
#include <expected>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QNetworkAccessManager;

namespace vorn {

struct VaultCatalogError {
    QString message;

    QString errorDescription() const { return message; }

    friend bool operator==(const VaultCatalogError&, const VaultCatalogError&) = default;
};

// What the account answered to a rename of one of its Vaults.
enum class VaultRenameOutcome { renamed, nameTaken, notAllowed, notFound };

class VaultCatalogService {
public:
    // `urlSession` is not owned and may be null (the shared session is then
    // used by the real client).
    explicit VaultCatalogService(QNetworkAccessManager* urlSession = nullptr,
                                 std::optional<QUrl> baseURLOverride = std::nullopt)
        : urlSession_(urlSession), baseURLOverride_(std::move(baseURLOverride)) {}
    virtual ~VaultCatalogService() = default;

    QNetworkAccessManager* urlSession() const { return urlSession_; }
    const std::optional<QUrl>& baseURLOverride() const { return baseURLOverride_; }

    // GET "v1/vaults" with the bearer token; the array under "vaults".
    [[nodiscard]] virtual QCoro::Task<std::expected<std::vector<RemoteVault>, VaultCatalogError>>
    listVaults(QString accessToken);
    // PATCH "v1/vaults/<vaultId>" with {"name": name}: 200 renamed, 409 name
    // taken, 403 not allowed, 404 not found; anything else fails. The
    // default has no transport and fails as a bad URL.
    [[nodiscard]] virtual QCoro::Task<std::expected<VaultRenameOutcome, VaultCatalogError>>
    renameVault(QString vaultId, QString name, QString accessToken);

private:
    QNetworkAccessManager* urlSession_;
    std::optional<QUrl> baseURLOverride_;
};

} // namespace vorn
