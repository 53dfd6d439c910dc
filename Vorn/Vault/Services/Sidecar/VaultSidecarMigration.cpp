#include "Vorn/Vault/Services/Sidecar/VaultSidecarMigration.h"

#include "Vorn/Platform/Bookmark.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Sidecar/KivoDocStore.h"
#include "VornCore/JSON/JSONWriter.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace vorn::VaultSidecarMigration {

namespace {

const QString journalFileName = QStringLiteral("journal.json");
const QString legacyFolderName = QStringLiteral("CRDT");
const QString migrationPrefix = QStringLiteral(".migration-");

QString inside(const QUrl& folder, const QString& name) {
    return QDir(QDir::cleanPath(folder.toLocalFile())).filePath(name);
}

QString inside(const QString& folder, const QString& name) {
    return QDir(folder).filePath(name);
}

// Maps a file-system failure.
template <class T>
std::expected<void, VaultError> check(const std::expected<T, FileError>& result) {
    if (!result)
        return std::unexpected(toVaultError(result.error()));
    return {};
}

#define VORN_MIGRATION_TRY(expr)                                                                             \
    do {                                                                                                     \
        if (auto vornMigrationResult = (expr); !vornMigrationResult)                                         \
            return std::unexpected(vornMigrationResult.error());                                             \
    } while (false)

std::expected<void, VaultError> removeIfPresent(const SidecarFileSystem& fs, const QString& path) {
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return {};
    return check(fs.removeItem(path));
}

// The sidecar was not completed: put the Vault's "CRDT" back from the copy
// and remove the working folders.
std::expected<void, VaultError> undo(const Journal& journal, const QString& entry,
                                     const VaultSidecarStore& store) {
    const SidecarFileSystem& fs = store.fileSystem();
    auto resolved = Bookmark::resolve(journal.record.bookmark);
    if (!resolved)
        return std::unexpected(VaultError::operationFailed(resolved.error().localizedDescription));
    const Bookmark::ScopedAccess access(resolved->url);
    const QUrl vault = resolved->url;
    const QString upper = VaultSidecarStore::upperID(journal.record.id);
    if (journal.sourceExisted) {
        const QString restoring = inside(vault, QStringLiteral(".vorn-restoring-") + upper);
        const QString legacy = inside(vault, legacyFolderName);
        VORN_MIGRATION_TRY(removeIfPresent(fs, restoring));
        VORN_MIGRATION_TRY(check(fs.copyItem(inside(entry, legacyFolderName), restoring)));
        VORN_MIGRATION_TRY(removeIfPresent(fs, legacy));
        VORN_MIGRATION_TRY(check(fs.moveItem(restoring, legacy)));
    }
    VORN_MIGRATION_TRY(removeIfPresent(fs, store.url(QStringLiteral(".preparing-") + upper).toLocalFile()));
    return check(fs.removeItem(entry));
}

} // namespace

std::expected<QByteArray, VaultError> Journal::encoded() const {
    auto recordBytes = record.encoded();
    if (!recordBytes)
        return std::unexpected(recordBytes.error());
    nlohmann::json root = nlohmann::json::object();
    root["record"] = nlohmann::json::parse(recordBytes->toStdString());
    root["sourceExisted"] = sourceExisted;
    auto text = JSONWriter::write(root);
    if (!text)
        return std::unexpected(VaultError::operationFailed(QString::fromStdString(text.error().message())));
    return QByteArray::fromStdString(*text);
}

std::expected<Journal, VaultError> Journal::decode(const QByteArray& bytes) {
    const auto root = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded())
        return std::unexpected(
            VaultError::operationFailed(QStringLiteral("The given data was not valid JSON.")));
    if (!root.is_object())
        return std::unexpected(VaultError::operationFailed(
            QStringLiteral("Expected to decode Dictionary<String, Any> but found another value instead.")));
    const auto record = root.find("record");
    const auto sourceExisted = root.find("sourceExisted");
    if (record == root.end())
        return std::unexpected(
            VaultError::operationFailed(QStringLiteral("No value associated with key \"record\".")));
    if (sourceExisted == root.end())
        return std::unexpected(
            VaultError::operationFailed(QStringLiteral("No value associated with key \"sourceExisted\".")));
    if (!sourceExisted->is_boolean())
        return std::unexpected(VaultError::operationFailed(
            QStringLiteral("Expected to decode Bool but found another value instead.")));
    auto decodedRecord = VaultSidecarRecord::decode(QByteArray::fromStdString(record->dump()));
    if (!decodedRecord)
        return std::unexpected(decodedRecord.error());
    return Journal{std::move(*decodedRecord), sourceExisted->get<bool>()};
}

