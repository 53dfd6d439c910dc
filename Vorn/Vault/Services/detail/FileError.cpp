#include "Vorn/Vault/Services/detail/FileError.h"

#include <ostream>

namespace vorn {

namespace {

QString fileOperationText(FileError::Operation operation) {
    using Operation = FileError::Operation;
    switch (operation) {
    case Operation::read:
        return QStringLiteral("Cannot read");
    case Operation::write:
        return QStringLiteral("Cannot write");
    case Operation::createFolder:
        return QStringLiteral("Cannot create the folder");
    case Operation::copy:
        return QStringLiteral("Cannot copy");
    case Operation::copyLink:
        return QStringLiteral("Cannot copy the link");
    case Operation::copyTo:
        return QStringLiteral("Cannot copy to");
    case Operation::move:
        return QStringLiteral("Cannot move");
    case Operation::moveTo:
        return QStringLiteral("Cannot move to");
    case Operation::remove:
        return QStringLiteral("Cannot remove");
    case Operation::list:
        return QStringLiteral("Cannot list");
    }
    return QStringLiteral("Cannot use");
}

} // namespace

QString FileError::description() const {
    return fileOperationText(operation) + QStringLiteral(" \u201C") + path + QStringLiteral("\u201D: ") +
           reason;
}

VaultError toVaultError(const FileError& error) {
    return VaultError::operationFailed(error.description());
}

std::ostream& operator<<(std::ostream& os, const FileError& error) {
    return os << error.description().toStdString();
}

} // namespace vorn
