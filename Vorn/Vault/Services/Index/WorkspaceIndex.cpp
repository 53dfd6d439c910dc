#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"

#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndexVaultPathHash.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimeZone>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace vorn {

using namespace jsoncoding;

namespace {

constexpr int persistedSchemaVersion = 1;

struct PersistedIndex {
    int schemaVersion = persistedSchemaVersion;
    QString vaultRootPath;
    std::vector<WorkspaceIndexEntry> entries;
    // One line for each entry that could not be decoded, which is left out.
    std::vector<QString> skippedEntries;
};

// The file's frame must decode whole; its entries decode one by one, so a
// damaged entry costs only itself.
std::expected<PersistedIndex, JSONError> decodePersisted(const QByteArray& bytes,
                                                         const JSONDecoder& decoder) {
    std::optional<std::expected<PersistedIndex, JSONError>> result;
    auto parsed =
        JSONDecoder::parse(std::string_view(bytes.constData(), bytes.size()), [&](const json& root) {
            result.emplace([&]() -> std::expected<PersistedIndex, JSONError> {
                VORN_TRY(auto r, ObjectReader::open(root, decoder, "PersistedIndex"));
                PersistedIndex index;
                VORN_TRY(index.schemaVersion, r.required<int>("schemaVersion"));
                VORN_TRY(index.vaultRootPath, r.required<QString>("vaultRootPath"));
                const json* entries = r.find("entries");
                if (!entries)
                    return std::unexpected(JSONError::keyNotFound("entries"));
                if (!entries->is_array())
                    return std::unexpected(
                        JSONError::typeMismatch("Array", foundTypeName(*entries)).atKey("entries"));
                for (std::size_t i = 0; i < entries->size(); ++i) {
                    auto entry = JSONCoder<WorkspaceIndexEntry>::decode((*entries)[i], decoder);
                    if (entry)
                        index.entries.push_back(std::move(*entry));
                    else
                        index.skippedEntries.push_back(
                            QStringLiteral("entry %1: %2")
                                .arg(i)
                                .arg(QString::fromStdString(entry.error().message())));
                }
                return index;
            }());
        });
    if (!parsed)
        return std::unexpected(std::move(parsed).error());
    return std::move(*result);
}

// "<file>.damaged-<UTC time>", with "-2", "-3", ... when that name is taken.
QString damagedCopyPath(const QString& store, std::int64_t nowMs, const SidecarFileSystem& fileSystem) {
    const QString base = store + QStringLiteral(".damaged-") +
                         QDateTime::fromMSecsSinceEpoch(nowMs, QTimeZone::utc())
                             .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString candidate = base;
    for (int n = 2; fileSystem.exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n);
    return candidate;
}

// The shortest text that reads back to the same double, in plain decimal
// notation ("….0" when integral) from 1e-4 up to 2^53, in exponent notation
// ("1e+16") outside that range.
QString shortestDouble(double value) {
    char buffer[400];
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    const auto [end, ec] =
        plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
              : std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        return {};
    std::string text(buffer, end);
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return QString::fromStdString(text);
}

QString folderPath(const QUrl& url) {
    QString p = QDir::cleanPath(url.toLocalFile());
    return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
}

} // namespace

WorkspaceIndex::WorkspaceIndex(std::optional<QUrl> storeDirectory, std::optional<QUrl> fixedStoreURL,
                               const SidecarFileSystem& fileSystem, QObject* parent)
    : QObject(parent), storeDirectory_(storeDirectory ? *storeDirectory : defaultStoreDirectory()),
      fixedStoreURL_(std::move(fixedStoreURL)), fileSystem_(&fileSystem),
      clock_([] { return QDateTime::currentMSecsSinceEpoch(); }),
      caseSensitivityProbe_(&probeCaseSensitivity) {
    // Without its folder the index still works in memory; the save reports it again.
    if (auto made = fileSystem_->createDirectories(storeDirectory_.toLocalFile()); !made)
        VaultLog::warning(QStringLiteral("WorkspaceIndex store folder unavailable: ") +
                          made.error().description());
}

WorkspaceIndex::~WorkspaceIndex() = default;

WorkspaceIndex& WorkspaceIndex::shared() {
    static WorkspaceIndex* index = new WorkspaceIndex(); // lives for the whole process
    return *index;
}

QUrl WorkspaceIndex::defaultStoreDirectory() {
    return QUrl::fromLocalFile(folderPath(AppSupportRoot::applicationSupport()) +
                               QStringLiteral("VornWorkspaceIndex/"));
}

