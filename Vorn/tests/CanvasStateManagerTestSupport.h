#pragma once

// An opened Vault, a canvas state, a canvas state manager over a recording
// CRDT coordinator, private user defaults and short debounces, for the
// tests of loading, saving, switching and creating canvases.

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/KivoDocStore.h"
#include "Vorn/sync/CRDTCoordinator.h"

#include "CanvasItemTestSupport.h"
#include "CanvasStateServicesTestSupport.h"
#include "VaultManagerFixture.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>
#include <deque>
#include <qcoro/qcorotimer.h>
#include <string>
#include <vector>

namespace vorn::testing {

// Keeps every call in order ("commitCanvasOperations <file> <count>", ...).
// With `hasStore` it behaves as a coordinator with a document store: a
// commit takes the pending operations into an in-flight batch, waits
// `commitDelay` and confirms the batch. Queued failures fail the next calls.
class RecordingCoordinator : public CRDTCoordinator {
public:
    bool hasStore = true;
    std::chrono::milliseconds commitDelay{0};
    std::chrono::milliseconds noteDelay{0}; // of writeNoteDocument and upsertWorkspaceIndexEntry
    std::vector<std::string> calls;
    std::vector<std::vector<CanvasCRDTOperation>> committedBatches;
    std::deque<QString> commitFailures;
    std::deque<QString> ingestFailures;
    std::deque<QString> writeNoteFailures;
    int running = 0;
    KivoDocStore docStore;

    static std::string file(const std::optional<QUrl>& url) {
        return url ? QFileInfo(url->toLocalFile()).fileName().toStdString() : std::string("none");
    }

