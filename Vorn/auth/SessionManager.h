#pragma once

// The session source of requests the application makes on the user's
// behalf outside the sign-in screens (the canvas catalogue after a Vault
// opened).
//
// The keychain-backed manager (sign-in service, stored "session" item,
// refresh through the auth service) is not built yet: this default reads
// the process's signed-in session from the auth state it is given and
// cannot renew an expired one, so
// `revalidateSession` answers whether the current session is still valid.
// GUI thread only; the auth state must outlive the manager.

#include "Vorn/auth/AuthState.h"

#include <optional>
#include <qcoro/qcorotask.h>

namespace vorn {

class SessionManager {
public:
    explicit SessionManager(AuthState& authState) : authState_(authState) {}
    virtual ~SessionManager() = default;

    // A session with a non-empty access token that has not expired is known.
    virtual bool hasValidSession() const;
    // The known session, or none.
    virtual std::optional<Session> loadSession() const;
    // Renews an expired session where it can; whether a valid one remains.
    virtual QCoro::Task<bool> revalidateSession();

private:
    AuthState& authState() const { return authState_; }

    AuthState& authState_;
};

} // namespace vorn
