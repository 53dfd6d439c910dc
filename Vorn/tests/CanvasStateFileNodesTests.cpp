#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "VaultManagerFixture.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Vault/Services/CanvasDocuments/FileNodeRequest.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"

#include <QtCore/qtestsupport_core.h>

namespace vorn {
namespace {

using testing::makeNode;
using testing::placeNodes;
using testing::recordedKinds;
using Kind = CanvasCRDTOperation::Kind;

using testing::FakeNodeFactory;
using testing::Gate;

TEST(CanvasStateFileNodesTests, AddFileNodeAddsTheNodeWithItsUndoStep) {
    testing::PrintedLines log;
    CanvasState state{vorn::testing::canvasStateServices()};
    FakeNodeFactory factory;
    state.fileNodeFactory = &factory;
    const auto node = QCoro::waitFor(state.addFileNode({FileType::note, "notes/a.md", Point{10, 20}}));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->ref, "notes/a.md");
    ASSERT_EQ(state.content().nodes().size(), 1u);
    EXPECT_EQ(state.content().nodes()[0].id, node->id);
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Add File Node");
    EXPECT_EQ(recordedKinds(state), std::vector{Kind::nodeUpsert});
    EXPECT_TRUE(log.contains("✅ CanvasState: Node ref is 'notes/a.md', relativePath is 'notes/a.md'"));
    EXPECT_TRUE(log.contains("✅ CanvasState: Created node 'a' from dropped file with ref: 'notes/a.md'"));
}

TEST(CanvasStateFileNodesTests, AddFileNodeDropsTheNodeWhenTheCanvasChanged) {
    CanvasState state{vorn::testing::canvasStateServices()};
    state.setCurrentCanvasPath(QUrl::fromLocalFile("/v/A.json"));
    FakeNodeFactory factory;
    Gate gate;
    factory.gate = &gate;
    state.fileNodeFactory = &factory;
    auto task = state.addFileNode({FileType::note, "a.md", Point{0, 0}});
    state.setCurrentCanvasPath(QUrl::fromLocalFile("/v/B.json"));
    emit gate.opened();
    EXPECT_FALSE(QCoro::waitFor(std::move(task)));
    EXPECT_TRUE(state.content().nodes().empty());
    EXPECT_FALSE(state.vornUndoManager().canUndo());
}

TEST(CanvasStateFileNodesTests, AddFileNodeRefusedAsDuplicateIsNotReported) {
    CanvasState state{vorn::testing::canvasStateServices()};
    placeNodes(state, {makeNode("a", Rect{{0, 0}, {10, 10}}, "a.md")});
    FakeNodeFactory factory;
    state.fileNodeFactory = &factory;
    const auto node = QCoro::waitFor(state.addFileNode({FileType::note, "a.md", Point{0, 0}}));
    EXPECT_FALSE(node);
    EXPECT_EQ(state.content().nodes().size(), 1u);
    EXPECT_FALSE(state.vornUndoManager().canUndo());
}

class CanvasStateRenameNodeFileTests : public testing::VaultManagerFixture {
protected:
    void SetUp() override {
        openOrFail();
        state.vaultRoot = root();
        state.excerptVault = manager.get();
    }
    // A node for a file of the Vault with this content.
    NoteNode placeFile(const QString& relative, const QByteArray& content = "# Note\n") {
        testing::writeFile(vaultFile(relative), content);
        NoteNode node = makeNode(QFileInfo(relative).completeBaseName(), Rect{{0, 0}, {10, 10}}, relative);
        placeNodes(state, {node});
        return node;
    }
    void rename(const QUuid& id, const QString& name) { QCoro::waitFor(state.renameNodeFile(id, name)); }

