#pragma once

// Moving a Vault's legacy data into its new sidecar, under a journal.
//
// Before the sidecar existed a Vault kept its CRDT documents in a folder
// "CRDT" inside the Vault folder and its workspace index in a per-Vault file
// of the application-support area. When the Vault gets its sidecar both move
// in: the documents into the sidecar's "Kivo", the index into "index.json".
// That touches the user's own folder, so it is journaled:
//
//   <store>/.migration-{ID}/journal.json   {"record": <the new sidecar's
//        record, in the record.json form>, "sourceExisted": <the Vault had
//        "CRDT", so a copy of it is here>}, both keys required
//   <store>/.migration-{ID}/CRDT/          full copy of the Vault's "CRDT"
//   <Vault>/.vorn-restoring-{ID}/          restore copy, during recovery only
//
// The copy is taken before the Vault folder is changed and the Vault's
// "CRDT" is removed only after the sidecar's documents were written, so at
// every interruption either the Vault's "CRDT" or its copy is complete. At
// every Vault opening `recoverInterrupted` either finishes a migration
// whose sidecar was completed (moves its folder to Backups/{id}) or undoes
// one whose sidecar was not (restores "CRDT" from the copy, removes the
// preparing and migration folders). A migration folder without a journal has
// changed nothing and is left alone.
//
// Synchronous, on the caller's thread, inside the Vault manager's opening.

#include "Vorn/Vault/Services/Sidecar/VaultSidecarStore.h"

#include <QUrl>
#include <expected>
#include <functional>
#include <optional>

namespace vorn {

class KivoDocStore;
class WorkspaceIndex;

namespace VaultSidecarMigration {

struct Journal {
    VaultSidecarRecord record;
    bool sourceExisted = false;

    friend bool operator==(const Journal&, const Journal&) = default;

    [[nodiscard]] std::expected<QByteArray, VaultError> encoded() const;
    [[nodiscard]] static std::expected<Journal, VaultError> decode(const QByteArray& json);
};

// Progress reports 0, 1 and 2; a failing observer fails the migration there.
using Checkpoint = std::function<std::expected<void, VaultError>(int)>;

// The preparation step of a new sidecar (`into` is its ".preparing-"
// folder). Puts the migration folder into `migrationFolder` at once. Any
// failure is passed on and nothing is undone here: the caller's recovery
// pass finds the journal and undoes the rest. The CRDT documents move
// through `documents`.
[[nodiscard]] std::expected<void, VaultError>
migrate(const VaultSidecar& into, const VaultSidecarStore& store, std::optional<QUrl>& migrationFolder,
        const QUrl& vaultRoot, const Checkpoint& checkpoint, const WorkspaceIndex& workspaceIndex,
        KivoDocStore& documents);

// Moves a finished migration's folder to <store>/Backups/{id}; fails when
// that folder exists already.
[[nodiscard]] std::expected<void, VaultError>
moveToBackups(const QUrl& migrationFolder, const VaultSidecarStore& store, const QUuid& vaultID);

// Finishes or undoes every journaled migration of the store, in listing
// order; the first failure stops the pass, leaving the rest in place.
[[nodiscard]] std::expected<void, VaultError> recoverInterrupted(const VaultSidecarStore& store);

} // namespace VaultSidecarMigration

} // namespace vorn
