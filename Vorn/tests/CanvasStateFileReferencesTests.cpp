#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "Vorn/Canvas/Marks/CanvasExcerptService.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"

#include <QTemporaryDir>

namespace vorn {
namespace {

using testing::makeNode;
using testing::placeNodes;
using testing::recordedKinds;
using Kind = CanvasCRDTOperation::Kind;

const Rect someBounds{{0, 0}, {100, 50}};

class RecordingExcerptService final : public CanvasExcerptService {
public:
    void refreshExcerpts(CanvasState& state, const std::function<bool(const Excerpt&)>& selects,
                         const std::optional<QString>& noteText) override {
        std::vector<QUuid> picked;
        for (const Excerpt& e : state.content().annotationAnchorList())
            if (selects(e))
                picked.push_back(e.id);
        refreshes.emplace_back(picked, noteText);
    }
    std::vector<std::pair<std::vector<QUuid>, std::optional<QString>>> refreshes;
};

class CanvasStateFileReferencesTests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = QUrl::fromLocalFile(dir.path() + "/Vault");
        state.vaultRoot = root;
    }
    QUrl file(const QString& relative) const {
        return QUrl::fromLocalFile(dir.path() + "/Vault/" + relative);
    }

    QTemporaryDir dir;
    QUrl root;
    CanvasState state{vorn::testing::canvasStateServices()};
};

TEST_F(CanvasStateFileReferencesTests, NodeFileURLResolvesAgainstTheVaultRoot) {
    EXPECT_FALSE(state.nodeFileURL(makeNode("A", someBounds)));
    EXPECT_FALSE(state.nodeFileURL(makeNode("A", someBounds, QString())));
    EXPECT_EQ(state.nodeFileURL(makeNode("A", someBounds, "notes/a.md")), file("notes/a.md"));
    EXPECT_EQ(state.nodeFileURL(makeNode("A", someBounds, "/elsewhere/a.md")),
              QUrl::fromLocalFile("/elsewhere/a.md"));
    // No canvas storage root: "Canvases/" is a folder of the Vault here.
    EXPECT_EQ(state.nodeFileURL(makeNode("A", someBounds, "Canvases/x.md")), file("Canvases/x.md"));
    state.vaultRoot.reset();
    EXPECT_FALSE(state.nodeFileURL(makeNode("A", someBounds, "notes/a.md")));
}

TEST_F(CanvasStateFileReferencesTests, RenameRewritesEveryMatchingNode) {
    testing::PrintedLines log;
    NoteNode a = makeNode("Old", someBounds, "notes/old.md");
    NoteNode b = makeNode("Other title", someBounds, "notes/old.md");
    NoteNode caseDiffers = makeNode("Case", someBounds, "notes/Old.md");
    NoteNode absolute = makeNode("Abs", someBounds, file("notes/old.md").toLocalFile());
    NoteNode unrelated = makeNode("Else", someBounds);
    a.modifiedAt = b.modifiedAt = Date{0};
    placeNodes(state, {a, b, caseDiffers, absolute, unrelated});

    const int count = state.updateNodeReferences(file("notes/old.md"), file("notes/sub/new.md"));
    EXPECT_EQ(count, 3);
    const auto& nodes = state.content().nodes();
    for (std::size_t i : {0u, 1u, 3u}) {
        EXPECT_EQ(nodes[i].ref, "notes/sub/new.md") << i;
        EXPECT_EQ(nodes[i].title, "new") << i;
    }
    EXPECT_GT(nodes[0].modifiedAt, Date{0});
    EXPECT_EQ(nodes[2].ref, "notes/Old.md"); // case-sensitive comparison
    EXPECT_EQ(recordedKinds(state), (std::vector{Kind::nodeUpsert, Kind::nodeUpsert, Kind::nodeUpsert}));
    EXPECT_FALSE(state.content().nodeMap().contains("old"));
    EXPECT_FALSE(state.content().nodeMap().contains("other title"));
    EXPECT_TRUE(state.content().nodeMap().contains("new"));
    EXPECT_TRUE(log.contains("🔍 CanvasState.updateNodeReferences called"));
    EXPECT_TRUE(log.contains("   nodes count: 5"));
    EXPECT_TRUE(log.contains("✅ CanvasState: Updated node 'Old' ref: notes/old.md → notes/sub/new.md"));
    EXPECT_TRUE(log.contains("✅ CanvasState: Updated 3 node references and titles for file rename"));
}

TEST_F(CanvasStateFileReferencesTests, RenameWithoutMatchOrRootChangesNothing) {
    testing::PrintedLines log;
    placeNodes(state, {makeNode("A", someBounds, "notes/a.md")});
    EXPECT_EQ(state.updateNodeReferences(file("notes/b.md"), file("notes/c.md")), 0);
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
    EXPECT_FALSE(log.containsPrefix("✅ CanvasState: Updated"));

    state.vaultRoot.reset();
    EXPECT_EQ(state.updateNodeReferences(file("notes/a.md"), file("notes/c.md")), 0);
    EXPECT_TRUE(log.contains("⚠️ CanvasState: Cannot update node references - no vault root available"));
    EXPECT_EQ(state.content().nodes()[0].ref, "notes/a.md");
}

