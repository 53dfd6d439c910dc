// Recording CRDT operations, the commit queues, remote node application and
// the title map rebuild.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "CanvasStateCoreTestSupport.h"
#include "CanvasStateServicesTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::core::kinds;
using testing::core::makeCornerNode;
using testing::core::PrintedLines;
using Op = CanvasCRDTOperation;

TEST(CanvasStateCRDTTests, SuppressedEmissionRecordsNothing) {
    CanvasState state{vorn::testing::canvasStateServices()};
    state.content().setMarkMembership({{QStringLiteral("s1"), QUuid::createUuid()}});
    int heard = 0;
    state.operations().onCRDTOperation = [&](const Op&) { ++heard; };
    const CanvasOperationQueue::CRDTEmitSuppression suppressed(state.operations());
    state.emitCRDTOperation(Op::strokeDelete(QStringLiteral("s1")));
    state.emitCRDTOperation(Op::nodeDelete(QUuid::createUuid()));
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
    EXPECT_EQ(state.content().markMembership().size(), 1u);
    EXPECT_EQ(heard, 0);
}

TEST(CanvasStateCRDTTests, DeletingAStrokeDropsItsMembershipOnly) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const QUuid mark = QUuid::createUuid();
    state.content().setMarkMembership({{QStringLiteral("s1"), mark}, {QStringLiteral("s2"), mark}});
    std::vector<Op> heard;
    state.operations().onCRDTOperation = [&](const Op& op) {
        // Told after the append.
        EXPECT_EQ(state.operations().pendingCRDTOperations().back(), op);
        heard.push_back(op);
    };
    QSignalSpy membership(&state.content(), &CanvasContent::markMembershipChanged);
    state.emitCRDTOperation(Op::strokeDelete(QStringLiteral("s1")));
    EXPECT_EQ(membership.count(), 1);
    EXPECT_EQ(state.content().markMembership(), (std::map<QString, QUuid>{{QStringLiteral("s2"), mark}}));
    EXPECT_EQ(kinds(state.operations().pendingCRDTOperations()), std::vector<std::string>{"strokeDelete"});
    EXPECT_EQ(heard.size(), 1u);

    state.emitCRDTOperation(Op::strokeDelete(QStringLiteral("other")));
    EXPECT_EQ(membership.count(), 1); // no entry, nothing published
}

TEST(CanvasStateCRDTTests, UnacknowledgedOperationsAreBatchesThenPending) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const Op a = Op::nodeDelete(QUuid::createUuid());
    const Op b = Op::linkDelete(QUuid::createUuid());
    const Op c = Op::excerptDelete(QUuid::createUuid());
    const Op d = Op::markDelete(QUuid::createUuid());
    state.emitCRDTOperation(a);
    state.emitCRDTOperation(b);
    // A commit takes the whole queue into one batch.
    state.operations().beginCRDTBatch();
    state.emitCRDTOperation(c);
    state.operations().beginCRDTBatch();
    state.emitCRDTOperation(d);
    EXPECT_EQ(state.operations().unacknowledgedCRDTOperations(), (std::vector<Op>{a, b, c, d}));
}

TEST(CanvasStateCRDTTests, AcknowledgingABatchRemovesOnlyThatBatch) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const Op a = Op::nodeDelete(QUuid::createUuid());
    const Op b = Op::linkDelete(QUuid::createUuid());
    state.emitCRDTOperation(a);
    const CanvasOperationQueue::CRDTBatch first = state.operations().beginCRDTBatch();
    EXPECT_EQ(first.operations, std::vector<Op>{a});
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
    state.emitCRDTOperation(b);
    const CanvasOperationQueue::CRDTBatch second = state.operations().beginCRDTBatch();
    EXPECT_NE(first.id, second.id);
    ASSERT_EQ(state.operations().inFlightCRDTBatches().size(), 2u);

    state.operations().acknowledgeCRDTBatch(QUuid::createUuid()); // unknown: nothing
    EXPECT_EQ(state.operations().inFlightCRDTBatches().size(), 2u);
    state.operations().acknowledgeCRDTBatch(first.id);
    ASSERT_EQ(state.operations().inFlightCRDTBatches().size(), 1u);
    EXPECT_EQ(state.operations().inFlightCRDTBatches()[0].id, second.id);
    EXPECT_EQ(state.operations().unacknowledgedCRDTOperations(), std::vector<Op>{b});
}

TEST(CanvasStateCRDTTests, SuppressionEndsWithItsScope) {
    CanvasState state{vorn::testing::canvasStateServices()};
    {
        const CanvasOperationQueue::CRDTEmitSuppression suppressed(state.operations());
        EXPECT_TRUE(state.operations().isCRDTEmitSuppressed());
        state.emitCRDTOperation(Op::nodeDelete(QUuid::createUuid()));
    }
    EXPECT_FALSE(state.operations().isCRDTEmitSuppressed());
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
    const Op recorded = Op::linkDelete(QUuid::createUuid());
    state.emitCRDTOperation(recorded);
    EXPECT_EQ(state.operations().pendingCRDTOperations(), std::vector<Op>{recorded});
}

