#pragma once

// An opened Vault in a temporary folder, a capture of the Vault log's
// printed lines, and fakes of the services the Vault file operations call
// (reference rewriter, open canvas, cloud deletion, CRDT coordinator), for
// the tests of the Vault manager's file operations.

#include "Vorn/Vault/Services/CanvasDocuments/CanvasStateAccess.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/ReferenceIntegrity.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/sync/CRDTCoordinator.h"
#include "Vorn/sync/CanvasDeletionCloudSyncService.h"
#include "VornCore/Base/Log.h"

#include "EventLoopTestSupport.h"
#include "VaultSidecarTestSupport.h"

#include <QCoreApplication>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

namespace vorn::testing {

// The printed lines of the log (those without subsystem) while alive.
class PrintedLines {
public:
    PrintedLines()
        : capture_([this](const Log::Line& line) {
              std::lock_guard lock(mutex_);
              if (line.subsystem.empty())
                  lines_.push_back(line.message);
          }) {}
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(const std::string& exact) const {
        for (const auto& l : lines())
            if (l == exact)
                return true;
        return false;
    }
    bool containsPrefix(const std::string& prefix) const {
        for (const auto& l : lines())
            if (l.starts_with(prefix))
                return true;
        return false;
    }
    std::string dump() const {
        std::string all;
        for (const auto& l : lines())
            all += l + "\n";
        return all;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    ScopedLogCapture capture_;
};

// A Vault folder "Vault" opened by its own manager and index, with the
// sidecar (and its canvas storage) in the same temporary folder.
class OpenVault {
public:
    explicit OpenVault(bool syncEnabled = false) {
        temp.folder(QStringLiteral("Vault"));
        root = temp.url(QStringLiteral("Vault"));
        index = std::make_unique<WorkspaceIndex>(temp.url(QStringLiteral("IndexStore")));
        index->setCaseSensitivityProbe([](const QUrl&) { return std::optional<bool>(true); });
        manager = std::make_unique<VaultManager>(*index);
        manager->setReadinessPolling(std::chrono::milliseconds(5), std::chrono::milliseconds(200));
        VaultCreation creation;
        creation.syncEnabled = syncEnabled;
        auto opened = run(
            manager->initialize(root, VaultManager::VaultOrigin::userSelectedFolder, std::nullopt, creation));
        EXPECT_TRUE(opened.has_value())
            << (opened ? std::string() : opened.error().errorDescription().toStdString());
        drainEvents();
    }
    ~OpenVault() {
        drainEvents();
        index->flushPendingSave();
    }

    QString path(const QString& relative) const { return temp.path(QStringLiteral("Vault/") + relative); }
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(path(relative)); }
    QUrl storage(const QString& relative) const {
        return QUrl::fromLocalFile(manager->canvasStorageDirectory()->toLocalFile() + QLatin1Char('/') +
                                   relative);
    }
    void write(const QString& relative, const QString& text) const {
        temp.write(QStringLiteral("Vault/") + relative, text.toUtf8());
    }
    QString read(const QString& relative) const {
        return QString::fromUtf8(temp.read(QStringLiteral("Vault/") + relative));
    }
    bool exists(const QString& relative) const { return temp.exists(QStringLiteral("Vault/") + relative); }

    TempFolder temp;
    QUrl root;
    std::unique_ptr<WorkspaceIndex> index;
    std::unique_ptr<VaultManager> manager;
};

// Records the rewrites asked for and answers with `answer`.
class FakeReferenceIntegrity : public ReferenceIntegrity {
public:
    struct Call {
        std::string kind; // "rename" or "delete"
        QUrl first;
        QUrl second;
        CanvasStateAccess* canvas;
    };
    std::vector<Call> calls;
    std::expected<RefactorResult, RefactorError> answer = RefactorResult{};

    QCoro::Task<std::expected<RefactorResult, RefactorError>>
    refactorFileRename(QUrl oldPath, QUrl newPath, CanvasStateAccess* canvas) override {
        calls.push_back({"rename", oldPath, newPath, canvas});
        co_return answer;
    }
    QCoro::Task<std::expected<RefactorResult, RefactorError>>
    refactorFileDeletion(QUrl path, CanvasStateAccess* canvas) override {
        calls.push_back({"delete", path, QUrl(), canvas});
        co_return answer;
    }
};

// An open canvas with excerpts; records which excerpts were refreshed with what text.
class FakeCanvas : public CanvasStateAccess {
public:
    std::vector<Excerpt> anchors;
    std::vector<std::pair<QUuid, QString>> refreshed; // excerpt id, note text

    std::vector<Excerpt> annotationAnchors() const override { return anchors; }
    void refreshExcerpts(const std::function<bool(const Excerpt&)>& selects,
                         const QString& noteText) override {
        for (const Excerpt& e : anchors)
            if (selects(e))
                refreshed.emplace_back(e.id, noteText);
    }
};

class FakeCloudDeletion : public CanvasDeletionCloudSyncService {
public:
    std::vector<QUrl> deleted;
    QCoro::Task<> propagateCanvasDeletion(QUrl canvasURL, VaultManager&) override {
        deleted.push_back(canvasURL);
        co_return;
    }
};

class FakeCoordinator : public CRDTCoordinator {
public:
    std::vector<VaultManager*> bootstrapped;
    FakeCoordinator() { setShared(this); }
    ~FakeCoordinator() override { setShared(nullptr); }
    QCoro::Task<> bootstrapVault(VaultManager& manager) override {
        bootstrapped.push_back(&manager);
        co_return;
    }
};

} // namespace vorn::testing
