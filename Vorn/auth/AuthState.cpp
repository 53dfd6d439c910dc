#include "Vorn/auth/AuthState.h"

namespace vorn {

void AuthState::setSession(std::optional<Session> session) {
    if (session == session_)
        return;
    session_ = std::move(session);
    emit sessionChanged();
}

bool AuthState::hasValidSession() const {
    return session_ && !session_->accessToken.isEmpty() &&
           session_->expiresAt > QDateTime::currentDateTimeUtc();
}

} // namespace vorn
