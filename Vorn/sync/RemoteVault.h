#pragma once

// One Vault of the account as the server's catalogue lists it.

#include <QString>
#include <iosfwd>
#include <optional>

namespace vorn {

struct RemoteVault {
    QString vaultId;
    std::optional<QString> name;
    QString role;

    friend bool operator==(const RemoteVault&, const RemoteVault&) = default;
};

std::ostream& operator<<(std::ostream& os, const RemoteVault& vault);

} // namespace vorn
