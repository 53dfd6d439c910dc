#include "Vorn/App/SingleInstance.h"

#include "VornCore/Base/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

SingleInstance::SingleInstance(QString name, std::optional<QString> folder, QObject* parent)
    : QObject(parent), name_(std::move(name)), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName() {
    // Each settings store (each home) has its own running instance.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QByteArray hash = QCryptographicHash::hash(config.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("vorn-") + QString::fromLatin1(hash.left(16));
}

std::optional<QString> SingleInstance::privateFolder(const std::optional<QString>& folder) {
    QString path;
    if (folder)
        path = *folder;
    else if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); !runtime.isEmpty())
        path = runtime;
    else
        path = QDir::temp().filePath(QStringLiteral("vorn-%1").arg(::getuid()));
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        if (::mkdir(native.constData(), 0700) != 0 || ::lstat(native.constData(), &info) != 0)
            return std::nullopt;
    }
    // Owned by this user, a real folder (no link) and closed to everyone else.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return std::nullopt;
    return path;
}

bool SingleInstance::isSameUserPeer(qintptr socketDescriptor) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return false;
    return credentials.uid == ::getuid();
}

QList<QUrl> SingleInstance::forwardableURLs(const QStringList& arguments) {
    QList<QUrl> urls;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QUrl url(arguments.at(index), QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("vorn"))
            urls.append(url);
    }
    return urls;
}

QByteArray SingleInstance::encode(const QList<QUrl>& urls) {
    QByteArray message;
    for (const QUrl& url : urls)
        message += url.toEncoded() + '\n';
    return message;
}

QList<QUrl> SingleInstance::decode(const QByteArray& message) {
    QList<QUrl> urls;
    if (message.size() > maxMessageBytes)
        return urls;
    for (const QByteArray& line : message.split('\n')) {
        if (line.isEmpty())
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("vorn"))
            urls.append(url);
    }
    return urls;
}

QString SingleInstance::socketPath() const {
    const std::optional<QString> folder = privateFolder(folder_);
    return folder ? QDir(*folder).filePath(name_) : QString();
}

bool SingleInstance::forwardToRunningInstance(const QList<QUrl>& urls, int timeoutMs) {
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // An empty message (only a request to come to the front) has nothing to
    // write, and waiting for its bytes would fail at once.
    const QByteArray message = encode(urls);
    if (!message.isEmpty()) {
        socket.write(message);
        if (!socket.waitForBytesWritten(timeoutMs)) {
            socket.abort();
            return false;
        }
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::listen() {
    const QString path = socketPath();
    if (path.isEmpty()) {
        Log::print("⚠️ Vorn: no private runtime folder; opened URLs are not received");
        return false;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by an instance that ended without closing it.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
        Log::print(QStringLiteral("⚠️ Vorn: cannot receive opened URLs - ") + server_->errorString());
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!isSameUserPeer(socket->socketDescriptor())) {
            Log::print("⚠️ Vorn: refused a connection from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        QPointer<SingleInstance> self(this);
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() > maxMessageBytes)
                socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, socket, [self, socket, buffer] {
            *buffer += socket->readAll();
            socket->deleteLater();
            if (!self || buffer->size() > maxMessageBytes)
                return;
            const QList<QUrl> urls = decode(*buffer);
            if (urls.isEmpty())
                emit self->activationRequested();
            for (const QUrl& url : urls)
                emit self->urlReceived(url);
        });
    }
}

} // namespace vorn
