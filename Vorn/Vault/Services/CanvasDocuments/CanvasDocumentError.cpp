#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentError.h"

#include <ostream>

namespace vorn {

QString CanvasDocumentError::localizedDescription() const {
    switch (kind) {
    case Kind::cancelled:
        return QStringLiteral("The operation was cancelled.");
    case Kind::vault:
        return vaultError ? vaultError->errorDescription() : QString();
    case Kind::other:
        break;
    }
    return message;
}

std::ostream& operator<<(std::ostream& os, const CanvasDocumentError& error) {
    return os << error.localizedDescription().toStdString();
}

} // namespace vorn