    bool hasDocumentStore() const override { return hasStore; }
    KivoDocStore* store() const override { return hasStore ? const_cast<KivoDocStore*>(&docStore) : nullptr; }
    QCoro::Task<> flushDiskWrites() override {
        calls.push_back("flushDiskWrites");
        co_return;
    }
    QCoro::Task<std::expected<void, QString>> commitCanvasOperations(CanvasState& state,
                                                                     std::optional<QUrl> url,
                                                                     VaultManager& manager, bool) override {
        QPointer<CanvasState> guard(&state);
        calls.push_back("commitCanvasOperations " + file(url) + " " +
                        std::to_string(state.operations().pendingCRDTOperations().size()));
        if (!commitFailures.empty()) {
            const QString failure = commitFailures.front();
            commitFailures.pop_front();
            co_return std::unexpected(failure);
        }
        if (!hasStore || !url || !manager.vaultPath())
            co_return std::expected<void, QString>{};
        ++running;
        const CanvasOperationQueue::CRDTBatch taken = state.operations().beginCRDTBatch();
        const QUuid batch = taken.id;
        committedBatches.push_back(taken.operations);
        if (commitDelay.count() > 0)
            co_await QCoro::sleepFor(commitDelay);
        calls.push_back("committed " + file(url));
        if (guard)
            guard->operations().acknowledgeCRDTBatch(batch);
        --running;
        co_return std::expected<void, QString>{};
    }
    QCoro::Task<std::expected<void, QString>> commitLiveCanvasDoc(QUrl url, VaultManager&) override {
        calls.push_back("commitLiveCanvasDoc " + file(url));
        co_return std::expected<void, QString>{};
    }
    QCoro::Task<std::expected<void, QString>> ingestNote(QUrl url, VaultManager&) override {
        calls.push_back("ingestNote " + file(url));
        if (!ingestFailures.empty()) {
            const QString failure = ingestFailures.front();
            ingestFailures.pop_front();
            co_return std::unexpected(failure);
        }
        co_return std::expected<void, QString>{};
    }
    QCoro::Task<std::expected<void, QString>> writeNoteDocument(QString markdown, QString path, QUuid,
                                                                QString title, QString workspaceID,
                                                                KivoDocStore&) override {
        calls.push_back("writeNoteDocument " + path.toStdString() + " " + title.toStdString() + " " +
                        workspaceID.toStdString() + " " + markdown.toStdString());
        ++running;
        if (noteDelay.count() > 0)
            co_await QCoro::sleepFor(noteDelay);
        --running;
        if (!writeNoteFailures.empty()) {
            const QString failure = writeNoteFailures.front();
            writeNoteFailures.pop_front();
            co_return std::unexpected(failure);
        }
        co_return std::expected<void, QString>{};
    }
    QCoro::Task<std::expected<void, QString>> upsertWorkspaceIndexEntry(bool isNote, QString logicalID,
                                                                        QString path, QString title, QString,
                                                                        KivoDocStore&,
                                                                        bool deleted) override {
        calls.push_back(std::string("upsertWorkspaceIndexEntry ") + (isNote ? "note " : "canvas ") +
                        logicalID.toStdString() + " " + path.toStdString() + " " + title.toStdString() +
                        (deleted ? " deleted" : ""));
        ++running;
        if (noteDelay.count() > 0)
            co_await QCoro::sleepFor(noteDelay);
        --running;
        co_return std::expected<void, QString>{};
    }
    QCoro::Task<std::expected<void, QString>> publishNoteContent(QString, QUrl url, VaultManager&) override {
        calls.push_back("publishNoteContent " + file(url));
        co_return std::expected<void, QString>{};
    }
    int count(const std::string& prefix) const {
        int n = 0;
        for (const auto& c : calls)
            n += c.starts_with(prefix);
        return n;
    }
};

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 3000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

class CanvasStateManagerFixture : public VaultManagerFixture {
protected:
    CanvasStateManagerFixture() {
        csm = std::make_unique<CanvasStateManager>(*manager, coordinator, toasts, 0.05);
        csm->setTextRecognizer(&recognizer);
        csm->setAIRecognitionClient(&aiRecognition);
        csm->setDefaults(&defaults);
        csm->setSaveDebounceInterval(0.05);
        csm->setViewportDebounceInterval(0.02);
        state = std::make_unique<CanvasState>(vorn::testing::canvasStateServices());
        state->excerptVault = manager.get();
    }
    ~CanvasStateManagerFixture() override {
        // Every started flush and save ends before the objects go.
        waitUntil([this] { return coordinator.running == 0; });
        QCoro::waitFor(csm->waitForCRDTFlushes());
        drain();
    }

    void SetUp() override { openOrFail(); }

    // A canvas document in the canvas storage.
    QUrl writeCanvas(const QString& name, const std::vector<NoteNode>& nodes = {},
                     const std::vector<Link>& links = {}) {
        const QUrl url = storageURL(name + ".json");
        auto saved = QCoro::waitFor(manager->saveCanvas(
            {nodes, links, {}, {}, CanvasMarks{}, std::vector<InkStroke>{}, std::nullopt, url}));
        EXPECT_TRUE(saved) << saved.error();
        return url;
    }
    static void drain() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir settingsDir;
    QSettings defaults{settingsDir.filePath("defaults.ini"), QSettings::IniFormat};
    RecordingCoordinator coordinator;
    TesseractTextRecognizer recognizer;
    AIRecognitionClient aiRecognition;
    ToastManager toasts;
    std::unique_ptr<CanvasStateManager> csm;
    std::unique_ptr<CanvasState> state;
};

} // namespace vorn::testing

#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Canvas/Tabs/TutorialNavigationGuard.h"

namespace vorn::testing {

// Answers every navigation question with `answer` and records the targets.
class FakeNavigationGuard : public TutorialNavigationGuard {
public:
    bool answer = true;
    std::vector<std::optional<QUrl>> asked;
    QCoro::Task<bool> allowsNavigation(std::optional<QUrl> target) override {
        asked.push_back(target);
        co_return answer;
    }
};

} // namespace vorn::testing
