// Creation of files from text and of folders.

#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/detail/FileOperationSupport.h"
#include "VornCore/Vault/LocalPathName.h"

namespace vorn {

QCoro::Task<std::expected<void, VaultError>> VaultManager::createFile(QUrl url, QString content) {
    // Refused before the operation starts: nothing logged as started, and
    // lastError keeps its value.
    auto bytes = detail::encodeUTF8(content);
    if (!bytes) {
        const auto error = VaultError::operationFailed(QStringLiteral("Failed to encode content as UTF-8"));
        VaultLog::error(QStringLiteral("Failed to encode string content as UTF-8"),
                        VaultLog::ErrorInfo(error));
        co_return std::unexpected(error);
    }
    co_return co_await createFile(std::move(url), std::move(*bytes));
}

QCoro::Task<std::expected<void, VaultError>> VaultManager::createFolder(QUrl url) {
    const QString name = detail::lastPathComponent(url);
    const QString label = QStringLiteral("Create folder: ") + name;
    VaultLog::operationStarted(label);

    if (auto ready = co_await waitUntilReady(); !ready)
        co_return failed(ready.error());
    const auto target =
        LocalPathName::validateDestination(url, detail::allowedRoots(*this), detail::linkFreeRoots(*this));
    if (!target)
        co_return failed(detail::refusedLocationError(*this, url, target.error()));

    const QString path = target->path;
    if (detail::entryExists(path)) {
        co_return failedLogging(QStringLiteral("Folder already exists at ") + path,
                                VaultError::fileAlreadyExists(name));
    }
    if (auto made = detail::createDirectories(QUrl::fromLocalFile(path)); !made) {
        VaultLog::error(QStringLiteral("Failed to create folder"), made.error().reason);
        co_return failed(
            VaultError::operationFailed(QStringLiteral("Failed to create folder: ") + made.error().reason));
    }

    VaultLog::operationCompleted(label);
    VaultLog::success(QStringLiteral("Created folder at ") + path);
    announceChange();
    co_return {};
}

} // namespace vorn
