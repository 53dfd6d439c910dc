#pragma once

// The sidecar store: every Vault folder, picked or in the application's own
// Documents, has a sidecar in the application-support area holding what
// must not be written into the user's folder. The store lists, reads and
// writes sidecars and decides which sidecar belongs to a Vault folder,
// creating one when there is none.
//
// Layout of the store directory ({id}: the identifier in lower case, {ID}:
// in upper case):
//   {id}/              one sidecar (see VaultSidecar.h); a folder named by a
//                      UUID that holds "record.json" is a complete sidecar
//   .preparing-{ID}/   a sidecar being created: built, filled by the
//                      caller's preparation step, given its record and only
//                      then renamed to {id}/
//   .migration-{ID}/   a migration in progress (VaultSidecarMigration)
//   Backups/{id}/      a finished migration's folder
//
// A record's bookmark leads back to its Vault folder; a record whose folder
// is gone reads without a URL. Records of schema 1 are rewritten as 2 on
// their first read; stale bookmarks of folders that still exist are
// replaced at once. Nothing here deletes a sidecar.
//
// No mutable state, no locks: every call works on the file system directly,
// synchronously on the caller's thread. Two openings of one Vault at once
// are not guarded against.

#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "VornCore/Vault/VaultError.h"

#include <QString>
#include <QUrl>
#include <QUuid>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

namespace vorn {

class VaultSidecarStore {
public:
    // A sidecar's record and the Vault folder its bookmark resolves to
    // (nothing when the folder is lost).
    struct Entry {
        VaultSidecarRecord record;
        std::optional<QUrl> url;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Fills the sidecar being created (its folder is the ".preparing-" one).
    using Prepare = std::function<std::expected<void, VaultError>(const VaultSidecar&)>;

    // Without a directory: "<application support>/Vorn/Vaults". Touches no file.
    explicit VaultSidecarStore(std::optional<QUrl> directory = std::nullopt,
                               const SidecarFileSystem& fileSystem = SidecarFileSystem::standard());

    const QUrl& directory() const { return directory_; }
    const SidecarFileSystem& fileSystem() const { return *fileSystem_; }

    // "<store>/<name>" and the sidecar folder "<store>/{id}".
    QUrl url(const QString& name) const;
    QUrl sidecarDirectory(const QUuid& id) const;
    static QString lowerID(const QUuid& id);
    static QString upperID(const QUuid& id);

    // Every sidecar, ordered by folder name. A record that cannot be read
    // (damaged, unsupported, its upgrade not writable) is left out, with its
    // error appended to `skipped` when given, so one bad record costs only
    // its own Vault. Empty when the store directory does not exist; fails
    // only when the store directory cannot be listed.
    [[nodiscard]] std::expected<std::vector<Entry>, VaultError>
    loadAll(std::vector<VaultError>* skipped = nullptr) const;
    // One sidecar folder. Fails with the read or decode error, or
    // operationFailed "Unsupported Vault Sidecar record at <folder path>"
    // for a schema other than 1 and 2 or an id other than the folder's name.
    [[nodiscard]] std::expected<Entry, VaultError> readRecord(const QUrl& at) const;
    // Writes "record.json" of the record's existing sidecar folder atomically.
    [[nodiscard]] std::expected<VaultSidecar, VaultError> writeRecord(const VaultSidecarRecord& record) const;

    // The folder's sidecar: found (its record as read), re-bound (a sidecar
    // of `vaultID` whose folder is lost now points at this folder) or created
    // (a new identity unless `vaultID` is given; `prepare` runs first, and a
    // failure of it, the record write or the final rename leaves no sidecar
    // and no preparing folder behind). Fails with invalidPath for something
    // that is not a folder; operationFailed "This Vault has a Sidecar. Open
    // its associated folder to preserve its data." when `vaultID` belongs to
    // a sidecar whose folder exists elsewhere; operationFailed "This folder
    // belongs to a different Vault." when the folder's sidecar has another
    // identity than `vaultID`.
    [[nodiscard]] std::expected<VaultSidecar, VaultError>
    resolveSidecar(const QUrl& folder, std::optional<QUuid> vaultID, bool syncEnabled,
                   std::optional<QString> displayName, bool syncDisclosed, const Prepare& prepare) const;

private:
    QUrl directory_;
    const SidecarFileSystem* fileSystem_;
};

} // namespace vorn
