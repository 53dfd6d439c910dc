#include "Vorn/sync/RemoteVault.h"

#include <ostream>

namespace vorn {

std::ostream& operator<<(std::ostream& os, const RemoteVault& vault) {
    os << "RemoteVault{" << vault.vaultId.toStdString() << ", ";
    if (vault.name)
        os << '"' << vault.name->toStdString() << '"';
    else
        os << "no name";
    return os << ", " << vault.role.toStdString() << '}';
}

} // namespace vorn
