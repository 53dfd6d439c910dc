#pragma once

// One running Vorn per user and settings store. The first start listens on
// a local socket; a later start hands its URLs to it and exits.
//
// Channel: a Unix socket "vorn-<hash of the settings folder>" in a folder
// only the user can enter: $XDG_RUNTIME_DIR, else a "vorn-<uid>" folder in
// the temporary folder, which must be owned by the user with mode 0700
// (created so when missing; anything else is refused and the channel stays
// off). The socket itself is restricted to the user, and the listener
// checks each peer's user id (SO_PEERCRED) and drops any other.
//
// Message: the URLs as UTF-8 text, one per line, then the sender closes.
// At most 64 KiB; a longer message is dropped whole. Only URLs of the
// "vorn" scheme are forwarded; a message without one asks the running
// window to come to the front.
//
// GUI thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QLocalServer;

namespace vorn {

class SingleInstance final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxMessageBytes = 64 * 1024;

    // `folder` none: the user's runtime folder as above.
    explicit SingleInstance(QString name, std::optional<QString> folder = std::nullopt,
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // The name for this user's settings store.
    static QString defaultName();
    // A folder only this user may enter, or none when it cannot be made so.
    static std::optional<QString> privateFolder(const std::optional<QString>& folder);
    // Whether the connected peer of a Unix socket runs as this user.
    static bool isSameUserPeer(qintptr socketDescriptor);
    // The "vorn" URLs among command-line arguments.
    static QList<QUrl> forwardableURLs(const QStringList& arguments);
    static QByteArray encode(const QList<QUrl>& urls);
    static QList<QUrl> decode(const QByteArray& message);

    // Sends the URLs to a running instance; true when one took them.
    bool forwardToRunningInstance(const QList<QUrl>& urls, int timeoutMs = 2000);
    // Becomes the running instance; false when the channel cannot be opened.
    bool listen();
    QString socketPath() const;

signals:
    void urlReceived(const QUrl& url);
    void activationRequested();

private:
    void acceptConnections();

    QString name_;
    std::optional<QString> folder_;
    QLocalServer* server_ = nullptr;
};

} // namespace vorn
