#include "Vorn/auth/AuthCoordinator.h"

namespace vorn {

void AuthCoordinator::setRoute(Route route) {
    if (route == route_)
        return;
    route_ = route;
    emit routeChanged(route);
}

} // namespace vorn
