#include "Vorn/sync/RESTVaultCatalogService.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>
#include <nlohmann/json.hpp>
#include <qcoro/qcoronetworkreply.h>

namespace vorn {

namespace {

VaultCatalogError catalogUnreadable(const QString& why) {
    return {QStringLiteral("The account’s Vault list could not be read: %1").arg(why)};
}

QNetworkAccessManager& sharedURLSession() {
    static QNetworkAccessManager* session = new QNetworkAccessManager;
    return *session;
}

} // namespace

std::optional<QUrl> RESTVaultCatalogService::baseURL() const {
    if (baseURLOverride())
        return baseURLOverride();
    const QString configured = qEnvironmentVariable("VORN_REST_BASE_URL").trimmed();
    if (configured.isEmpty())
        return std::nullopt;
    const QUrl url(configured);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

std::expected<std::vector<RemoteVault>, VaultCatalogError>
RESTVaultCatalogService::decodeVaultList(const QByteArray& body) {
    const auto root = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (root.is_discarded())
        return std::unexpected(catalogUnreadable(QStringLiteral("the answer is not JSON")));
    if (!root.is_object() || !root.contains("vaults") || !root["vaults"].is_array())
        return std::unexpected(catalogUnreadable(QStringLiteral("“vaults” is missing or not a list")));
    std::vector<RemoteVault> vaults;
    for (const nlohmann::json& element : root["vaults"]) {
        if (!element.is_object())
            return std::unexpected(catalogUnreadable(QStringLiteral("a Vault is not an object")));
        const auto id = element.find("vaultId");
        const auto role = element.find("role");
        if (id == element.end() || !id->is_string())
            return std::unexpected(catalogUnreadable(QStringLiteral("a Vault has no “vaultId” text")));
        if (role == element.end() || !role->is_string())
            return std::unexpected(catalogUnreadable(QStringLiteral("a Vault has no “role” text")));
        RemoteVault vault{QString::fromStdString(id->get<std::string>()), std::nullopt,
                          QString::fromStdString(role->get<std::string>())};
        if (const auto name = element.find("name"); name != element.end() && !name->is_null()) {
            if (!name->is_string())
                return std::unexpected(catalogUnreadable(QStringLiteral("a Vault’s “name” is not text")));
            vault.name = QString::fromStdString(name->get<std::string>());
        }
        vaults.push_back(std::move(vault));
    }
    return vaults;
}

QCoro::Task<std::expected<std::vector<RemoteVault>, VaultCatalogError>>
RESTVaultCatalogService::listVaults(QString accessToken) {
    const std::optional<QUrl> base = baseURL();
    if (!base)
        co_return std::unexpected(
            VaultCatalogError{QStringLiteral("Bad URL: no server address is configured.")});
    QUrl url = *base;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("v1/vaults"));

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(timeoutMilliseconds);
    QNetworkAccessManager& session = urlSession() ? *urlSession() : sharedURLSession();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        session.get(request), [](QNetworkReply* r) { r->deleteLater(); });
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0)
        co_return std::unexpected(VaultCatalogError{reply->errorString()});
    if (status != 200)
        co_return std::unexpected(
            VaultCatalogError{QStringLiteral("The server returned a bad response (HTTP %1).").arg(status)});
    co_return decodeVaultList(reply->readAll());
}

QCoro::Task<std::expected<VaultRenameOutcome, VaultCatalogError>>
RESTVaultCatalogService::renameVault(QString vaultId, QString name, QString accessToken) {
    const std::optional<QUrl> base = baseURL();
    if (!base)
        co_return std::unexpected(
            VaultCatalogError{QStringLiteral("Bad URL: no server address is configured.")});
    QUrl url = *base;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // The identifier is one path segment: anything else is encoded.
    url.setPath(path + QStringLiteral("v1/vaults/") + QString::fromUtf8(QUrl::toPercentEncoding(vaultId)),
                QUrl::TolerantMode);

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    request.setTransferTimeout(timeoutMilliseconds);
    const nlohmann::json body{{"name", name.toStdString()}};
    const QByteArray data = QByteArray::fromStdString(body.dump());
    QNetworkAccessManager& session = urlSession() ? *urlSession() : sharedURLSession();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        session.sendCustomRequest(request, "PATCH", data), [](QNetworkReply* r) { r->deleteLater(); });
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (status) {
    case 0:
        co_return std::unexpected(VaultCatalogError{reply->errorString()});
    case 200:
        co_return VaultRenameOutcome::renamed;
    case 409:
        co_return VaultRenameOutcome::nameTaken;
    case 403:
        co_return VaultRenameOutcome::notAllowed;
    case 404:
        co_return VaultRenameOutcome::notFound;
    default:
        co_return std::unexpected(
            VaultCatalogError{QStringLiteral("The server returned a bad response (HTTP %1).").arg(status)});
    }
}

} // namespace vorn
