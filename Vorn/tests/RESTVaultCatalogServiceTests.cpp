#include "Vorn/sync/RESTVaultCatalogService.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace vorn {
namespace {

// Answers every request on 127.0.0.1 with one canned HTTP response and keeps
// the request head it read.
class CannedHTTPServer {
public:
    explicit CannedHTTPServer(QByteArray response) : response_(std::move(response)) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                request += socket->readAll();
                if (!request.contains("\r\n\r\n"))
                    return;
                socket->write(response_);
                socket->disconnectFromHost();
            });
        });
    }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(server_.serverPort())); }

    QByteArray request;

private:
    QByteArray response_;
    QTcpServer server_;
};

QByteArray cannedHTTP(const QByteArray& status, const QByteArray& body) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TEST(RESTVaultCatalogServiceTests, ListsTheAccountsVaultsWithTheBearerToken) {
    CannedHTTPServer server(cannedHTTP("200 OK",
                                       R"({"vaults":[{"vaultId":"7d4f0f8e-8c4e-4a7f-9d8e-1b2c3d4e5f60",)"
                                       R"("name":"Work","role":"owner"},{"vaultId":"x","role":"member"}]})"));
    QNetworkAccessManager session;
    RESTVaultCatalogService catalog(&session, server.base());
    const auto vaults = QCoro::waitFor(catalog.listVaults(QStringLiteral("secret-token")));
    ASSERT_TRUE(vaults) << vaults.error().message.toStdString();
    EXPECT_EQ(*vaults, (std::vector<RemoteVault>{{"7d4f0f8e-8c4e-4a7f-9d8e-1b2c3d4e5f60", "Work", "owner"},
                                                 {"x", std::nullopt, "member"}}));
    EXPECT_TRUE(server.request.startsWith("GET /api/v1/vaults HTTP/1.1\r\n")) << server.request.toStdString();
    EXPECT_TRUE(server.request.contains("Authorization: Bearer secret-token\r\n"));
    EXPECT_TRUE(server.request.contains("Accept: application/json\r\n"));
}

TEST(RESTVaultCatalogServiceTests, RefusedAndUnreadableAnswersFail) {
    struct Case {
        const char* name;
        QByteArray response;
        QString expected;
    };
    const std::vector<Case> cases{
        {"401", cannedHTTP("401 Unauthorized", R"({"error":"expired"})"),
         "The server returned a bad response (HTTP 401)."},
        {"garbage", cannedHTTP("200 OK", "<html>oops"),
         "The account’s Vault list could not be read: the answer is not JSON"},
        {"no list", cannedHTTP("200 OK", R"({"vaults":{}})"),
         "The account’s Vault list could not be read: “vaults” is missing or not a list"},
        {"no role", cannedHTTP("200 OK", R"({"vaults":[{"vaultId":"a"}]})"),
         "The account’s Vault list could not be read: a Vault has no “role” text"},
        {"name not text", cannedHTTP("200 OK", R"({"vaults":[{"vaultId":"a","role":"owner","name":3}]})"),
         "The account’s Vault list could not be read: a Vault’s “name” is not text"},
    };
    for (const Case& c : cases) {
        CannedHTTPServer server(c.response);
        QNetworkAccessManager session;
        RESTVaultCatalogService catalog(&session, server.base());
        const auto vaults = QCoro::waitFor(catalog.listVaults(QStringLiteral("t")));
        ASSERT_FALSE(vaults) << c.name;
        EXPECT_EQ(vaults.error().message, c.expected) << c.name;
    }
}

TEST(RESTVaultCatalogServiceTests, WithoutABaseURLItFailsAsABadURL) {
    qunsetenv("VORN_REST_BASE_URL");
    RESTVaultCatalogService catalog;
    EXPECT_FALSE(catalog.baseURL());
    const auto vaults = QCoro::waitFor(catalog.listVaults(QStringLiteral("t")));
    ASSERT_FALSE(vaults);
    EXPECT_EQ(vaults.error().message, "Bad URL: no server address is configured.");
    EXPECT_EQ(RESTVaultCatalogService::timeoutMilliseconds, 60'000);
}

} // namespace
} // namespace vorn
