#include "Vorn/Vault/Services/Monitor/FileSystemMonitor.h"

#include "Vorn/Vault/Services/Manager/ReferenceIntegrity.h"
#include "Vorn/Vault/Services/Manager/VaultItem.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Monitor/FileSystemMonitorNotifications.h"
#include "Vorn/Vault/Services/Monitor/FileSystemMonitorVault.h"
#include "Vorn/Vault/Services/Monitor/OutOfSyncTracker.h"
#include "VornCore/Text/StrictUTF8.h"
#include "VornCore/Vault/PathUtils.h"
#include "VornCore/Vault/VaultIgnoreRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotimer.h>

namespace vorn {

namespace {

constexpr auto category = VaultLog::Category::fileSystemMonitor;
constexpr int readAttempts = 3;
constexpr std::chrono::milliseconds readRetryDelay{100};

QString fileName(const QUrl& url) {
    return QFileInfo(url.toLocalFile()).fileName();
}

QString arrow(const QUrl& from, const QUrl& to) {
    return fileName(from) + QStringLiteral(" \u2192 ") + fileName(to);
}

// The note's bytes as UTF-8 text, or why they are not.
std::expected<QString, QString> readUTF8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(file.errorString());
    std::optional<QString> text = text::decodeStrictUTF8(bytes);
    if (!text)
        return std::unexpected(
            QStringLiteral("The file “%1” couldn’t be opened using text encoding Unicode (UTF-8).")
                .arg(QFileInfo(path).fileName()));
    return *std::move(text);
}

// The path with symbolic links resolved, dangling ones included; empty
// when it cannot be resolved.
QString resolvedPath(const QString& path) {
    return PathUtils::resolvedPath(QUrl::fromLocalFile(path)).value_or(QString());
}

} // namespace

FileSystemMonitor::FileSystemMonitor(std::unique_ptr<FileSystemMonitorVault> vault,
                                     ReferenceIntegrity& smartRefactor, OutOfSyncTracker& outOfSyncTracker,
                                     bool observeVault, QObject* parent)
    : QObject(parent), vault_(std::move(vault)), smartRefactor_(smartRefactor),
      outOfSyncTracker_(outOfSyncTracker), debounceTimer_(new QTimer(this)),
      watcherFactory_(&loadVaultWatcher) {
    debounceTimer_->setSingleShot(true);
    debounceTimer_->setInterval(debounceInterval);
    connect(debounceTimer_, &QTimer::timeout, this, [this] {
        if (!debounceActive_)
            return;
        debounceActive_ = false;
        (void)processPendingChanges();
    });
    if (observeVault)
        setupObservers();
}

FileSystemMonitor::~FileSystemMonitor() {
    if (watcher_)
        watcher_->stop();
}

void FileSystemMonitor::setWatcherFactory(WatcherFactory factory) {
    watcherFactory_ = std::move(factory);
}

void FileSystemMonitor::setIsMonitoring(bool value) {
    if (isMonitoring_ == value)
        return;
    isMonitoring_ = value;
    emit isMonitoringChanged(value);
}

void FileSystemMonitor::setupObservers() {
    // Queued, with the monitor as context: the start or stop runs as a task of
    // its own and never for a monitor that is gone.
    connect(
        vault_.get(), &FileSystemMonitorVault::isInitializedChanged, this,
        [this](bool initialized) {
            if (initialized && !isMonitoring_)
                (void)startMonitoring();
        },
        Qt::QueuedConnection);
    connect(
        vault_.get(), &FileSystemMonitorVault::isValidChanged, this,
        [this](bool valid) {
            if (!valid)
                (void)stopMonitoring();
            else if (vault_->isInitialized() && !isMonitoring_)
                (void)startMonitoring();
        },
        Qt::QueuedConnection);
}

