#include "CanvasStateManagerTestSupport.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Vault/Services/detail/LocalFiles.h"

namespace vorn {
namespace {

using testing::CanvasStateManagerFixture;
using testing::FakeNavigationGuard;
using testing::makeNode;
using testing::waitUntil;

class CanvasStateManagerClosingTests : public CanvasStateManagerFixture {
protected:
    void SetUp() override {
        CanvasStateManagerFixture::SetUp();
        canvasURL = writeCanvas("Open");
        ASSERT_TRUE(QCoro::waitFor(csm->switchCanvas(canvasURL, *state, false)));
        csm->bindCRDTOperations(*state);
        coordinator.calls.clear();
    }
    void record(int n) {
        for (int i = 0; i < n; ++i)
            state->emitCRDTOperation(CanvasCRDTOperation::nodeDelete(QUuid::createUuid()));
    }
    std::expected<void, CanvasDocumentError> flush() {
        return QCoro::waitFor(csm->flushCurrentCanvas(*state));
    }
    Mark addMark() {
        Mark mark;
        mark.id = QUuid::createUuid();
        state->content().setMarks({mark});
        return mark;
    }
    QUrl canvasURL;
};

TEST_F(CanvasStateManagerClosingTests, AFlushWritesOnceSavesTheViewportAndCommitsThePendingOperations) {
    state->content().setNodes({makeNode("Unsaved")});
    record(3);
    state->viewport().setZoomScale(2);
    ASSERT_TRUE(flush());
    auto loaded = manager->loadCanvas(canvasURL, false);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->nodes.size(), 1u);
    ASSERT_TRUE(csm->loadViewport(canvasURL));
    EXPECT_EQ(csm->loadViewport(canvasURL)->zoomScale, 2);
    EXPECT_EQ(coordinator.calls, (std::vector<std::string>{"commitCanvasOperations Open.json 3",
                                                           "committed Open.json", "flushDiskWrites"}));
    EXPECT_TRUE(state->operations().pendingCRDTOperations().empty());
    EXPECT_FALSE(csm->crdtFlushEmitPath());
    EXPECT_FALSE(csm->hasPendingCRDTFlush());
    EXPECT_FALSE(csm->hasPendingSave());
}

TEST_F(CanvasStateManagerClosingTests, ACanvasOutsideTheStorageIsNotWrittenButItsOperationsAreCommitted) {
    const QUrl outside = QUrl::fromLocalFile(storageFile("").chopped(1) + "-sibling/Open.json");
    testing::writeFile(outside.toLocalFile(), "{}");
    state->setCurrentCanvasPath(outside);
    defaults.clear();
    record(1);
    ASSERT_TRUE(flush());
    EXPECT_EQ(testing::readFile(outside.toLocalFile()), QByteArray("{}"));
    EXPECT_FALSE(csm->loadViewport(outside));
    EXPECT_EQ(coordinator.count("commitCanvasOperations Open.json 1"), 1);
}

TEST_F(CanvasStateManagerClosingTests, AFlushWhileTheVaultIsNotOpenCancelsTheDebouncesAndCommitsNothing) {
    state->content().setNodes({makeNode("A"), makeNode("B")});
    csm->setupAutoSave(*state);
    state->content().setNodes({makeNode("A")});
    record(1);
    EXPECT_TRUE(csm->hasPendingSave());
    EXPECT_TRUE(csm->hasPendingCRDTFlush());
    manager->reset();
    ASSERT_TRUE(flush());
    EXPECT_FALSE(csm->hasPendingSave());
    EXPECT_FALSE(csm->hasPendingCRDTFlush());
    EXPECT_TRUE(coordinator.calls.empty());
}

TEST_F(CanvasStateManagerClosingTests, ANoteThatCouldNotBeWrittenKeepsTheCanvasOpenUntilItIs) {
    bool diskFull = true;
    manager->setAtomicFileWriter([&diskFull](const QString& path, const QByteArray& data) {
        if (diskFull && path.endsWith(QStringLiteral("Plan.md")))
            return std::expected<void, FileError>(std::unexpected(
                FileError{FileError::Operation::write, path, QStringLiteral("No space left on device")}));
        return detail::writeLocalFileAtomically(path, data);
    });
    testing::writeFile(vaultFile("Plan.md"), QByteArray());
    NoteNode node = makeNode("Plan");
    node.ref = QStringLiteral("Plan.md");
    state->content().setNodes({node});
    node.markdownContent = QStringLiteral("typed while the disk was full");
    state->updateNode(node, true);

    // The canvas is saved, but it is not to be left while the note's text is only in memory.
    const auto blocked = flush();
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().localizedDescription().indexOf(QStringLiteral("No space left on device")), -1);
    auto loaded = manager->loadCanvas(canvasURL, false);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->nodes.size(), 1u);
    EXPECT_EQ(testing::readFile(vaultFile("Plan.md")), QByteArray());

    // Once there is room, the next flush writes the text the node holds.
    diskFull = false;
    ASSERT_TRUE(flush());
    EXPECT_EQ(testing::readFile(vaultFile("Plan.md")), QByteArray("typed while the disk was full"));
}

