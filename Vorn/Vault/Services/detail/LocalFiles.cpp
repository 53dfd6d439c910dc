#include "Vorn/Vault/Services/detail/LocalFiles.h"

#include "Vorn/Vault/Services/Manager/VaultLog.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <filesystem>

namespace vorn::detail {

namespace fs = std::filesystem;

namespace {

fs::path systemPath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

// Removes what a failed move left at its destination. Its own failure is
// only logged: the move's error is what the caller must see.
void removeLeftover(const MoveSteps& steps, const QString& to) {
    if (const std::error_code ec = steps.remove(to))
        VaultLog::warning(QStringLiteral("Could not remove the partial copy of a move at ") + to +
                          QStringLiteral(": ") + QString::fromStdString(ec.message()));
}

} // namespace

std::expected<QByteArray, FileError> readLocalFile(const QString& path) {
    if (QFileInfo(path).isDir())
        return std::unexpected(FileError{FileError::Operation::read, path, QStringLiteral("it is a folder")});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(FileError{FileError::Operation::read, path, file.errorString()});
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(FileError{FileError::Operation::read, path, file.errorString()});
    return data;
}

std::expected<void, FileError> writeLocalFileAtomically(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(FileError{FileError::Operation::write, path, file.errorString()});
    if (file.write(data) != data.size()) {
        FileError error{FileError::Operation::write, path, file.errorString()};
        file.cancelWriting();
        return std::unexpected(std::move(error));
    }
    if (!file.commit())
        return std::unexpected(FileError{FileError::Operation::write, path, file.errorString()});
    return {};
}

std::expected<void, FileError> createLocalFolders(const QString& path) {
    std::error_code ec;
    fs::create_directories(systemPath(path), ec);
    if (ec)
        return std::unexpected(FileError::fromErrorCode(FileError::Operation::createFolder, path, ec));
    return {};
}

std::expected<void, FileError> removeLocalItem(const QString& path) {
    if (const std::error_code ec = MoveSteps::system().remove(path))
        return std::unexpected(FileError::fromErrorCode(FileError::Operation::remove, path, ec));
    return {};
}

const MoveSteps& MoveSteps::system() {
    static const MoveSteps steps{
        [](const QString& from, const QString& to) {
            std::error_code ec;
            fs::rename(systemPath(from), systemPath(to), ec);
            return ec;
        },
        [](const QString& from, const QString& to) {
            std::error_code ec;
            fs::copy(systemPath(from), systemPath(to),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
            return ec;
        },
        [](const QString& path) {
            std::error_code ec;
            fs::remove_all(systemPath(path), ec);
            return ec;
        },
    };
    return steps;
}

std::expected<void, FileError> moveLocalItem(const QString& from, const QString& to, const MoveSteps& steps) {
    const std::error_code renamed = steps.rename(from, to);
    if (!renamed)
        return {};
    if (renamed != std::errc::cross_device_link)
        return std::unexpected(FileError::fromErrorCode(FileError::Operation::move, from, renamed));
    if (const std::error_code copied = steps.copy(from, to)) {
        removeLeftover(steps, to);
        return std::unexpected(FileError::fromErrorCode(FileError::Operation::copyTo, to, copied));
    }
    if (const std::error_code removed = steps.remove(from)) {
        // The removal may have broken off half-way through a folder, so the
        // copy is the only whole one left: keep it.
        VaultLog::warning(QStringLiteral("A move kept its complete copy at ") + to +
                          QStringLiteral(" because the source could not be removed: ") +
                          QString::fromStdString(removed.message()));
        return std::unexpected(FileError::fromErrorCode(FileError::Operation::remove, from, removed));
    }
    return {};
}

} // namespace vorn::detail