    testing::RecordingPublishCoordinator coordinator;
    CanvasState state{vorn::testing::canvasStateServices(coordinator)};
};

TEST_F(CanvasStateRenameNodeFileTests, NamesAreSanitisedAndKeepTheExtension) {
    struct Row {
        QString file;
        QString name;
        QString expectedFile;
        bool published;
    };
    const std::vector<Row> rows{
        {"notes/a.md", "a/b: c", "notes/a-b- c.md", true},
        {"notes/a.md", "   ", "notes/untitled.md", true},
        {"notes/a.md", "x.md", "notes/x.md.md", true},
        {"b.markdown", "renamed", "renamed.markdown", false},
        {"plain", "bare", "bare", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        coordinator.published.clear();
        const NoteNode node = placeFile(row.file, "body of " + row.file.toUtf8());
        rename(node.id, row.name);
        ASSERT_TRUE(QFileInfo::exists(vaultFile(row.expectedFile)));
        EXPECT_FALSE(QFileInfo::exists(vaultFile(row.file)));
        ASSERT_EQ(state.content().nodes().size(), 1u);
        const NoteNode& renamed = state.content().nodes()[0];
        EXPECT_EQ(renamed.ref, row.expectedFile);
        EXPECT_EQ(renamed.title, NoteNode::sanitizeTitle(row.name));
        EXPECT_TRUE(state.content().nodeMap().contains(renamed.title.toLower()));
        EXPECT_EQ(state.operations().pendingCRDTOperations().back().kind(), Kind::nodeUpsert);
        if (row.published) {
            ASSERT_EQ(coordinator.published.size(), 1u);
            EXPECT_EQ(coordinator.published[0].first, "body of " + row.file);
            EXPECT_EQ(coordinator.published[0].second, QUrl::fromLocalFile(vaultFile(row.expectedFile)));
        } else {
            EXPECT_TRUE(coordinator.published.empty());
        }
        QFile::remove(vaultFile(row.expectedFile));
    }
}

TEST_F(CanvasStateRenameNodeFileTests, NothingHappensWithoutANodeRootOrChange) {
    testing::PrintedLines log;
    rename(QUuid::createUuid(), "x");
    EXPECT_TRUE(log.contains("⚠️ CanvasState: Cannot rename file - node has no valid reference"));

    const NoteNode node = placeFile("same.md");
    rename(node.id, "same");
    EXPECT_FALSE(log.containsPrefix("📝 CanvasState: Renaming file"));
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
    EXPECT_TRUE(coordinator.published.empty());

    state.vaultRoot.reset();
    rename(node.id, "other");
    EXPECT_TRUE(log.contains("⚠️ CanvasState: Cannot rename file - no vault root available"));
    EXPECT_TRUE(QFileInfo::exists(vaultFile("same.md")));
}

TEST_F(CanvasStateRenameNodeFileTests, AFailedRenameLeavesTheNode) {
    testing::PrintedLines log;
    const NoteNode node = placeFile("a.md");
    testing::writeFile(vaultFile("taken.md"), "other");
    rename(node.id, "taken");
    EXPECT_TRUE(log.containsPrefix("📝 CanvasState: Renaming file from 'a.md' to 'taken.md'"));
    EXPECT_TRUE(log.containsPrefix("❌ CanvasState: Failed to rename file: "));
    EXPECT_EQ(state.content().nodes()[0], node);
    EXPECT_TRUE(coordinator.published.empty());
}

TEST(CanvasStateDropWarningTests, EachWarningShowsAWarningToastThatReplacesTheLast) {
    CanvasState state{vorn::testing::canvasStateServices()};
    testing::ShownToasts shown(state);
    state.requests().setDropWarning(QStringLiteral("Already on canvas"));
    state.requests().setDropWarning(QStringLiteral("Already on canvas"));
    state.requests().setDropWarning(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.toasts.size() == 2; }, 5000));
    for (const ToastData& toast : shown.toasts) {
        EXPECT_EQ(toast.message, "Already on canvas");
        EXPECT_EQ(toast.style, ToastStyle::warning);
        EXPECT_DOUBLE_EQ(toast.duration, 2.5);
        EXPECT_FALSE(toast.actionLabel);
    }
    EXPECT_NE(shown.toasts[0].id, shown.toasts[1].id);
    ASSERT_TRUE(shown.manager.currentToast());
    EXPECT_EQ(shown.manager.currentToast()->id, shown.toasts[1].id);
    // The first toast's dismissal is cancelled: dismissing it now changes nothing.
    shown.manager.dismiss(shown.toasts[0].id);
    EXPECT_TRUE(shown.manager.currentToast());
    shown.manager.dismiss(shown.toasts[1].id);
    EXPECT_FALSE(shown.manager.currentToast());
}

} // namespace
} // namespace vorn