TEST_F(CanvasStateManagerClosingTests, AFailedSaveReopensTheMarkEditorAndKeepsTheOperationsPending) {
    const Mark mark = addMark();
    state->editSession().setEditingMarkID(mark.id);
    record(2);
    manager->setAtomicFileWriter([](const QString&, const QByteArray&) -> std::expected<void, FileError> {
        return std::unexpected(FileError{FileError::Operation::write, {}, QString("disk full")});
    });
    const auto result = flush();
    ASSERT_FALSE(result);
    EXPECT_EQ(state->editSession().editingMarkID(), mark.id);
    EXPECT_EQ(state->operations().pendingCRDTOperations().size(), 2u);
    EXPECT_EQ(csm->crdtFlushEmitPath(), canvasURL);
    EXPECT_EQ(coordinator.count("commitCanvasOperations"), 0);
}

TEST_F(CanvasStateManagerClosingTests, AFailedCommitIsRethrownAndKeepsTheEmitPath) {
    record(1);
    coordinator.commitFailures.push_back("engine down");
    const auto result = flush();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().localizedDescription(), "engine down");
    EXPECT_EQ(csm->crdtFlushEmitPath(), canvasURL);
}

TEST_F(CanvasStateManagerClosingTests, AFlushWaitsForTheRunningCRDTFlushFirst) {
    coordinator.commitDelay = std::chrono::milliseconds(50);
    record(1);
    auto running = csm->flushCRDT(*state);
    record(2);
    ASSERT_TRUE(flush());
    QCoro::waitFor(std::move(running));
    EXPECT_EQ(coordinator.calls,
              (std::vector<std::string>{"commitCanvasOperations Open.json 1", "committed Open.json",
                                        "commitCanvasOperations Open.json 2", "committed Open.json",
                                        "flushDiskWrites"}));
}

TEST_F(CanvasStateManagerClosingTests, ClosingEmptiesTheStateAndTheName) {
    state->content().setNodes({makeNode("A")});
    ASSERT_TRUE(QCoro::waitFor(csm->closeCanvas(*state)));
    EXPECT_TRUE(state->isCanvasClosed());
    EXPECT_FALSE(state->currentCanvasPath());
    EXPECT_TRUE(state->content().nodes().empty());
    EXPECT_EQ(csm->currentCanvasName(), "");
    auto loaded = manager->loadCanvas(canvasURL, false);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->nodes.size(), 1u); // written before closing
}

TEST_F(CanvasStateManagerClosingTests, AFailedCloseShowsAWarningAndKeepsTheCanvasOpen) {
    record(1);
    coordinator.commitFailures.push_back("engine down");
    std::optional<ToastData> shown;
    QObject::connect(&toasts, &ToastManager::toastShown, state.get(),
                     [&](const ToastData& toast) { shown = toast; });
    EXPECT_FALSE(QCoro::waitFor(csm->closeCanvas(*state)));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->message, "Couldn't close canvas. engine down");
    EXPECT_EQ(shown->style, ToastStyle::warning);
    EXPECT_EQ(shown->duration, 3.0);
    EXPECT_FALSE(state->isCanvasClosed());
    EXPECT_EQ(state->currentCanvasPath(), canvasURL);
}

TEST_F(CanvasStateManagerClosingTests, TheTutorialGuardCanRefuseAClose) {
    FakeNavigationGuard guard;
    guard.answer = false;
    state->canvasTabs().setTutorialNavigationGuard(&guard);
    record(1);
    EXPECT_FALSE(QCoro::waitFor(csm->closeCanvas(*state)));
    state->canvasTabs().setTutorialNavigationGuard(nullptr);
    EXPECT_EQ(guard.asked, (std::vector<std::optional<QUrl>>{std::nullopt}));
    EXPECT_TRUE(coordinator.calls.empty());
    EXPECT_FALSE(state->isCanvasClosed());
}

} // namespace
} // namespace vorn