void WorkspaceIndex::setClock(Clock clock) {
    clock_ = std::move(clock);
}

void WorkspaceIndex::setCaseSensitivityProbe(CaseSensitivityProbe probe) {
    caseSensitivityProbe_ = std::move(probe);
}

std::optional<bool> WorkspaceIndex::probeCaseSensitivity(const QUrl& folder) {
    const QString path = QDir::cleanPath(folder.toLocalFile());
    struct statfs fs {};
    if (::statfs(QFile::encodeName(path).constData(), &fs) != 0)
        return std::nullopt;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44:     // FAT (msdos, vfat)
    case 0x2011BAB0: // exFAT
    case 0x5346544e: // NTFS (ntfs3)
    case 0x65735546: // FUSE: commonly a foreign, case-folding volume; decided below
        break;
    default:
        return true;
    }
    // Ask the volume: is the folder's own name in other case the same file?
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString swapped = name.toUpper() != name ? name.toUpper() : name.toLower();
    if (name.isEmpty() || swapped == name)
        return std::nullopt;
    struct stat a {
    }, b{};
    if (::stat(QFile::encodeName(path).constData(), &a) != 0)
        return std::nullopt;
    const QString other = info.dir().filePath(swapped);
    if (::stat(QFile::encodeName(other).constData(), &b) != 0)
        return true;
    return !(a.st_dev == b.st_dev && a.st_ino == b.st_ino);
}

// --- Loading and saving --------------------------------------------------

QUrl WorkspaceIndex::storeURL(const QUrl& vaultRoot) const {
    if (fixedStoreURL_)
        return *fixedStoreURL_;
    return QUrl::fromLocalFile(folderPath(storeDirectory_) + vaultPathHash(vaultRoot) +
                               QStringLiteral(".workspace-index.json"));
}

void WorkspaceIndex::load(const QUrl& vaultRoot) {
    hasLoadedPersistedIndex_ = false;
    vaultRoot_ = vaultRoot;
    pathsAreCaseSensitive_ = caseSensitivityProbe_ ? caseSensitivityProbe_(vaultRoot).value_or(true) : true;
    entries_.clear();
    uuidByPath_.clear();
    uuidsByContentHash_.clear();

    // A missing store is a new index. An unreadable, corrupt or foreign one
    // loads as empty, and a damaged entry is left out; each is logged, and
    // the file is kept as a copy before a save replaces it.
    unloadedStore_.reset();
    const QString store = storeURL(vaultRoot).toLocalFile();
    if (!fileSystem_->exists(store))
        return;
    unloadedStore_ = store;
    auto bytes = fileSystem_->readAll(store);
    if (!bytes) {
        VaultLog::warning(QStringLiteral("WorkspaceIndex unreadable, starting empty: ") +
                          bytes.error().description());
        return;
    }
    auto persisted = decodePersisted(*bytes, JSONCodingService::shared().decoder());
    if (!persisted) {
        VaultLog::warning(QStringLiteral("WorkspaceIndex corrupt, starting empty: ") + store +
                          QStringLiteral(": ") + QString::fromStdString(persisted.error().message()));
        return;
    }
    if (persisted->schemaVersion != persistedSchemaVersion) {
        VaultLog::warning(QStringLiteral("WorkspaceIndex of unsupported schema %1, starting empty: ")
                              .arg(persisted->schemaVersion) +
                          store);
        return;
    }
    for (const QString& skipped : persisted->skippedEntries)
        VaultLog::warning(QStringLiteral("WorkspaceIndex entry skipped: ") + store + QStringLiteral(": ") +
                          skipped);
    if (persisted->skippedEntries.empty())
        unloadedStore_.reset();
    // A file of which no entry could be read tells nothing.
    if (!persisted->skippedEntries.empty() && persisted->entries.empty())
        return;
    hasLoadedPersistedIndex_ = true;
    for (WorkspaceIndexEntry& entry : persisted->entries) {
        const QUuid uuid = entry.uuid;
        const QString hash = entry.contentHash;
        const QString path = entry.path;
        entries_.insert(uuid, std::move(entry));
        mapPath(uuid, path);
        insertContentHash(hash, uuid);
    }
}

