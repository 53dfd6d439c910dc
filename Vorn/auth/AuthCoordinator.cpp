#include "Vorn/auth/AuthCoordinator.h"

namespace vorn {

AuthCoordinator& AuthCoordinator::shared() {
    static AuthCoordinator* coordinator = new AuthCoordinator;
    return *coordinator;
}

void AuthCoordinator::setRoute(Route route) {
    if (route == route_)
        return;
    route_ = route;
    emit routeChanged(route);
}

} // namespace vorn
