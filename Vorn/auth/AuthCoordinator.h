#pragma once

// The window's sign-in routing: whether the auth gate shows the session
// check, the sign-in screen or the application content. GUI thread only.

#include <QObject>

namespace vorn {

class AuthCoordinator final : public QObject {
    Q_OBJECT

public:
    enum class Route { checkingSession, signIn, content };
    Q_ENUM(Route)

    explicit AuthCoordinator(QObject* parent = nullptr) : QObject(parent) {}

    Route route() const { return route_; }
    void setRoute(Route route);
    // Shows the sign-in screen in place of the application content.
    void presentSignIn() { setRoute(Route::signIn); }

signals:
    void routeChanged(vorn::AuthCoordinator::Route route);

private:
    Route route_ = Route::content;
};

} // namespace vorn
