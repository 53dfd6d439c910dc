// Creation of a file from bytes.

#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/detail/FileOperationSupport.h"
#include "VornCore/Vault/LocalPathName.h"

#include <QLocale>

namespace vorn {

QCoro::Task<std::expected<void, VaultError>> VaultManager::createFile(QUrl url, QByteArray content) {
    const QString name = detail::lastPathComponent(url);
    const QString label = QStringLiteral("Create file: ") + name;
    VaultLog::operationStarted(label);

    if (auto ready = co_await waitUntilReady(); !ready)
        co_return failed(ready.error());
    // A link at the name counts as an existing file, even one that leads
    // nowhere: the write would follow it.
    const auto target =
        LocalPathName::validateDestination(url, detail::allowedRoots(*this), detail::linkFreeRoots(*this));
    if (!target)
        co_return failed(detail::refusedLocationError(*this, url, target.error()));

    const QString path = target->path;
    if (detail::entryExists(path)) {
        co_return failedLogging(QStringLiteral("File already exists at ") + path,
                                VaultError::fileAlreadyExists(name));
    }
    const QUrl parent = detail::parentFolder(QUrl::fromLocalFile(path));
    if (!detail::itemExists(parent)) {
        if (auto made = detail::createDirectories(parent); !made) {
            VaultLog::error(QStringLiteral("Failed to create parent directory"), made.error().reason);
            co_return failed(VaultError::operationFailed(
                QStringLiteral("Failed to create parent directory: ") + made.error().reason));
        }
    }
    // Through the atomic writer: a write that fails half-way leaves no
    // partial file behind.
    if (auto written = writeFileAtomically(path, content); !written) {
        VaultLog::error(QStringLiteral("Failed to write file content"), written.error().reason);
        co_return failed(
            VaultError::operationFailed(QStringLiteral("Failed to write file: ") + written.error().reason));
    }

    VaultLog::operationCompleted(label);
    VaultLog::success(QStringLiteral("Created file at ") + path + QStringLiteral(" (") +
                      QLocale::c().formattedDataSize(content.size(), 1, QLocale::DataSizeSIFormat) +
                      QStringLiteral(")"));
    announceChange();
    co_return {};
}

} // namespace vorn
