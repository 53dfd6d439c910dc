#pragma once

// What the CRDT side reads of the Vault to name a canvas's document: the
// canvas file's identity in the workspace index. The Vault manager implements
// it; sync sits below the Vault's services and sees no more of them.

#include "VornCore/Vault/VaultError.h"

#include <QUrl>
#include <QUuid>
#include <expected>

namespace vorn {

class CanvasIdentitySource {
public:
    // Never mints one: operationFailed "Canvas identity is missing for <path>".
    [[nodiscard]] virtual std::expected<QUuid, VaultError> canvasIdentity(const QUrl& canvasURL) const = 0;

protected:
    ~CanvasIdentitySource() = default;
};

} // namespace vorn