bool WorkspaceIndex::keepUnloadedStore(const QString& store) {
    if (!unloadedStore_ || *unloadedStore_ != store)
        return true;
    if (!fileSystem_->exists(store) && !QFileInfo(store).isSymLink()) {
        unloadedStore_.reset();
        return true;
    }
    auto bytes = fileSystem_->readAll(store);
    if (!bytes) {
        VaultLog::error(QStringLiteral("WorkspaceIndex not saved: its file could not be read and is kept "
                                       "until a copy of it can be made"),
                        bytes.error().description());
        return false;
    }
    const QString copy = damagedCopyPath(store, now(), *fileSystem_);
    if (auto written = fileSystem_->writeAtomically(copy, *bytes); !written) {
        VaultLog::error(QStringLiteral("WorkspaceIndex not saved: no copy of its damaged file could be made"),
                        written.error().description());
        return false;
    }
    VaultLog::warning(QStringLiteral("WorkspaceIndex file that could not be loaded whole is kept at ") +
                      copy);
    unloadedStore_.reset();
    return true;
}

void WorkspaceIndex::save() {
    if (!vaultRoot_)
        return;
    std::vector<const WorkspaceIndexEntry*> sorted;
    sorted.reserve(entries_.size());
    for (const WorkspaceIndexEntry& entry : entries_)
        sorted.push_back(&entry);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const WorkspaceIndexEntry* a, const WorkspaceIndexEntry* b) {
                         return pathPrecedes(a->path, b->path);
                     });
    const JSONEncoder encoder = JSONCodingService::shared().encoder();
    json root = json::object();
    root["schemaVersion"] = persistedSchemaVersion;
    root["vaultRootPath"] = PathUtils::standardizedPath(*vaultRoot_).toStdString();
    json list = json::array();
    for (const WorkspaceIndexEntry* entry : sorted) {
        json out;
        JSONCoder<WorkspaceIndexEntry>::encode(*entry, encoder, out);
        list.push_back(std::move(out));
    }
    root["entries"] = std::move(list);
    auto text = encoder.write(root);
    if (!text) {
        VaultLog::error(QStringLiteral("WorkspaceIndex could not be encoded"),
                        VaultLog::ErrorInfo(text.error()));
        return;
    }
    // The index in memory stays authoritative; the next save tries again.
    const QString store = storeURL(*vaultRoot_).toLocalFile();
    if (!keepUnloadedStore(store))
        return;
    if (auto written = fileSystem_->writeAtomically(store, QByteArray::fromStdString(*text)); !written)
        VaultLog::error(QStringLiteral("WorkspaceIndex could not be saved"), written.error().description());
}

void WorkspaceIndex::scheduleSave() {
    if (saveScheduled_)
        return;
    saveScheduled_ = true;
    // Queued on this object: it runs after the current turn of the event loop
    // and is dropped when the index is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            saveScheduled_ = false;
            save();
        },
        Qt::QueuedConnection);
}

void WorkspaceIndex::flushPendingSave() {
    if (!saveScheduled_)
        return;
    saveScheduled_ = false;
    save();
}

std::expected<void, VaultError> WorkspaceIndex::migrateLegacyStore(const QUrl& vaultRoot,
                                                                   const QUrl& destination) const {
    const QString legacy =
        folderPath(storeDirectory_) + vaultPathHash(vaultRoot) + QStringLiteral(".workspace-index.json");
    if (!fileSystem_->exists(legacy))
        return {};
    auto bytes = fileSystem_->readAll(legacy);
    if (!bytes)
        return std::unexpected(toVaultError(bytes.error()));
    auto persisted = decodePersisted(*bytes, JSONCodingService::shared().legacyDecoder());
    if (!persisted)
        return std::unexpected(
            VaultError::operationFailed(QString::fromStdString(persisted.error().message())));
    if (persisted->schemaVersion != persistedSchemaVersion)
        return std::unexpected(
            VaultError::operationFailed(QStringLiteral("Unsupported WorkspaceIndex schema ") +
                                        QString::number(persisted->schemaVersion)));
    if (auto written = fileSystem_->writeAtomically(destination.toLocalFile(), *bytes); !written)
        return std::unexpected(toVaultError(written.error()));
    return {};
}

// --- Lookups -------------------------------------------------------------

