// The Vault manager's published state, its paths, readiness, file writes,
// note content and reset.

#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "VornCore/Base/UUIDText.h"

#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/detail/FileOperationSupport.h"
#include "Vorn/Vault/Services/detail/LocalFiles.h"
#include "Vorn/sync/CRDTCoordinator.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace vorn {

namespace {

QUrl appendingDirectory(const QUrl& folder, const QString& name) {
    return QUrl::fromLocalFile(detail::localPath(folder) + QLatin1Char('/') + name);
}

} // namespace

// --- Published state ---------------------------------------------------------

void VaultManager::setIsInitialized(bool value) {
    if (isInitialized_ == value)
        return;
    isInitialized_ = value;
    emit isInitializedChanged(value);
}

void VaultManager::setIsValid(bool value) {
    if (isValid_ == value)
        return;
    isValid_ = value;
    emit isValidChanged(value);
}

void VaultManager::setVaultPath(std::optional<QUrl> value) {
    if (vaultPath_ == value)
        return;
    vaultPath_ = std::move(value);
    emit vaultPathChanged(vaultPath_);
}

void VaultManager::setLastError(std::optional<VaultError> error) {
    if (lastError_ == error)
        return;
    lastError_ = std::move(error);
    emit lastErrorChanged(lastError_);
}

std::unexpected<VaultError> VaultManager::failed(VaultError error) {
    setLastError(error);
    return std::unexpected(std::move(error));
}

std::unexpected<VaultError> VaultManager::failedLogging(const QString& message, VaultError error) {
    VaultLog::error(message, VaultLog::ErrorInfo(error));
    return failed(std::move(error));
}

void VaultManager::setIsLoadingFiles(bool value) {
    if (isLoadingFiles_ == value)
        return;
    isLoadingFiles_ = value;
    emit isLoadingFilesChanged(value);
}

void VaultManager::setVaultOrigin(VaultOrigin value) {
    if (vaultOrigin_ == value)
        return;
    vaultOrigin_ = value;
    emit vaultOriginChanged(value);
}

void VaultManager::setHasAccountNameConflict(bool value) {
    if (hasAccountNameConflict_ == value)
        return;
    hasAccountNameConflict_ = value;
    emit hasAccountNameConflictChanged(value);
}

void VaultManager::announceChange() {
    QMetaObject::invokeMethod(
        this, [this] { emit objectWillChange(); }, Qt::QueuedConnection);
}

void VaultManager::setAtomicFileWriter(AtomicFileWriter writer) {
    atomicFileWriter_ = std::move(writer);
}

std::expected<void, FileError> VaultManager::writeFileAtomically(const QString& path,
                                                                 const QByteArray& data) const {
    if (atomicFileWriter_)
        return atomicFileWriter_(path, data);
    return detail::writeLocalFileAtomically(path, data);
}

QFuture<std::expected<void, FileError>>
VaultManager::writeFileAtomicallyInBackground(const QString& path, const QByteArray& data) const {
    // The writer is copied: the worker must not reach back into the manager,
    // which may be gone or replace its writer meanwhile.
    return QtConcurrent::run([writer = atomicFileWriter_, path, data]() -> std::expected<void, FileError> {
        if (writer)
            return writer(path, data);
        return detail::writeLocalFileAtomically(path, data);
    });
}

void VaultManager::setReadinessPolling(std::chrono::milliseconds interval,
                                       std::chrono::milliseconds timeout) {
    readinessInterval_ = interval;
    readinessTimeout_ = timeout;
}

// --- Paths --------------------------------------------------------------------

std::optional<QUrl> VaultManager::canvasesDirectory() const {
    if (!vaultPath_)
        return std::nullopt;
    return appendingDirectory(*vaultPath_, QStringLiteral("Canvases"));
}

std::optional<QUrl> VaultManager::canvasStorageDirectory() const {
    auto directory = sidecarDirectory();
    if (!directory)
        return std::nullopt;
    return appendingDirectory(*directory, QStringLiteral("Canvases"));
}

// --- Readiness ----------------------------------------------------------------

QCoro::Task<std::expected<void, VaultError>> VaultManager::waitUntilReady() {
    if (isInitialized_)
        co_return std::expected<void, VaultError>{};
    QElapsedTimer elapsed;
    elapsed.start();
    QPointer<VaultManager> self(this);
    while (true) {
        if (!self)
            co_return std::unexpected(VaultError::vaultNotInitialized());
        if (isInitialized_)
            co_return std::expected<void, VaultError>{};
        if (lastError_)
            co_return std::unexpected(*lastError_);
        if (elapsed.elapsed() > readinessTimeout_.count())
            co_return std::unexpected(VaultError::vaultNotInitialized());
        co_await QCoro::sleepFor(readinessInterval_);
    }
}

QCoro::Task<std::expected<void, VaultError>> VaultManager::ensureCanvasesDirectory() {
    const auto storage = canvasStorageDirectory();
    if (!storage)
        co_return std::unexpected(VaultError::vaultNotInitialized());
    if (auto made = detail::createDirectories(*storage); !made)
        co_return std::unexpected(VaultError::operationFailed(made.error().reason));
    setIsValid(true);
    co_return std::expected<void, VaultError>{};
}

