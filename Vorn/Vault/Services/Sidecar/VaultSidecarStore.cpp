#include "Vorn/Vault/Services/Sidecar/VaultSidecarStore.h"
#include "VornCore/Base/UUIDText.h"

#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Platform/Bookmark.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace vorn {

namespace {

const QString recordFileName = QStringLiteral("record.json");

VaultError failed(const QString& description) {
    return VaultError::operationFailed(description);
}

std::optional<QUuid> uuidFromName(const QString& name) {
    return jsoncoding::parseUUID(name.toStdString());
}

QString cleanPath(const QUrl& url) {
    return QDir::cleanPath(url.toLocalFile());
}

std::expected<QByteArray, VaultError> makeBookmark(const QUrl& folder) {
    auto bookmark = Bookmark::make(folder);
    if (!bookmark)
        return std::unexpected(failed(bookmark.error().localizedDescription));
    return std::move(*bookmark);
}

} // namespace

VaultSidecarStore::VaultSidecarStore(std::optional<QUrl> directory, const SidecarFileSystem& fileSystem)
    : fileSystem_(&fileSystem) {
    directory_ = directory ? QUrl::fromLocalFile(cleanPath(*directory))
                           : QUrl::fromLocalFile(QDir(cleanPath(AppSupportRoot::applicationSupport()))
                                                     .filePath(QStringLiteral("Vorn/Vaults")));
}

VaultSidecarStore& VaultSidecarStore::shared() {
    static VaultSidecarStore store;
    return store;
}

QUrl VaultSidecarStore::url(const QString& name) const {
    return QUrl::fromLocalFile(QDir(directory_.toLocalFile()).filePath(name));
}

QUrl VaultSidecarStore::sidecarDirectory(const QUuid& id) const {
    return url(lowerID(id));
}

QString VaultSidecarStore::lowerID(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toLower();
}

QString VaultSidecarStore::upperID(const QUuid& id) {
    return UUIDText::upperCase(id);
}

std::expected<VaultSidecarStore::Entry, VaultError> VaultSidecarStore::readRecord(const QUrl& at) const {
    const QString folder = cleanPath(at);
    const QString recordPath = QDir(folder).filePath(recordFileName);
    auto bytes = fileSystem_->readAll(recordPath);
    if (!bytes)
        return std::unexpected(toVaultError(bytes.error()));
    auto decoded = VaultSidecarRecord::decode(*bytes);
    if (!decoded)
        return std::unexpected(decoded.error());
    VaultSidecarRecord record = std::move(*decoded);

    const auto folderID = uuidFromName(QFileInfo(folder).fileName());
    if ((record.schemaVersion != 1 && record.schemaVersion != 2) || !folderID || *folderID != record.id)
        return std::unexpected(failed(QStringLiteral("Unsupported Vault Sidecar record at ") + folder));

    const auto write = [&]() -> std::expected<void, VaultError> {
        auto encoded = record.encoded();
        if (!encoded)
            return std::unexpected(encoded.error());
        if (auto written = fileSystem_->writeAtomically(recordPath, *encoded); !written)
            return std::unexpected(toVaultError(written.error()));
        return {};
    };
    if (record.schemaVersion == 1) {
        record.schemaVersion = VaultSidecarRecord::currentSchemaVersion;
        if (auto written = write(); !written)
            return std::unexpected(written.error());
    }

    auto resolved = Bookmark::resolve(record.bookmark);
    if (!resolved)
        return Entry{std::move(record), std::nullopt};
    const Bookmark::ScopedAccess access(resolved->url);
    if (!fileSystem_->exists(resolved->url.toLocalFile()))
        return Entry{std::move(record), std::nullopt};
    if (resolved->isStale) {
        auto fresh = makeBookmark(resolved->url);
        if (!fresh)
            return std::unexpected(fresh.error());
        record.bookmark = std::move(*fresh);
        if (auto written = write(); !written)
            return std::unexpected(written.error());
    }
    return Entry{std::move(record), resolved->url};
}