TEST(CanvasStateCRDTTests, RemoteUpsertKeepsIndexAndLocalNoteContent) {
    CanvasState state{vorn::testing::canvasStateServices()};
    NoteNode first = makeCornerNode("First", QStringLiteral("First.md"));
    NoteNode local = makeCornerNode("Plan", QStringLiteral("Plan.md"));
    local.markdownContent = QStringLiteral("local text");
    local.contentFingerprint = QStringLiteral("abc");
    local.isBrokenRef = true;
    NoteNode last = makeCornerNode("Last");
    state.content().setNodes({first, local, last});
    state.rebuildNodeMapFromNodes();

    NoteNode remote = local;
    remote.title = QStringLiteral("Renamed");
    remote.markdownContent = QStringLiteral("remote text");
    remote.contentFingerprint = QStringLiteral("def");
    remote.isBrokenRef = false;
    state.applyRemoteNodeUpsert(remote);

    ASSERT_EQ(state.content().nodes().size(), 3u);
    EXPECT_EQ(state.content().nodes()[1].title, "Renamed");
    EXPECT_EQ(state.content().nodes()[1].markdownContent, "local text");
    EXPECT_EQ(state.content().nodes()[1].contentFingerprint, QStringLiteral("abc"));
    EXPECT_TRUE(state.content().nodes()[1].isBrokenRef);
    EXPECT_FALSE(state.content().nodeMap().contains("plan"));
    ASSERT_TRUE(state.content().nodeMap().contains("renamed"));
    EXPECT_EQ(state.content().nodeMap().at("renamed"), remote); // as received
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
    EXPECT_FALSE(state.operations().isCRDTEmitSuppressed());

    const NoteNode unknown = makeCornerNode("New");
    state.applyRemoteNodeUpsert(unknown);
    EXPECT_EQ(state.content().nodes().back(), unknown);
}

TEST(CanvasStateCRDTTests, RemoteTitleCaseChangeLeavesOneEntry) {
    CanvasState state{vorn::testing::canvasStateServices()};
    NoteNode node = makeCornerNode("Plan");
    state.content().setNodes({node});
    state.rebuildNodeMapFromNodes();
    node.title = QStringLiteral("plan");
    state.applyRemoteNodeUpsert(node);
    EXPECT_EQ(state.content().nodeMap().size(), 1u);
    EXPECT_TRUE(state.content().nodeMap().contains("plan"));
}

TEST(CanvasStateCRDTTests, RemoteRemovalTakesTheNodeOutWithoutEcho) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const NoteNode a = makeCornerNode("Idea");
    const NoteNode b = makeCornerNode("IDEA");
    state.content().setNodes({a, b});
    state.rebuildNodeMapFromNodes();
    ASSERT_EQ(state.content().nodeMap().at("idea"), b);

    state.applyRemoteNodeRemoval(QUuid::createUuid());
    EXPECT_EQ(state.content().nodes().size(), 2u);
    // Removing either node removes the shared entry.
    state.applyRemoteNodeRemoval(a.id);
    EXPECT_EQ(testing::core::nodeIDs(state), std::vector<QUuid>{b.id});
    EXPECT_FALSE(state.content().nodeMap().contains("idea"));
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
    EXPECT_FALSE(state.operations().isCRDTEmitSuppressed());
}

// A remote node change inside a larger remote batch leaves the batch's
// suppression on, so the batch's later local-looking changes are not echoed.
TEST(CanvasStateCRDTTests, RemoteNodeChangesKeepAnOuterSuppression) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const NoteNode a = makeCornerNode("Idea");
    {
        const CanvasOperationQueue::CRDTEmitSuppression batch(state.operations());
        state.applyRemoteNodeUpsert(a);
        EXPECT_TRUE(state.operations().isCRDTEmitSuppressed());
        state.applyRemoteNodeRemoval(a.id);
        EXPECT_TRUE(state.operations().isCRDTEmitSuppressed());
        state.addNode(makeCornerNode("Other"));
    }
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
    EXPECT_FALSE(state.operations().isCRDTEmitSuppressed());
}

TEST(CanvasStateCRDTTests, RebuildCountsDuplicateTitles) {
    CanvasState state{vorn::testing::canvasStateServices()};
    {
        PrintedLines lines;
        state.rebuildNodeMapFromNodes();
        EXPECT_TRUE(state.content().nodeMap().empty());
        EXPECT_FALSE(lines.containsPrefix("⚠️ CanvasState.rebuildNodeMapFromNodes"));
    }
    const NoteNode last = makeCornerNode("A");
    state.content().setNodes({makeCornerNode("A"), makeCornerNode("a"), last});
    PrintedLines lines;
    state.rebuildNodeMapFromNodes();
    EXPECT_TRUE(lines.contains("⚠️ CanvasState.rebuildNodeMapFromNodes: 2 duplicate title(s)"));
    EXPECT_EQ(state.content().nodeMap().size(), 1u);
    EXPECT_EQ(state.content().nodeMap().at("a"), last);
}

} // namespace
} // namespace vorn