TEST_F(CanvasStateFileReferencesTests, ExtensionOnlyRenameKeepsTheTitleKey) {
    placeNodes(state, {makeNode("idea", someBounds, "idea.md")});
    EXPECT_EQ(state.updateNodeReferences(file("idea.md"), file("idea.markdown")), 1);
    EXPECT_EQ(state.content().nodes()[0].title, "idea");
    EXPECT_EQ(state.content().nodes()[0].ref, "idea.markdown");
    ASSERT_TRUE(state.content().nodeMap().contains("idea"));
    EXPECT_EQ(state.content().nodeMap().at("idea").ref, "idea.markdown");
}

TEST_F(CanvasStateFileReferencesTests, PrivateVarAliasMatches) {
    state.vaultRoot = QUrl::fromLocalFile("/private/var/vault");
    placeNodes(state, {makeNode("a", someBounds, "a.md")});
    EXPECT_EQ(state.updateNodeReferences(QUrl::fromLocalFile("/var/vault/a.md"),
                                         QUrl::fromLocalFile("/var/vault/b.md")),
              1);
    EXPECT_EQ(state.content().nodes()[0].ref, "b.md");
}

TEST_F(CanvasStateFileReferencesTests, MoveOutOfTheVaultMarksTheNodeBrokenInsteadOfABareName) {
    placeNodes(state, {makeNode("a", someBounds, "a.md")});
    EXPECT_EQ(state.updateNodeReferences(file("a.md"), QUrl::fromLocalFile("/outside/a.md")), 0);
    EXPECT_EQ(state.content().nodes()[0].ref, "a.md");
    EXPECT_TRUE(state.content().nodes()[0].isBrokenRef);
    EXPECT_EQ(recordedKinds(state), std::vector{Kind::nodeUpsert});
}

TEST_F(CanvasStateFileReferencesTests, DeletedFileMarksItsNodesBroken) {
    NoteNode a = makeNode("a", someBounds, "notes/a.md");
    NoteNode twice = makeNode("again", someBounds, "notes/a.md");
    twice.isBrokenRef = true;
    NoteNode other = makeNode("b", someBounds, "notes/b.md");
    a.modifiedAt = twice.modifiedAt = Date{0};
    placeNodes(state, {a, twice, other});
    state.markNodesReferencingDeletedFile(file("notes/a.md"));
    EXPECT_TRUE(state.content().nodes()[0].isBrokenRef);
    EXPECT_TRUE(state.content().nodes()[1].isBrokenRef);
    EXPECT_FALSE(state.content().nodes()[2].isBrokenRef);
    EXPECT_EQ(state.content().nodes()[0].ref, "notes/a.md");
    EXPECT_GT(state.content().nodes()[1].modifiedAt, Date{0});
    EXPECT_TRUE(state.content().nodeMap().at("a").isBrokenRef);
    EXPECT_EQ(recordedKinds(state), (std::vector{Kind::nodeUpsert, Kind::nodeUpsert}));

    CanvasState rootless{vorn::testing::canvasStateServices()};
    placeNodes(rootless, {a});
    rootless.markNodesReferencingDeletedFile(file("notes/a.md"));
    EXPECT_FALSE(rootless.content().nodes()[0].isBrokenRef);
}

TEST_F(CanvasStateFileReferencesTests, DeletedNoteRefreshesItsExcerptsFromAnEmptyText) {
    WorkspaceIndex index(QUrl::fromLocalFile(dir.path() + "/store"));
    VaultManager vault(index);
    state.excerptVault = &vault;
    RecordingExcerptService excerpts;
    state.setExcerptService(&excerpts);

    const QUuid deletedNote = QUuid::createUuid();
    const QUuid keptNote = QUuid::createUuid();
    index.recordDocument(deletedNote, DocumentKind::note, "notes/gone.md", "hash1");
    index.recordDocument(keptNote, DocumentKind::note, "notes/kept.md", "hash2");
    Excerpt fromDeleted;
    fromDeleted.id = QUuid::createUuid();
    fromDeleted.noteID = deletedNote;
    Excerpt fromKept = fromDeleted;
    fromKept.id = QUuid::createUuid();
    fromKept.noteID = keptNote;
    Excerpt unknownNote = fromDeleted;
    unknownNote.id = QUuid::createUuid();
    unknownNote.noteID = QUuid::createUuid();
    state.content().setAnnotationAnchors({fromDeleted, fromKept, unknownNote});

    // No node points to the note; its excerpts are refreshed all the same.
    state.markNodesReferencingDeletedFile(file("notes/gone.md"));
    ASSERT_EQ(excerpts.refreshes.size(), 1u);
    EXPECT_EQ(excerpts.refreshes[0].first, std::vector{fromDeleted.id});
    EXPECT_EQ(excerpts.refreshes[0].second, QString());
    state.setExcerptService(nullptr);
}

} // namespace
} // namespace vorn
