#pragma once

// The CRDT workspace of the running application: the identifier of the
// current Vault, from which the documents' workspace identifier comes (its
// lower-case UUID text, or "local" while none is known). GUI thread only.

#include <QString>
#include <QUuid>
#include <optional>

namespace vorn {

class KivoWorkspaceRuntime {
public:
    static constexpr const char* defaultWorkspaceId = "local";

    static KivoWorkspaceRuntime& shared();

    const std::optional<QUuid>& vaultID() const { return vaultID_; }
    void setVaultID(std::optional<QUuid> vaultID) { vaultID_ = std::move(vaultID); }
    QString workspaceID() const;

private:
    std::optional<QUuid> vaultID_;
};

} // namespace vorn
