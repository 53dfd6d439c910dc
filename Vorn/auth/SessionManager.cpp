#include "Vorn/auth/SessionManager.h"

namespace vorn {

bool SessionManager::hasValidSession() const {
    return authState().hasValidSession();
}

std::optional<Session> SessionManager::loadSession() const {
    return authState().session();
}

QCoro::Task<bool> SessionManager::revalidateSession() {
    co_return hasValidSession();
}

} // namespace vorn