QCoro::Task<> FileSystemMonitor::startMonitoring() {
    if (isMonitoring_)
        co_return;
    const std::optional<QUrl> vaultRoot = vault_->vaultPath();
    if (!vaultRoot) {
        VaultLog::error(QStringLiteral("Cannot start monitoring: vault not initialized"), std::nullopt,
                        category);
        co_return;
    }
    if (vaultRoot->isEmpty() || !vault_->canvasStorageDirectory()) {
        VaultLog::error(QStringLiteral("Cannot start monitoring: key folders not available"), std::nullopt,
                        category);
        co_return;
    }
    const QString operation = QStringLiteral("Start file system monitoring");
    VaultLog::operationStarted(operation, category);
    presentedItemURL_ = *vaultRoot;

    std::unique_ptr<VaultWatching> watcher = watcherFactory_ ? watcherFactory_() : nullptr;
    QPointer<FileSystemMonitor> self(this);
    const QUrl root = *vaultRoot;
    if (watcher)
        watcher->setWatchFailureHandler([self](const QString& folderPath, const QString& reason) {
            if (self)
                self->watchFailed(folderPath, reason);
        });
    const bool started = watcher && watcher->startWithRoot(
                                        root,
                                        [self, root](const QStringList& paths) {
                                            if (self)
                                                self->watcherReported(root, paths);
                                        },
                                        [self](const QString& oldPath, const QString& newPath) {
                                            if (self)
                                                self->presentedSubitemDidMove(QUrl::fromLocalFile(oldPath),
                                                                              QUrl::fromLocalFile(newPath));
                                        });
    if (!started) {
        presentedItemURL_.reset();
        vault_->setLastError(
            VaultError::operationFailed(QStringLiteral("Cannot start the Vault filesystem watcher.")));
        co_return;
    }
    watcher_ = std::move(watcher);
    setIsMonitoring(true);
    VaultLog::operationCompleted(operation, std::nullopt, category);
    VaultLog::success(QStringLiteral("File system monitoring started for ") + root.toLocalFile(), category);
}

// Changes inside the folder go unseen from now on: the user is told through
// the Vault's error, not only the log.
void FileSystemMonitor::watchFailed(const QString& folderPath, const QString& reason) {
    VaultLog::warning(QStringLiteral("Cannot watch ") + folderPath + QStringLiteral(" for changes: ") +
                          reason,
                      VaultLog::Category::fileSystemMonitor);
    vault_->setLastError(VaultError::operationFailed(
        QStringLiteral("Changes in “%1” are not noticed: %2").arg(folderPath, reason)));
}

QCoro::Task<> FileSystemMonitor::stopMonitoring() {
    if (!isMonitoring_)
        co_return;
    const QString operation = QStringLiteral("Stop file system monitoring");
    VaultLog::operationStarted(operation, category);
    if (watcher_) {
        watcher_->stop();
        watcher_.reset();
    }
    cancelDebounce();
    QPointer<FileSystemMonitor> self(this);
    co_await processPendingChanges();
    if (!self)
        co_return;
    presentedItemURL_.reset();
    setIsMonitoring(false);
    VaultLog::operationCompleted(operation, std::nullopt, category);
}

void FileSystemMonitor::presentedSubitemDidMove(const QUrl& oldURL, const QUrl& newURL) {
    VaultLog::info(QStringLiteral("File moved/renamed: ") + arrow(oldURL, newURL), category);
    QMetaObject::invokeMethod(
        this,
        [this, oldURL, newURL] {
            if (!isRelevantPath(oldURL, true))
                return;
            if (vault_->fileType(oldURL) == FileType::note)
                enqueueChange(FileChangeEvent::make(FileChangeEvent::ChangeType::renamed, oldURL, newURL));
            else
                outOfSyncTracker_.insert(OutOfSyncItem::make(SyncState::renamed, oldURL, oldURL, newURL));
        },
        Qt::QueuedConnection);
}

void FileSystemMonitor::presentedSubitemDidChange(const QUrl& url) {
    QMetaObject::invokeMethod(
        this,
        [this, url] { enqueueChange(FileChangeEvent::make(FileChangeEvent::ChangeType::modified, url)); },
        Qt::QueuedConnection);
}

void FileSystemMonitor::presentedSubitemDidAppear(const QUrl&) {
    QMetaObject::invokeMethod(
        this, [this] { vault_->announceChange(); }, Qt::QueuedConnection);
}

