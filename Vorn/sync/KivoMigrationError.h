#pragma once

// Why the local CRDT documents of a Vault could not be moved into its
// sidecar. The description names the document file that failed.

#include <QString>

namespace vorn {

struct KivoMigrationError {
    enum class Kind {
        destinationNotCreated, // the destination folder could not be made
        recordNotMigrated,     // a ".record.json" file could not be copied
        queueNotMigrated,      // a ".pending.json" file could not be copied
    };

    Kind kind = Kind::recordNotMigrated;
    QString fileName;

    QString errorDescription() const;

    friend bool operator==(const KivoMigrationError&, const KivoMigrationError&) = default;
};

} // namespace vorn
