#pragma once

// The sign-in state the Vault screens read: the optional session (its
// presence is the signed-in state) and whether it is still usable. The
// sign-in flows that fill it live with the session manager; this object only
// holds and publishes the session. GUI thread only.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

namespace vorn {

struct Session {
    QString accessToken;
    std::optional<QString> refreshToken;
    QDateTime expiresAt;
    QString userId;
    QString authProvider;

    friend bool operator==(const Session&, const Session&) = default;
};

class AuthState final : public QObject {
    Q_OBJECT

public:
    explicit AuthState(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<Session>& session() const { return session_; }
    void setSession(std::optional<Session> session);
    // A session with a non-empty access token that has not expired.
    bool hasValidSession() const;
    // The access token, or empty when signed out.
    QString accessToken() const { return session_ ? session_->accessToken : QString(); }

signals:
    void sessionChanged();

private:
    std::optional<Session> session_;
};

} // namespace vorn