void FileSystemMonitor::watcherReported(const QUrl& root, const QStringList& paths) {
    // A task of its own, like every other source; a watcher of an earlier
    // Vault is ignored.
    QMetaObject::invokeMethod(
        this,
        [this, root, paths] {
            if (!isMonitoring_ || presentedItemURL_ != root)
                return;
            const QUrl keyFolder =
                QUrl::fromLocalFile(QDir(root.toLocalFile()).filePath(QStringLiteral("Canvases")));
            for (const QString& path : paths) {
                const QUrl url = QUrl::fromLocalFile(path);
                const QFileInfo info(path);
                if (info.isDir()) {
                    if (!isRelevantPath(url, true))
                        continue;
                    for (const QUrl& note : VaultIgnoreRules::files(url, {QStringLiteral("md")}, {keyFolder}))
                        enqueueChange(FileChangeEvent::make(FileChangeEvent::ChangeType::modified, note));
                } else {
                    enqueueChange(FileChangeEvent::make(info.exists() ? FileChangeEvent::ChangeType::modified
                                                                      : FileChangeEvent::ChangeType::deleted,
                                                        url));
                }
            }
        },
        Qt::QueuedConnection);
}

bool FileSystemMonitor::isRelevantPath(const QUrl& url, bool isDirectory) const {
    const std::optional<QUrl> vaultRoot = vault_->vaultPath();
    if (!vaultRoot)
        return false;
    const QString root = resolvedPath(vaultRoot->toLocalFile());
    const QString candidate = resolvedPath(url.toLocalFile());
    if (root.isEmpty() || candidate.isEmpty())
        return false;
    if (isDirectory && candidate == root)
        return true;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!candidate.startsWith(prefix))
        return false;
    QStringList parts = candidate.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.first() == QStringLiteral("Canvases"))
        return false;
    if (!isDirectory && !parts.isEmpty())
        parts.removeLast();
    const QSet<QString>& ignored = VaultIgnoreRules::ignoredDirectoryNames();
    for (const QString& part : parts)
        if (part.startsWith(QLatin1Char('.')) || ignored.contains(part))
            return false;
    if (isDirectory)
        return true;
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    if (name.startsWith(QLatin1Char('.')))
        return false;
    return QFileInfo(name).suffix().toLower() == QStringLiteral("md");
}

void FileSystemMonitor::enqueueChange(FileChangeEvent event) {
    using Type = FileChangeEvent::ChangeType;
    auto removeWhere = [this](auto predicate) { std::erase_if(pendingChanges_, predicate); };
    switch (event.type) {
    case Type::created:
    case Type::modified:
    case Type::deleted:
        if (!isRelevantPath(event.path, false))
            return;
        if (event.type == Type::modified) {
            removeWhere(
                [&](const FileChangeEvent& e) { return e.type == Type::modified && e.path == event.path; });
        } else if (event.type == Type::deleted) {
            for (const FileChangeEvent& e : pendingChanges_)
                if (e.type == Type::renamed && e.path == event.path)
                    return;
        }
        break;
    case Type::renamed:
        if (event.newPath) {
            removeWhere([&](const FileChangeEvent& e) {
                return e.type == Type::renamed && e.path == event.path && e.newPath == event.newPath;
            });
            removeWhere(
                [&](const FileChangeEvent& e) { return e.type == Type::deleted && e.path == event.path; });
        }
        break;
    case Type::moved:
        break;
    }
    pendingChanges_.push_back(std::move(event));
    lastChangeDetected_ = QDateTime::currentDateTimeUtc();
    emit lastChangeDetectedChanged(lastChangeDetected_);
    startDebounce();
}

void FileSystemMonitor::startDebounce() {
    if (debounceActive_)
        return; // the running batch takes this change too
    debounceActive_ = true;
    debounceTimer_->start();
}

void FileSystemMonitor::cancelDebounce() {
    debounceTimer_->stop();
    debounceActive_ = false;
}

QCoro::Task<> FileSystemMonitor::processPendingChanges() {
    if (pendingChanges_.empty())
        co_return;
    std::vector<FileChangeEvent> batch = std::move(pendingChanges_);
    pendingChanges_.clear();
    cancelDebounce();
    QPointer<FileSystemMonitor> self(this);
    for (FileChangeEvent& event : batch) {
        co_await handleChange(std::move(event));
        if (!self)
            co_return;
    }
}

