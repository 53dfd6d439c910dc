#pragma once

// A Vault manager over a private folder: its own workspace index (so its
// sidecars live in "<folder>/store/Sidecars"), a Vault root at
// "<folder>/Vault", coroutines driven to their end on the event loop, and a
// capture of the log.

#include "VaultSidecarTestSupport.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "VornCore/Base/Log.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorn::testing {

// Lines written through the Log while it lives.
class LogLines {
public:
    LogLines()
        : capture_([this](const Log::Line& line) {
              std::lock_guard lock(mutex_);
              lines_.push_back(line.message);
          }) {}
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(const std::string& part) const {
        for (const auto& line : lines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    int count(const std::string& part) const {
        int n = 0;
        for (const auto& line : lines())
            n += line.find(part) != std::string::npos;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    ScopedLogCapture capture_;
};

class VaultManagerFixture : public ::testing::Test {
protected:
    VaultManagerFixture()
        : index(std::make_unique<WorkspaceIndex>(folder.url("store"))),
          manager(std::make_unique<VaultManager>(*index)) {}

    QUrl root() const { return folder.url("Vault"); }
    QString vaultFile(const QString& relative) const { return folder.path("Vault/" + relative); }
    QString storageFile(const QString& relative) const {
        // value(): a test that asks with no Vault open fails instead of reading freed storage.
        return manager->canvasStorageDirectory().value().toLocalFile() + "/" + relative;
    }
    QUrl storageURL(const QString& relative) const { return QUrl::fromLocalFile(storageFile(relative)); }

    std::expected<void, VaultError>
    open(VaultManager::VaultOrigin origin = VaultManager::VaultOrigin::sandbox,
         std::optional<QUuid> vaultID = std::nullopt, std::optional<VaultCreation> creation = std::nullopt) {
        return QCoro::waitFor(manager->initialize(root(), origin, vaultID, creation));
    }
    void openOrFail() {
        auto opened = open();
        ASSERT_TRUE(opened) << opened.error();
    }

    TempFolder folder;
    std::unique_ptr<WorkspaceIndex> index;
    std::unique_ptr<VaultManager> manager;
};

inline void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace vorn::testing
