#pragma once

// The local CRDT document store as the sidecar migration sees it: moving the
// documents of a Vault's legacy "CRDT" folder into its sidecar's "Kivo".
//
// Legacy folder layout: one "<documentID>.record.json" (the document's
// record) and optionally one "<documentID>.pending.json" (its queue of
// unsent changes) per document; other files are not ours and are skipped.
//
// The default store copies those files unchanged into the destination, so a
// migration loses nothing before the real store (which re-keys documents to
// their current identifiers) is installed. The legacy folder is never
// changed. `setShared` installs a store the caller keeps alive; nullptr
// restores the default. GUI thread only.

#include "Vorn/sync/KivoMigrationError.h"

#include <QString>
#include <expected>

namespace vorn {

struct VaultSidecar;
class WorkspaceIndex;

class KivoDocStore {
public:
    virtual ~KivoDocStore() = default;

    // Creates `destinationFolder` and, when `legacyFolder` exists, writes each
    // of its records and queues into it. When this succeeds the destination
    // holds every migrated document.
    [[nodiscard]] virtual std::expected<void, KivoMigrationError>
    migrateRecords(const QString& legacyFolder, const QString& destinationFolder, const VaultSidecar& sidecar,
                   WorkspaceIndex& workspaceIndex);

    static KivoDocStore& shared();
    static void setShared(KivoDocStore* store);
};

} // namespace vorn
