#pragma once

// Temporary folders and a fault-injecting file system for the tests of the
// sidecar side (sidecar store, migration, canvas storage, workspace index).

#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

namespace vorn::testing {

// A private folder; paths are canonical so link resolution keeps their spelling.
class TempFolder {
public:
    TempFolder() { EXPECT_TRUE(dir_.isValid()); }
    QString root() const { return QFileInfo(dir_.path()).canonicalFilePath(); }
    QString path(const QString& relative) const { return root() + QLatin1Char('/') + relative; }
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(path(relative)); }
    QUrl rootURL() const { return QUrl::fromLocalFile(root()); }

    void write(const QString& relative, const QByteArray& content) const {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << p.toStdString();
        f.write(content);
    }
    QByteArray read(const QString& relative) const {
        QFile f(path(relative));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }
    static QByteArray readFile(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }
    void folder(const QString& relative) const { QDir().mkpath(path(relative)); }

private:
    QTemporaryDir dir_;
};

// The real file system, except for the calls a test makes fail. Counts the
// atomic writes per path.
class FaultyFileSystem : public SidecarFileSystem {
public:
    enum class Call { read, write, createDirectories, copy, move, remove, list };
    // Fails a call when the predicate says so.
    std::function<bool(Call, const QString& path)> fails;
    mutable QHash<QString, int> writes;

    std::expected<QByteArray, FileError> readAll(const QString& path) const override {
        if (failing(Call::read, path))
            return std::unexpected(
                FileError{FileError::Operation::read, path, QStringLiteral("injected read failure")});
        return SidecarFileSystem::readAll(path);
    }
    std::expected<std::unique_ptr<QIODevice>, FileError> openForReading(const QString& path) const override {
        if (failing(Call::read, path))
            return std::unexpected(
                FileError{FileError::Operation::read, path, QStringLiteral("injected read failure")});
        return SidecarFileSystem::openForReading(path);
    }
    std::expected<void, FileError> writeAtomically(const QString& path,
                                                   const QByteArray& data) const override {
        if (failing(Call::write, path))
            return std::unexpected(
                FileError{FileError::Operation::write, path, QStringLiteral("injected write failure")});
        ++writes[path];
        return SidecarFileSystem::writeAtomically(path, data);
    }
    std::expected<void, FileError> createDirectories(const QString& path) const override {
        if (failing(Call::createDirectories, path))
            return std::unexpected(FileError{FileError::Operation::createFolder, path,
                                             QStringLiteral("injected folder failure")});
        return SidecarFileSystem::createDirectories(path);
    }
    std::expected<void, FileError> copyItem(const QString& from, const QString& to) const override {
        if (failing(Call::copy, from))
            return std::unexpected(
                FileError{FileError::Operation::copy, from, QStringLiteral("injected copy failure")});
        return SidecarFileSystem::copyItem(from, to);
    }
    std::expected<void, FileError> moveItem(const QString& from, const QString& to) const override {
        if (failing(Call::move, from))
            return std::unexpected(
                FileError{FileError::Operation::move, from, QStringLiteral("injected move failure")});
        return SidecarFileSystem::moveItem(from, to);
    }
    std::expected<void, FileError> removeItem(const QString& path) const override {
        if (failing(Call::remove, path))
            return std::unexpected(
                FileError{FileError::Operation::remove, path, QStringLiteral("injected remove failure")});
        return SidecarFileSystem::removeItem(path);
    }
    std::expected<QStringList, FileError> list(const QString& folder, bool includeHidden) const override {
        if (failing(Call::list, folder))
            return std::unexpected(
                FileError{FileError::Operation::list, folder, QStringLiteral("injected list failure")});
        return SidecarFileSystem::list(folder, includeHidden);
    }

private:
    bool failing(Call call, const QString& path) const { return fails && fails(call, path); }
};

} // namespace vorn::testing
