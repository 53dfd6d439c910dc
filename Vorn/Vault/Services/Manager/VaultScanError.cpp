#include "Vorn/Vault/Services/Manager/VaultScanError.h"

#include <ostream>

namespace vorn {

QString VaultScanError::errorDescription() const {
    switch (kind) {
    case Kind::cancelled:
        return QStringLiteral("The operation was cancelled");
    case Kind::listingFailed:
        return message;
    }
    return message;
}

std::ostream& operator<<(std::ostream& os, const VaultScanError& e) {
    return os << e.errorDescription().toStdString();
}

} // namespace vorn
