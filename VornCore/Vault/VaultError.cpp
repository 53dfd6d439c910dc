#include "VornCore/Vault/VaultError.h"

#include <ostream>

namespace vorn {

QString VaultError::errorDescription() const {
    switch (kind) {
    case Kind::keyFolderMissing:
        return QStringLiteral("Key folder '") + payload + QStringLiteral("' is missing");
    case Kind::keyFolderProtected:
        return QStringLiteral("Key folder '") + payload + QStringLiteral("' cannot be renamed or deleted");
    case Kind::fileNotFound:
        return QStringLiteral("File not found: ") + payload;
    case Kind::fileAlreadyExists:
        return QStringLiteral("File already exists: ") + payload;
    case Kind::operationFailed:
        return QStringLiteral("Operation failed: ") + payload;
    case Kind::invalidPath:
        return QStringLiteral("Invalid path: ") + payload;
    case Kind::permissionDenied:
        return QStringLiteral("Permission denied: ") + payload;
    case Kind::invalidLocation:
        return QStringLiteral("Invalid location: ") + payload;
    case Kind::vaultNotInitialized:
        return QStringLiteral("Vault has not been initialized");
    }
    return {};
}

std::ostream& operator<<(std::ostream& os, const VaultError& e) {
    return os << e.errorDescription().toStdString();
}

} // namespace vorn