std::expected<std::vector<VaultSidecarStore::Entry>, VaultError>
VaultSidecarStore::loadAll(std::vector<VaultError>* skipped) const {
    const QString folder = directory_.toLocalFile();
    if (!fileSystem_->exists(folder))
        return std::vector<Entry>{};
    auto names = fileSystem_->list(folder, /*includeHidden*/ false);
    if (!names)
        return std::unexpected(toVaultError(names.error()));
    QStringList sidecars;
    for (const QString& name : *names) {
        if (uuidFromName(name))
            sidecars.push_back(name);
    }
    std::sort(sidecars.begin(), sidecars.end());
    std::vector<Entry> entries;
    for (const QString& name : sidecars) {
        auto entry = readRecord(url(name));
        if (!entry) {
            if (skipped)
                skipped->push_back(entry.error());
            continue;
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

std::expected<VaultSidecar, VaultError>
VaultSidecarStore::writeRecord(const VaultSidecarRecord& record) const {
    const QUrl folder = sidecarDirectory(record.id);
    auto encoded = record.encoded();
    if (!encoded)
        return std::unexpected(encoded.error());
    if (auto written =
            fileSystem_->writeAtomically(QDir(folder.toLocalFile()).filePath(recordFileName), *encoded);
        !written)
        return std::unexpected(toVaultError(written.error()));
    return VaultSidecar{record, folder};
}

std::expected<VaultSidecar, VaultError>
VaultSidecarStore::resolveSidecar(const QUrl& folder, std::optional<QUuid> vaultID, bool syncEnabled,
                                  std::optional<QString> displayName, bool syncDisclosed,
                                  const Prepare& prepare) const {
    const Bookmark::ScopedAccess access(folder);
    const QString folderPath = cleanPath(folder);
    if (!fileSystem_->exists(folderPath))
        return std::unexpected(failed(QStringLiteral("The folder \u201C") + QFileInfo(folderPath).fileName() +
                                      QStringLiteral("\u201D doesn\u2019t exist.")));
    if (!fileSystem_->isDirectory(folderPath))
        return std::unexpected(VaultError::invalidPath(folderPath));
    const QString canonical = QFileInfo(folderPath).canonicalFilePath();

    auto entries = loadAll();
    if (!entries)
        return std::unexpected(entries.error());
    const Entry* found = nullptr;
    for (const Entry& entry : *entries) {
        if (entry.url && QFileInfo(cleanPath(*entry.url)).canonicalFilePath() == canonical) {
            found = &entry;
            break;
        }
        if (vaultID && *vaultID == entry.record.id) {
            if (entry.url)
                return std::unexpected(failed(QStringLiteral(
                    "This Vault has a Sidecar. Open its associated folder to preserve its data.")));
            auto bookmark = makeBookmark(folder);
            if (!bookmark)
                return std::unexpected(bookmark.error());
            VaultSidecarRecord rebound = entry.record;
            rebound.bookmark = std::move(*bookmark);
            return writeRecord(rebound);
        }
    }
    if (found) {
        if (vaultID && *vaultID != found->record.id)
            return std::unexpected(failed(QStringLiteral("This folder belongs to a different Vault.")));
        return VaultSidecar{found->record, sidecarDirectory(found->record.id)};
    }

    // A new sidecar, built beside the store's sidecars and renamed into place.
    const QUuid id = vaultID.value_or(QUuid::createUuid());
    auto bookmark = makeBookmark(folder);
    if (!bookmark)
        return std::unexpected(bookmark.error());
    VaultSidecarRecord record;
    record.id = id;
    record.bookmark = std::move(*bookmark);
    record.displayName = displayName.value_or(QFileInfo(folderPath).fileName());
    record.syncEnabled = syncEnabled;
    record.syncDisclosed = syncDisclosed || vaultID.has_value();
    record.schemaVersion = VaultSidecarRecord::currentSchemaVersion;

    if (auto made = fileSystem_->createDirectories(directory_.toLocalFile()); !made)
        return std::unexpected(toVaultError(made.error()));
    const QUrl preparing = url(QStringLiteral(".preparing-") + upperID(id));
    if (auto made = fileSystem_->createDirectories(preparing.toLocalFile()); !made)
        return std::unexpected(toVaultError(made.error()));

    const auto build = [&]() -> std::expected<VaultSidecar, VaultError> {
        if (prepare) {
            if (auto prepared = prepare(VaultSidecar{record, preparing}); !prepared)
                return std::unexpected(prepared.error());
        }
        auto encoded = record.encoded();
        if (!encoded)
            return std::unexpected(encoded.error());
        if (auto written = fileSystem_->writeAtomically(
                QDir(preparing.toLocalFile()).filePath(recordFileName), *encoded);
            !written)
            return std::unexpected(toVaultError(written.error()));
        const QUrl final = sidecarDirectory(id);
        if (auto moved = fileSystem_->moveItem(preparing.toLocalFile(), final.toLocalFile()); !moved)
            return std::unexpected(toVaultError(moved.error()));
        return VaultSidecar{record, final};
    };
    auto built = build();
    if (!built && fileSystem_->exists(preparing.toLocalFile()))
        if (auto removed = fileSystem_->removeItem(preparing.toLocalFile()); !removed)
            VaultLog::warning(QStringLiteral("Could not remove an unfinished sidecar: ") +
                              removed.error().description());
    return built;
}

} // namespace vorn
