#include "Vorn/Vault/Services/Sidecar/KivoDocStore.h"
#include "Vorn/Platform/InstalledService.h"
#include "Vorn/Vault/Services/detail/LocalFiles.h"
#include "VornCore/Base/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vorn {

namespace {

const QString recordSuffix = QStringLiteral(".record.json");
const QString queueSuffix = QStringLiteral(".pending.json");

// Replaces any earlier copy whole, so that a retried migration ends with the
// legacy file's bytes and a failed one keeps the earlier copy.
std::expected<void, FileError> copyReplacing(const QString& from, const QString& to) {
    auto bytes = detail::readLocalFile(from);
    if (!bytes)
        return std::unexpected(bytes.error());
    return detail::writeLocalFileAtomically(to, *bytes);
}

} // namespace

std::expected<void, KivoMigrationError> KivoDocStore::migrateRecords(const QString& legacyFolder,
                                                                     const QString& destinationFolder,
                                                                     const VaultSidecar&, WorkspaceIndex&) {
    if (!QDir().mkpath(destinationFolder))
        return std::unexpected(KivoMigrationError{KivoMigrationError::Kind::destinationNotCreated,
                                                  QFileInfo(destinationFolder).fileName()});
    // No legacy folder (an empty path names none, not the current folder).
    QDir legacy(legacyFolder);
    if (legacyFolder.isEmpty() || !legacy.exists())
        return {};
    const QStringList names = legacy.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const bool isRecord = name.endsWith(recordSuffix) && name.size() > recordSuffix.size();
        const bool isQueue = name.endsWith(queueSuffix) && name.size() > queueSuffix.size();
        if (!isRecord && !isQueue)
            continue;
        if (auto copied = copyReplacing(legacy.filePath(name), QDir(destinationFolder).filePath(name));
            !copied) {
            Log::print(QStringLiteral("❌ KivoDocStore: ") + copied.error().description());
            return std::unexpected(KivoMigrationError{isRecord ? KivoMigrationError::Kind::recordNotMigrated
                                                               : KivoMigrationError::Kind::queueNotMigrated,
                                                      name});
        }
    }
    return {};
}

KivoDocStore& KivoDocStore::shared() {
    return InstalledService<KivoDocStore>::get();
}

void KivoDocStore::setShared(KivoDocStore* store) {
    InstalledService<KivoDocStore>::install(store);
}

} // namespace vorn
