#include "Vorn/sync/KivoDocStore.h"
#include "Vorn/InstalledService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vorn {

namespace {

const QString recordSuffix = QStringLiteral(".record.json");
const QString queueSuffix = QStringLiteral(".pending.json");

// Replaces any earlier copy so that a retried migration ends with the
// legacy file's bytes.
bool copyReplacing(const QString& from, const QString& to) {
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return false;
    return QFile::copy(from, to);
}

} // namespace

std::expected<void, KivoMigrationError> KivoDocStore::migrateRecords(const QString& legacyFolder,
                                                                     const QString& destinationFolder,
                                                                     const VaultSidecar&, WorkspaceIndex&) {
    if (!QDir().mkpath(destinationFolder))
        return std::unexpected(KivoMigrationError{KivoMigrationError::Kind::destinationNotCreated,
                                                  QFileInfo(destinationFolder).fileName()});
    QDir legacy(legacyFolder);
    if (!legacy.exists())
        return {};
    const QStringList names = legacy.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const bool isRecord = name.endsWith(recordSuffix) && name.size() > recordSuffix.size();
        const bool isQueue = name.endsWith(queueSuffix) && name.size() > queueSuffix.size();
        if (!isRecord && !isQueue)
            continue;
        if (!copyReplacing(legacy.filePath(name), QDir(destinationFolder).filePath(name)))
            return std::unexpected(KivoMigrationError{isRecord ? KivoMigrationError::Kind::recordNotMigrated
                                                               : KivoMigrationError::Kind::queueNotMigrated,
                                                      name});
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
