#pragma once

// The CRDT workspace of the running application, held by its CRDT
// coordinator: the identifier of the current Vault, from which the
// documents' workspace identifier comes (its lower-case UUID text, or
// "local" while none is known). GUI thread only.

#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace vorn {

class KivoWorkspaceRuntime {
public:
    static constexpr const char* defaultWorkspaceId = "local";

    const std::optional<QUuid>& vaultID() const { return vaultID_; }
    void setVaultID(std::optional<QUuid> vaultID) { vaultID_ = std::move(vaultID); }
    QString workspaceID() const;

    // The open Vault's root (a changed root forgets the Vault identifier)
    // and the signed-in user (trimmed; empty counts as none). Logs the
    // resulting workspace identifier.
    void configure(const std::optional<QUrl>& vaultRoot, const std::optional<QString>& userID);
    const std::optional<QUrl>& vaultRoot() const { return vaultRoot_; }
    const std::optional<QString>& userID() const { return userID_; }

private:
    std::optional<QUuid> vaultID_;
    std::optional<QUrl> vaultRoot_;
    std::optional<QString> userID_;
};

} // namespace vorn