std::expected<void, VaultError> migrate(const VaultSidecar& into, const VaultSidecarStore& store,
                                        std::optional<QUrl>& migrationFolder, const QUrl& vaultRoot,
                                        const Checkpoint& checkpoint, const WorkspaceIndex& workspaceIndex) {
    const SidecarFileSystem& fs = store.fileSystem();
    const QUrl migration = store.url(migrationPrefix + VaultSidecarStore::upperID(into.record.id));
    migrationFolder = migration;
    const QString legacy = inside(vaultRoot, legacyFolderName);
    // A legacy folder that is a link is not followed: the documents behind
    // it may lie outside the Vault. It stays as it is and nothing is read.
    const bool legacyIsLink = QFileInfo(legacy).isSymLink();
    if (legacyIsLink)
        VaultLog::warning(QStringLiteral("Legacy sync folder is a link and is not followed: ") + legacy);
    const bool sourceExisted = !legacyIsLink && fs.exists(legacy);

    VORN_MIGRATION_TRY(check(fs.createDirectories(migration.toLocalFile())));
    if (sourceExisted) {
        // A copy left by an attempt that failed before its journal was
        // written is incomplete and nothing relies on it: start afresh, or
        // the Vault could never be migrated.
        const QString copy = inside(migration, legacyFolderName);
        VORN_MIGRATION_TRY(removeIfPresent(fs, copy));
        VORN_MIGRATION_TRY(check(fs.copyItem(legacy, copy)));
    }
    auto journal = Journal{into.record, sourceExisted}.encoded();
    if (!journal)
        return std::unexpected(journal.error());
    VORN_MIGRATION_TRY(check(fs.writeAtomically(inside(migration, journalFileName), *journal)));
    if (checkpoint)
        VORN_MIGRATION_TRY(checkpoint(0));

    VORN_MIGRATION_TRY(workspaceIndex.migrateLegacyStore(vaultRoot, into.indexURL()));
    WorkspaceIndex index(into.directory, into.indexURL(), fs);
    (void)index.reconcile(vaultRoot);

    const QString kivoDirectory = into.kivoDirectory().toLocalFile();
    auto migrated = sourceExisted ? KivoDocStore::shared().migrateRecords(legacy, kivoDirectory, into, index)
                                  : KivoDocStore::shared().migrateRecords({}, kivoDirectory, into, index);
    if (!migrated)
        return std::unexpected(VaultError::operationFailed(migrated.error().errorDescription()));
    if (checkpoint)
        VORN_MIGRATION_TRY(checkpoint(1));

    if (sourceExisted)
        VORN_MIGRATION_TRY(check(fs.removeItem(legacy)));
    if (checkpoint)
        VORN_MIGRATION_TRY(checkpoint(2));
    return {};
}

std::expected<void, VaultError> moveToBackups(const QUrl& migrationFolder, const VaultSidecarStore& store,
                                              const QUuid& vaultID) {
    const SidecarFileSystem& fs = store.fileSystem();
    const QUrl backups = store.url(QStringLiteral("Backups"));
    VORN_MIGRATION_TRY(check(fs.createDirectories(backups.toLocalFile())));
    return check(fs.moveItem(QDir::cleanPath(migrationFolder.toLocalFile()),
                             inside(backups, VaultSidecarStore::lowerID(vaultID))));
}

std::expected<void, VaultError> recoverInterrupted(const VaultSidecarStore& store) {
    const SidecarFileSystem& fs = store.fileSystem();
    if (!fs.exists(store.directory().toLocalFile()))
        return {};
    auto names = fs.list(store.directory().toLocalFile(), /*includeHidden*/ true);
    if (!names)
        return std::unexpected(toVaultError(names.error()));
    std::sort(names->begin(), names->end());
    for (const QString& name : *names) {
        if (!name.startsWith(migrationPrefix))
            continue;
        const QString entry = store.url(name).toLocalFile();
        const QString journalPath = inside(entry, journalFileName);
        if (!fs.exists(journalPath))
            continue;
        auto bytes = fs.readAll(journalPath);
        if (!bytes)
            return std::unexpected(toVaultError(bytes.error()));
        auto journal = Journal::decode(*bytes);
        if (!journal)
            return std::unexpected(journal.error());
        const QString completedRecord =
            inside(store.sidecarDirectory(journal->record.id), QStringLiteral("record.json"));
        if (fs.exists(completedRecord)) {
            VORN_MIGRATION_TRY(moveToBackups(QUrl::fromLocalFile(entry), store, journal->record.id));
            continue;
        }
        VORN_MIGRATION_TRY(undo(*journal, entry, store));
    }
    return {};
}

} // namespace vorn::VaultSidecarMigration
