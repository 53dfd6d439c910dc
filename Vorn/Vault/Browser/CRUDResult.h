#pragma once

// The outcome of a browser operation: a success with its user-facing
// summary ("Created 'Ideas.md'"), or a failure with the Vault error.

#include "VornCore/Vault/VaultError.h"

#include <QString>
#include <optional>
#include <ostream>

namespace vorn {

struct CRUDResult {
    QString message;                 // set on success
    std::optional<VaultError> error; // set on failure

    static CRUDResult success(QString message) { return {std::move(message), std::nullopt}; }
    static CRUDResult failure(VaultError error) { return {{}, std::move(error)}; }

    bool isSuccess() const { return !error.has_value(); }

    friend bool operator==(const CRUDResult&, const CRUDResult&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const CRUDResult& result) {
    if (result.error)
        return os << "failure(" << *result.error << ')';
    return os << "success(\"" << result.message.toStdString() << "\")";
}

} // namespace vorn
