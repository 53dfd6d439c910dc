#include "Vorn/sync/KivoMigrationError.h"

namespace vorn {

QString KivoMigrationError::errorDescription() const {
    switch (kind) {
    case Kind::destinationNotCreated:
        return QStringLiteral("Could not create the CRDT document folder: ") + fileName;
    case Kind::recordNotMigrated:
        return QStringLiteral("Could not migrate the CRDT record ") + fileName;
    case Kind::queueNotMigrated:
        return QStringLiteral("Could not migrate the CRDT pending queue ") + fileName;
    }
    return QStringLiteral("Could not migrate the CRDT documents");
}

} // namespace vorn
