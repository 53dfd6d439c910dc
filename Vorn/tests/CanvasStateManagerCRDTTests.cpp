#include "CanvasStateManagerTestSupport.h"
#include "CanvasStateServicesTestSupport.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"

namespace vorn {
namespace {

using testing::CanvasStateManagerFixture;
using testing::waitUntil;

class CanvasStateManagerCRDTTests : public CanvasStateManagerFixture {
protected:
    void SetUp() override {
        CanvasStateManagerFixture::SetUp();
        canvasA = writeCanvas("A");
        canvasB = writeCanvas("B");
        state->setCurrentCanvasPath(canvasA);
        csm->bindCRDTOperations(*state);
    }
    void record(int n = 1) {
        for (int i = 0; i < n; ++i)
            state->emitCRDTOperation(CanvasCRDTOperation::nodeDelete(QUuid::createUuid()));
    }
    QUrl canvasA;
    QUrl canvasB;
};

TEST_F(CanvasStateManagerCRDTTests, ABurstOfOperationsGivesOneFlushAfterTheQuietPeriod) {
    record(10);
    EXPECT_TRUE(csm->hasPendingCRDTFlush());
    EXPECT_EQ(csm->crdtFlushEmitPath(), canvasA);
    EXPECT_EQ(coordinator.count("commitCanvasOperations"), 0);
    ASSERT_TRUE(waitUntil([&] { return coordinator.count("committed") == 1; }));
    EXPECT_EQ(coordinator.calls.front(), "commitCanvasOperations A.json 10");
    ASSERT_EQ(coordinator.committedBatches.size(), 1u);
    EXPECT_EQ(coordinator.committedBatches[0].size(), 10u);
    EXPECT_TRUE(state->operations().pendingCRDTOperations().empty());
    EXPECT_TRUE(state->operations().inFlightCRDTBatches().empty());
    EXPECT_FALSE(csm->crdtFlushEmitPath());
    EXPECT_FALSE(csm->hasPendingCRDTFlush());
    EXPECT_EQ(coordinator.count("commitCanvasOperations"), 1);
}

TEST_F(CanvasStateManagerCRDTTests, TheEmitPathStaysOnTheCanvasOfTheFirstOperation) {
    record();
    state->setCurrentCanvasPath(canvasB);
    record();
    ASSERT_TRUE(waitUntil([&] { return coordinator.count("committed") == 1; }));
    EXPECT_EQ(coordinator.calls.front(), "commitCanvasOperations A.json 2");
    // The next cycle starts with the canvas shown then.
    record();
    ASSERT_TRUE(waitUntil([&] { return coordinator.count("committed") == 2; }));
    EXPECT_EQ(coordinator.calls[2], "commitCanvasOperations B.json 1");
}

TEST_F(CanvasStateManagerCRDTTests, FlushesCommitStrictlyInTheOrderTheyStarted) {
    coordinator.commitDelay = std::chrono::milliseconds(60);
    record(2);
    auto first = csm->flushCRDT(*state);
    state->setCurrentCanvasPath(canvasB);
    record(3);
    auto second = csm->flushCRDT(*state);
    QCoro::waitFor(std::move(second));
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(coordinator.calls,
              (std::vector<std::string>{"commitCanvasOperations A.json 2", "committed A.json",
                                        "commitCanvasOperations B.json 3", "committed B.json"}));
}

TEST_F(CanvasStateManagerCRDTTests, AFlushWithoutEmitPathReturnsAtOnce) {
    QCoro::waitFor(csm->flushCRDT(*state));
    EXPECT_TRUE(coordinator.calls.empty());
    // Operations made without any canvas path stay pending for a later flush.
    state->setCurrentCanvasPath(std::nullopt);
    record(2);
    ASSERT_TRUE(waitUntil([&] { return !csm->hasPendingCRDTFlush(); }));
    QCoro::waitFor(csm->waitForCRDTFlushes());
    EXPECT_TRUE(coordinator.calls.empty());
    EXPECT_EQ(state->operations().pendingCRDTOperations().size(), 2u);
    state->setCurrentCanvasPath(canvasA);
    record();
    ASSERT_TRUE(waitUntil([&] { return coordinator.count("committed") == 1; }));
    EXPECT_EQ(coordinator.calls.front(), "commitCanvasOperations A.json 3");
}

TEST_F(CanvasStateManagerCRDTTests, AFailedCommitIsDroppedQuietly) {
    coordinator.commitFailures.push_back("engine down");
    record();
    ASSERT_TRUE(waitUntil([&] { return coordinator.count("commitCanvasOperations") == 1; }));
    QCoro::waitFor(csm->waitForCRDTFlushes());
    EXPECT_EQ(state->operations().pendingCRDTOperations().size(), 1u); // left for the next flush
    EXPECT_FALSE(csm->crdtFlushEmitPath());
}

TEST_F(CanvasStateManagerCRDTTests, AReleasedManagerFlushesNothing) {
    record();
    csm.reset();
    drain();
    EXPECT_TRUE(coordinator.calls.empty());
    // Its listener is gone with it: recording still works without it.
    record();
    EXPECT_EQ(state->operations().pendingCRDTOperations().size(), 2u);
    csm = std::make_unique<CanvasStateManager>(*manager, coordinator, toasts, 0.05);
    csm->setTextRecognizer(&recognizer);
    csm->setAIRecognitionClient(&aiRecognition);
}

TEST_F(CanvasStateManagerCRDTTests, BindingAgainReplacesTheListener) {
    auto other = std::make_unique<CanvasState>(vorn::testing::canvasStateServices());
    other->setCurrentCanvasPath(canvasB);
    csm->bindCRDTOperations(*other);
    EXPECT_EQ(csm->crdtBoundCanvasState(), other.get());
    other->emitCRDTOperation(CanvasCRDTOperation::nodeDelete(QUuid::createUuid()));
    ASSERT_TRUE(waitUntil([&] { return coordinator.count("committed") == 1; }));
    EXPECT_EQ(coordinator.calls.front(), "commitCanvasOperations B.json 1");
}

} // namespace
} // namespace vorn