// --- File writes ----------------------------------------------------------------

QCoro::Task<std::expected<void, VaultError>> VaultManager::updateFile(QUrl url, QString content) {
    const QString name = detail::lastPathComponent(url);
    auto fail = [&](const QString& reason) {
        VaultLog::error(QStringLiteral("Failed to update file ") + name, VaultLog::ErrorInfo(reason));
        return std::unexpected(VaultError::operationFailed(reason));
    };
    // Only a file of the open Vault (or its canvas storage), reached through
    // no link that leads outside.
    const auto target = detail::checkedFile(*this, url);
    if (!target) {
        const auto error = detail::refusedLocationError(
            *this, url,
            VaultError::invalidLocation(QStringLiteral("File lies outside the Vault: ") +
                                        detail::localPath(url)));
        VaultLog::error(QStringLiteral("Failed to update file ") + name, VaultLog::ErrorInfo(error));
        co_return std::unexpected(error);
    }
    const QUrl parent = detail::parentFolder(QUrl::fromLocalFile(target->path));
    if (!detail::itemExists(parent))
        if (auto made = detail::createDirectories(parent); !made)
            co_return fail(made.error().reason);
    const auto bytes = detail::encodeUTF8(content);
    if (!bytes)
        co_return fail(QStringLiteral("Found invalid encoding"));
    Log::print(QStringLiteral("💾 VaultManager.updateFile: Writing %1 bytes to %2")
                   .arg(bytes->size())
                   .arg(name)
                   .toStdString());
    QPointer<VaultManager> self(this);
    QFuture<std::expected<void, FileError>> writing = writeFileAtomicallyInBackground(target->path, *bytes);
    const std::expected<void, FileError> written = co_await writing;
    if (!written)
        co_return fail(written.error().reason);
    if (!self)
        co_return std::expected<void, VaultError>{};
    Log::print("✅ VaultManager.updateFile: File written, triggering objectWillChange");
    announceChange();
    Log::print("✅ VaultManager.updateFile: objectWillChange sent");
    co_return std::expected<void, VaultError>{};
}

QCoro::Task<std::expected<void, VaultError>> VaultManager::saveNodeContent(NoteNode node) {
    if (!node.ref || node.ref->isEmpty())
        co_return std::expected<void, VaultError>{};
    if (!vaultPath_) {
        // The text was not written: the caller must hear so, or the edit
        // would pass for saved.
        Log::print("⚠️ VaultManager: Cannot save node content - vault not initialized");
        co_return std::unexpected(VaultError::vaultNotInitialized());
    }
    const QUrl root = *vaultPath_;
    QUrl file = FileReferenceManager::resolveVaultRelativePath(*node.ref, root);
    if (!detail::itemExists(file) && node.noteId) {
        if (auto indexed = workspaceIndex_.path(*node.noteId)) {
            file = FileReferenceManager::resolveVaultRelativePath(*indexed, root);
            VaultLog::info(QStringLiteral("Node ") + UUIDText::upperCase(node.id) +
                           QStringLiteral(" follows its Note to ") + *indexed);
        }
    }
    // The reference comes from a document: never write outside the Vault.
    const auto checked = detail::checkedFile(*this, file, {root});
    if (!checked)
        co_return std::unexpected(
            VaultError::invalidLocation(QStringLiteral("Note reference leaves the Vault: ") + *node.ref));
    file = checked->url;
    const QString name = detail::lastPathComponent(file);
    Log::print((QStringLiteral("💾 VaultManager: Saving node content to ") + name).toStdString());

    QPointer<VaultManager> self(this);
    auto written = co_await writeNoteContent(node.markdownContent, file);
    if (!written)
        co_return std::unexpected(written.error());
    if (!self)
        co_return std::unexpected(VaultError::vaultNotInitialized());
    // The Vault may have closed or changed while the note was written.
    if (vaultPath_ != root)
        co_return std::unexpected(VaultError::vaultNotInitialized());

    auto published = co_await CRDTCoordinator::shared().publishNoteContent(*written, file, *this);
    if (!self)
        co_return std::unexpected(VaultError::vaultNotInitialized());
    if (!published) {
        VaultLog::error(QStringLiteral("Failed to persist note to CRDT ") + name,
                        VaultLog::ErrorInfo(published.error()));
        const auto error =
            VaultError::operationFailed(QStringLiteral("CRDT persist failed: ") + published.error());
        setLastError(error);
        co_return std::unexpected(error);
    }
    Log::print(QStringLiteral("✅ VaultManager: Saved %1 bytes to %2")
                   .arg(node.markdownContent.toUtf8().size())
                   .arg(name)
                   .toStdString());
    co_return std::expected<void, VaultError>{};
}

void VaultManager::reset() {
    setIsInitialized(false);
    setIsValid(false);
    setVaultPath(std::nullopt);
    clearSidecar();
    managedNoteWriteDigests_.clear();
    setHasAccountNameConflict(false);
    setLastError(std::nullopt);
    setIsLoadingFiles(false);
    setVaultOrigin(VaultOrigin::sandbox);
}

} // namespace vorn