QCoro::Task<> FileSystemMonitor::handleChange(FileChangeEvent event) {
    using Type = FileChangeEvent::ChangeType;
    switch (event.type) {
    case Type::created:
        break;
    case Type::modified:
        if (isRelevantPath(event.path, false))
            co_await handleModified(std::move(event));
        break;
    case Type::deleted:
        handleDeleted(event);
        break;
    case Type::renamed:
        if (event.newPath)
            co_await handleFileRename(event.path, *event.newPath);
        break;
    case Type::moved:
        if (event.newPath)
            co_await handleFileMove(event.path, *event.newPath);
        break;
    }
}

QCoro::Task<> FileSystemMonitor::handleModified(FileChangeEvent event) {
    QPointer<FileSystemMonitor> self(this);
    const QString path = event.path.toLocalFile();
    std::expected<QString, QString> text = readUTF8(path);
    for (int attempt = 1; !text && attempt < readAttempts; ++attempt) {
        co_await QCoro::sleepFor(readRetryDelay);
        if (!self || !isRelevantPath(event.path, false))
            co_return;
        text = readUTF8(path);
    }
    if (text) {
        outOfSyncTracker_.clearItems(event.path);
        emit NoteChangeNotificationCenter::defaultCenter().vornNoteContentChanged(event.path, *text);
        co_return;
    }
    if (!QFileInfo::exists(path)) {
        handleDeleted(FileChangeEvent::make(FileChangeEvent::ChangeType::deleted, event.path));
        co_return;
    }
    outOfSyncTracker_.insert(OutOfSyncItem::make(SyncState::modified, event.path));
    vault_->setLastError(VaultError::operationFailed(QStringLiteral("Cannot read ") + fileName(event.path) +
                                                     QStringLiteral(": ") + text.error()));
}

void FileSystemMonitor::handleDeleted(const FileChangeEvent& event) {
    outOfSyncTracker_.insert(OutOfSyncItem::make(SyncState::deleted, event.path));
    emit NoteChangeNotificationCenter::defaultCenter().vornNoteDeleted(event.path);
}

QCoro::Task<> FileSystemMonitor::handleFileRename(QUrl from, QUrl to) {
    co_await rewriteReferences(std::move(from), std::move(to), false);
}

QCoro::Task<> FileSystemMonitor::handleFileMove(QUrl from, QUrl to) {
    co_await rewriteReferences(std::move(from), std::move(to), true);
}

QCoro::Task<> FileSystemMonitor::rewriteReferences(QUrl from, QUrl to, bool isMove) {
    const SyncState state = isMove ? SyncState::moved : SyncState::renamed;
    VaultLog::info(
        (isMove ? QStringLiteral("Handling file move: ") : QStringLiteral("Handling file rename: ")) +
            arrow(from, to),
        category);
    if (vault_->fileType(from) != FileType::note) {
        outOfSyncTracker_.insert(OutOfSyncItem::make(state, from, from, to));
        co_return;
    }
    QPointer<FileSystemMonitor> self(this);
    const std::expected<RefactorResult, RefactorError> result =
        co_await smartRefactor_.refactorFileRename(from, to, nullptr);
    if (!self)
        co_return;
    if (!result) {
        VaultLog::error(isMove ? QStringLiteral("Smart Refactor failed for file move")
                               : QStringLiteral("Smart Refactor failed for file rename"),
                        VaultLog::ErrorInfo(result.error().localizedDescription), category);
        outOfSyncTracker_.insert(OutOfSyncItem::make(state, from, from, to));
        co_return;
    }
    if (result->resolvedViaIndex || !result->updatedCanvases.empty() || result->updatedNodeCount > 0) {
        VaultLog::success(QStringLiteral("Smart Refactor updated %1 references in %2 canvases")
                              .arg(result->updatedNodeCount)
                              .arg(result->updatedCanvases.size()),
                          category);
        outOfSyncTracker_.clearItems(from);
        outOfSyncTracker_.clearItems(to);
    } else if (!isMove) {
        VaultLog::info(QStringLiteral("No references found to rename"), category);
    }
}

} // namespace vorn