std::optional<WorkspaceIndexEntry> WorkspaceIndex::entry(const QUuid& uuid) const {
    const auto it = entries_.constFind(uuid);
    if (it == entries_.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> WorkspaceIndex::path(const QUuid& uuid) const {
    const auto it = entries_.constFind(uuid);
    if (it == entries_.constEnd())
        return std::nullopt;
    return it->path;
}

std::optional<QUuid> WorkspaceIndex::uuid(const QString& forPath) const {
    // A twin first: it is found under its own spelling only.
    if (const auto twin = uuidByPath_.constFind(exactKey(forPath)); twin != uuidByPath_.constEnd())
        return *twin;
    const auto it = uuidByPath_.constFind(normalizedPath(forPath));
    if (it == uuidByPath_.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QUuid> WorkspaceIndex::uniqueUUID(const QString& forContentHash) const {
    const auto it = uuidsByContentHash_.constFind(forContentHash);
    if (it == uuidsByContentHash_.constEnd() || it->size() != 1)
        return std::nullopt;
    return *it->constBegin();
}

std::optional<QString> WorkspaceIndex::fileIdentity(const QUrl& of) {
    if (!of.isLocalFile())
        return std::nullopt;
    struct statx st {};
    const QByteArray native = QFile::encodeName(QDir::cleanPath(of.toLocalFile()));
    if (::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st) != 0)
        return std::nullopt;
    if (!(st.stx_mask & STATX_INO) || !(st.stx_mask & STATX_BTIME))
        return std::nullopt;
    const double created = static_cast<double>(st.stx_btime.tv_sec) + st.stx_btime.tv_nsec / 1e9;
    return formatFileIdentity(makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino, created);
}

QString WorkspaceIndex::formatFileIdentity(std::uint64_t device, std::uint64_t fileNumber,
                                           double createdSeconds) {
    return QString::number(device) + QLatin1Char(':') + QString::number(fileNumber) + QLatin1Char(':') +
           shortestDouble(createdSeconds);
}

bool WorkspaceIndex::isEntryPath(const QString& entryPath, const QString& atOrUnder) const {
    const QString entry = normalizedPath(entryPath);
    const QString folder = normalizedPath(atOrUnder);
    return entry == folder || entry.startsWith(folder + QLatin1Char('/'));
}

QString WorkspaceIndex::normalizedPath(const QString& path) const {
    QString key = path.normalized(QString::NormalizationForm_C);
    if (!pathsAreCaseSensitive_)
        key = key.toCaseFolded().normalized(QString::NormalizationForm_C);
    return key;
}

std::optional<QUrl> WorkspaceIndex::locationInVault(const QString& path) const {
    if (!vaultRoot_)
        return std::nullopt;
    const QUrl location = PathUtils::resolveVaultRelativePath(path, *vaultRoot_);
    if (!PathUtils::resolvedInside(location, {*vaultRoot_}))
        return std::nullopt;
    return location;
}

std::int64_t WorkspaceIndex::now() const {
    return clock_();
}

// --- Single-document changes ----------------------------------------------

WorkspaceIndexEntry WorkspaceIndex::recordDocument(const QUuid& uuid, DocumentKind kind, const QString& path,
                                                   const QString& contentHash) {
    const QString key = normalizedPath(path);
    pathsAwaitingIdentity_.remove(key);
    if (const auto old = entries_.constFind(uuid); old != entries_.constEnd()) {
        unmapPath(uuid, old->path);
        removeContentHash(old->contentHash, uuid);
    }
    evictDocument(path, uuid);
    WorkspaceIndexEntry entry;
    entry.uuid = uuid;
    entry.kind = kind;
    entry.path = path;
    entry.contentHash = contentHash;
    entry.updatedAtMs = now();
    if (const auto location = locationInVault(path))
        entry.fileIdentity = fileIdentity(*location);
    entries_.insert(uuid, entry);
    mapPath(uuid, path);
    insertContentHash(contentHash, uuid);
    scheduleSave();
    return entry;
}

void WorkspaceIndex::removeDocument(const QUuid& uuid) {
    const auto it = entries_.find(uuid);
    if (it == entries_.end())
        return;
    const WorkspaceIndexEntry removed = std::move(*it);
    entries_.erase(it);
    unmapPath(uuid, removed.path);
    removeContentHash(removed.contentHash, uuid);
    scheduleSave();
}

void WorkspaceIndex::evictDocument(const QString& atPath, const QUuid& except) {
    const auto occupant = uuid(atPath);
    if (!occupant || *occupant == except)
        return;
    if (const auto it = entries_.constFind(*occupant); it != entries_.constEnd() && isTwin(it->path, atPath))
        return;
    removeDocument(*occupant);
}

QString WorkspaceIndex::exactKey(const QString& path) {
    // No path key begins with a NUL: no file name holds one.
    return QChar(0) + path;
}

void WorkspaceIndex::mapPath(const QUuid& uuid, const QString& path) {
    const QString key = normalizedPath(path);
    const auto holder = uuidByPath_.constFind(key);
    if (holder == uuidByPath_.constEnd() || *holder == uuid)
        uuidByPath_.insert(key, uuid);
    else
        uuidByPath_.insert(exactKey(path), uuid);
}

void WorkspaceIndex::unmapPath(const QUuid& uuid, const QString& path) {
    if (const QString exact = exactKey(path); uuidByPath_.value(exact) == uuid) {
        uuidByPath_.remove(exact);
        return;
    }
    if (const QString key = normalizedPath(path); uuidByPath_.value(key) == uuid)
        uuidByPath_.remove(key);
}

bool WorkspaceIndex::isTwin(const QString& indexedPath, const QString& path) const {
    if (indexedPath == path)
        return false;
    const auto a = locationInVault(indexedPath);
    const auto b = locationInVault(path);
    if (!a || !b)
        return false;
    struct stat first {
    }, second{};
    if (::stat(QFile::encodeName(a->toLocalFile()).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b->toLocalFile()).constData(), &second) != 0)
        return false;
    return first.st_dev != second.st_dev || first.st_ino != second.st_ino;
}

void WorkspaceIndex::insertContentHash(const QString& hash, const QUuid& uuid) {
    if (hash.isEmpty())
        return;
    uuidsByContentHash_[hash].insert(uuid);
}

void WorkspaceIndex::removeContentHash(const QString& hash, const QUuid& uuid) {
    if (hash.isEmpty())
        return;
    const auto it = uuidsByContentHash_.find(hash);
    if (it == uuidsByContentHash_.end())
        return;
    it->remove(uuid);
    if (it->isEmpty())
        uuidsByContentHash_.erase(it);
}

bool WorkspaceIndex::recordMove(const QString& from, const QString& to) {
    const auto found = uuid(from);
    if (!found)
        return false;
    const QUuid uuid = *found;
    if (!entries_.contains(uuid))
        return false;
    unmapPath(uuid, entries_.value(uuid).path);
    evictDocument(to, uuid);
    WorkspaceIndexEntry& entry = entries_[uuid];
    entry.path = to;
    entry.updatedAtMs = now();
    mapPath(uuid, to);
    scheduleSave();
    return true;
}

void WorkspaceIndex::seedFromSyncedIndex(std::span<const IndexEntryPayload> synced, DocumentKind kind,
                                         bool skipUnindexedExistingFiles) {
    for (const IndexEntryPayload& payload : synced) {
        if (payload.deleted)
            continue;
        const auto uuid = parseUUID(payload.logicalId.toStdString());
        if (!uuid)
            continue;
        const QString& path = payload.canonicalPath;
        const QString key = normalizedPath(path);
        const std::optional<QUuid> indexedHere = this->uuid(path);
        const bool nothingIndexedHere = !indexedHere;
        std::optional<QUrl> location;
        if (vaultRoot_) {
            // A synced path is outside input: it never names a file outside the Vault.
            location = locationInVault(path);
            if (!location)
                continue;
        }
        if (skipUnindexedExistingFiles && nothingIndexedHere && location &&
            fileSystem_->exists(location->toLocalFile()))
            continue;
        if (!nothingIndexedHere && *indexedHere != *uuid)
            continue;
        const auto own = entries_.constFind(*uuid);
        if (own != entries_.constEnd() && normalizedPath(own->path) != key)
            continue;
        QString hash;
        if (!nothingIndexedHere && entries_.contains(*indexedHere))
            hash = entries_.value(*indexedHere).contentHash;
        else if (own != entries_.constEnd())
            hash = own->contentHash;
        recordDocument(*uuid, kind, path, hash);
    }
}

std::ostream& operator<<(std::ostream& os, const WorkspaceIndex::ScannedDocument& d) {
    os << "ScannedDocument(" << d.path.toStdString() << ", " << rawValue(d.kind);
    if (d.declaredUUID)
        os << ", declares " << uuidString(*d.declaredUUID);
    if (!d.contentHash.isEmpty())
        os << ", hash " << d.contentHash.left(12).toStdString();
    return os << ')';
}

std::ostream& operator<<(std::ostream& os, const WorkspaceIndex::ReconciliationReport& r) {
    const auto list = [&](const char* name, const std::vector<QString>& paths) {
        os << name << " [";
        for (std::size_t i = 0; i < paths.size(); ++i)
            os << (i ? ", " : "") << paths[i].toStdString();
        os << "] ";
    };
    os << "ReconciliationReport(";
    list("byPath", r.matchedByPath);
    list("byFingerprint", r.matchedByFingerprint);
    list("byFileIdentity", r.matchedByFileIdentity);
    list("byDeclaredIdentity", r.matchedByDeclaredIdentity);
    list("minted", r.minted);
    return os << ')';
}

} // namespace vorn
