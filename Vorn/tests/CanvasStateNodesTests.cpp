// The node store: adding, replacing, removing and updating nodes, and the
// undo steps of node edits.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasNoteWrites.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "CanvasStateCoreTestSupport.h"
#include "CanvasStateServicesTestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <random>

namespace vorn {
namespace {

using testing::core::kinds;
using testing::core::makeCornerNode;
using testing::core::PrintedLines;
using testing::core::RecordedCanvasState;
using testing::core::uuidText;

TEST(CanvasStateNodesTests, AddingAKnownNodeReplacesItInPlace) {
    RecordedCanvasState recorded;
    CanvasState& state = recorded.state;
    const NoteNode a = makeCornerNode("A");
    NoteNode b = makeCornerNode("B");
    state.addNode(a);
    state.addNode(b);
    b.title = QStringLiteral("B2");
    b.subcanvasRef = QStringLiteral("Canvases/sub.json"); // normalised into a portal
    EXPECT_TRUE(state.addNode(b));
    ASSERT_EQ(state.content().nodes().size(), 2u);
    EXPECT_EQ(state.content().nodes()[1].title, "B2");
    EXPECT_EQ(state.content().nodes()[1].kind, CanvasNodeKind::portal);
    EXPECT_FALSE(state.content().nodeMap().contains("b"));
    EXPECT_TRUE(state.content().nodeMap().contains("b2"));
    const auto* upsert =
        state.operations().pendingCRDTOperations().back().as<CanvasCRDTOperation::NodeUpsert>();
    ASSERT_NE(upsert, nullptr);
    EXPECT_EQ(upsert->node, state.content().nodes()[1]);
    EXPECT_EQ(recorded.relations.relinkCount, 3);
    EXPECT_EQ(recorded.excerpts.reattachCount, 3);
}

TEST(CanvasStateNodesTests, DuplicateRefIsRefusedCaseSensitively) {
    struct Row {
        std::optional<QString> ref;
        bool stored;
    };
    const Row rows[] = {
        {QStringLiteral("Notes/Idea.md"), false},
        {QStringLiteral("notes/idea.md"), true},
        {QString(), true},
        {std::nullopt, true},
    };
    for (const Row& row : rows) {
        CanvasState state{vorn::testing::canvasStateServices()};
        const NoteNode existing = makeCornerNode("Existing", QStringLiteral("Notes/Idea.md"));
        state.addNode(existing);
        const NoteNode candidate = makeCornerNode("Candidate", row.ref);
        const auto operationsBefore = state.operations().pendingCRDTOperations().size();
        PrintedLines lines;
        EXPECT_EQ(state.addNode(candidate), row.stored);
        EXPECT_EQ(state.content().nodes().size(), row.stored ? 2u : 1u);
        EXPECT_EQ(state.operations().pendingCRDTOperations().size(), operationsBefore + (row.stored ? 1 : 0));
        const std::string line =
            "⚠️ CanvasState.addNode: Duplicate ref 'Notes/Idea.md' detected for node " +
            uuidText(candidate.id).toStdString() + ". Existing node: " + uuidText(existing.id).toStdString() +
            ". Rejecting add.";
        EXPECT_EQ(lines.contains(line), !row.stored);
    }
    // The same node with the same ref is a replacement.
    CanvasState state{vorn::testing::canvasStateServices()};
    const NoteNode node = makeCornerNode("N", QStringLiteral("N.md"));
    state.addNode(node);
    EXPECT_TRUE(state.addNode(node));
}

TEST(CanvasStateNodesTests, RefusedDuplicateGetsNoUndoStep) {
    CanvasState state{vorn::testing::canvasStateServices()};
    state.addNode(makeCornerNode("Existing", QStringLiteral("Idea.md")));
    EXPECT_FALSE(
        state.addNodeWithUndo(makeCornerNode("Copy", QStringLiteral("Idea.md")), "Create Node", true));
    EXPECT_FALSE(state.vornUndoManager().canUndo());
}

TEST(CanvasStateNodesTests, TitleMapKeepsTheLastStoredOfEqualKeys) {
    CanvasState state{vorn::testing::canvasStateServices()};
    NoteNode idea = makeCornerNode("Idea");
    const NoteNode upper = makeCornerNode("IDEA");
    state.addNode(idea);
    state.addNode(upper);
    EXPECT_EQ(state.content().nodeMap().at("idea"), upper);
    idea.title = QStringLiteral("Other");
    state.addNode(idea); // removes the key "idea" of its old title
    EXPECT_FALSE(state.content().nodeMap().contains("idea"));
    EXPECT_TRUE(state.content().nodeMap().contains("other"));
}

TEST(CanvasStateNodesTests, ExcerptFollowUpRunsOnlyForChangedNoteContent) {
    RecordedCanvasState recorded;
    CanvasState& state = recorded.state;
    NoteNode node = makeCornerNode("N", QStringLiteral("N.md"));
    node.noteId = QUuid::createUuid();
    node.markdownContent = QStringLiteral("text");
    state.addNode(node);
    ASSERT_EQ(recorded.excerpts.refreshes.size(), 1u);
    EXPECT_EQ(recorded.excerpts.refreshes[0].noteText, QStringLiteral("text"));
    Excerpt own;
    own.noteID = node.noteId;
    Excerpt other;
    other.noteID = QUuid::createUuid();
    Excerpt linked;
    linked.linkedNodeID = node.id;
    EXPECT_TRUE(recorded.excerpts.refreshes[0].selects(own));
    EXPECT_FALSE(recorded.excerpts.refreshes[0].selects(other));
    EXPECT_TRUE(recorded.excerpts.refreshes[0].selects(linked));

    state.addNode(state.content().nodes()[0]); // unchanged content
    EXPECT_EQ(recorded.excerpts.refreshes.size(), 1u);
    node.isBrokenRef = true;
    state.addNode(node);
    ASSERT_EQ(recorded.excerpts.refreshes.size(), 2u);
    EXPECT_EQ(recorded.excerpts.refreshes[1].noteText, QString());
    node.isAwaitingSync = true; // awaiting sync: no follow-up
    state.addNode(node);
    EXPECT_EQ(recorded.excerpts.refreshes.size(), 2u);
}

// An open Vault with one note, the canvas state pointed at it.
struct NoteVault {
    NoteVault() {
        vault.write("Notes/Idea.md", "# Idea\ncaptured");
        vault.temp.write("outside.md", "outside");
        vault.write("Canvases/inkey.md", "key folder");
        vault.write("data.json", "{}");
        recorded.state.vaultRoot = vault.root;
        recorded.state.noteFileVault = vault.manager.get();
    }
    bool exists(const char* path) const { return vault.temp.exists(QString::fromLatin1(path)); }
    testing::OpenVault vault;
    RecordedCanvasState recorded;
};

TEST(CanvasStateNodesTests, UndoingCreationRemovesFileAndAnnouncesTheDeletion) {
    NoteVault vault;
    CanvasState& state = vault.recorded.state;
    NoteNode node = makeCornerNode("Idea", QStringLiteral("Notes/Idea.md"));
    node.markdownContent = QStringLiteral("not what the file says");
    ASSERT_TRUE(state.addNodeWithUndo(node, "Create Node", true));
    EXPECT_EQ(state.vornUndoManager().undoActionTag(), uuidText(node.id));
    state.selection().setSelectedNodeID(node.id);

    state.operations().discardPendingCRDTOperations();
    state.vornUndoManager().undo();
    EXPECT_FALSE(vault.exists("Vault/Notes/Idea.md"));
    EXPECT_TRUE(state.content().nodes().empty());
    EXPECT_FALSE(state.selection().selectedNodeID());
    // Without the deletion the node would come back from sync.
    EXPECT_EQ(kinds(state.operations().pendingCRDTOperations()), std::vector<std::string>{"nodeDelete"});

    state.vornUndoManager().redo();
    EXPECT_EQ(vault.vault.read("Notes/Idea.md"), "# Idea\ncaptured");
    EXPECT_EQ(testing::core::nodeIDs(state), std::vector<QUuid>{node.id});
    EXPECT_EQ(kinds(state.operations().pendingCRDTOperations()),
              (std::vector<std::string>{"nodeDelete", "nodeUpsert"}));
}

TEST(CanvasStateNodesTests, UndoingCreationTouchesOnlyNoteFilesInsideTheVault) {
    const char* refs[] = {"../outside.md", "Canvases/inkey.md", "data.json"};
    const char* files[] = {"outside.md", "Vault/Canvases/inkey.md", "Vault/data.json"};
    for (int i = 0; i < 3; ++i) {
        NoteVault vault;
        CanvasState& state = vault.recorded.state;
        const NoteNode node = makeCornerNode("N", QString::fromLatin1(refs[i]));
        ASSERT_TRUE(state.addNodeWithUndo(node, "Create Node", true));
        state.vornUndoManager().undo();
        EXPECT_TRUE(vault.exists(files[i])) << refs[i];
        EXPECT_TRUE(state.content().nodes().empty());
        state.vornUndoManager().redo();
        EXPECT_EQ(state.content().nodes().size(), 1u);
    }
}

TEST(CanvasStateNodesTests, RedoStopsWhenTheFileCannotBeWrittenBack) {
    NoteVault vault;
    CanvasState& state = vault.recorded.state;
    const NoteNode node = makeCornerNode("Idea", QStringLiteral("Notes/Idea.md"));
    ASSERT_TRUE(state.addNodeWithUndo(node, "Create Node", true));
    state.vornUndoManager().undo();
    // A folder where the file was makes the write fail.
    ASSERT_TRUE(QDir().mkpath(vault.vault.path("Notes/Idea.md")));
    state.vornUndoManager().redo();
    EXPECT_TRUE(state.content().nodes().empty());
}

TEST(CanvasStateNodesTests, WithoutCaptureUndoOnlyRemovesTheNode) {
    NoteVault vault;
    CanvasState& state = vault.recorded.state;
    ASSERT_TRUE(state.addNodeWithUndo(makeCornerNode("Idea", QStringLiteral("Notes/Idea.md")),
                                      "Add File Node", false));
    state.vornUndoManager().undo();
    EXPECT_TRUE(vault.exists("Vault/Notes/Idea.md"));
    EXPECT_TRUE(state.content().nodes().empty());
}

TEST(CanvasStateNodesTests, RemoveNodeLeavesNoOperationAndClearsSelection) {
    RecordedCanvasState recorded;
    CanvasState& state = recorded.state;
    const NoteNode a = makeCornerNode("A");
    const NoteNode b = makeCornerNode("B");
    state.addNode(a);
    state.addNode(b);
    state.selection().setSelectedNodeID(a.id);
    state.selection().setSelectedNodeIDs({a.id, b.id});
    const auto operations = state.operations().pendingCRDTOperations().size();
    state.removeNode(a.id);
    EXPECT_EQ(testing::core::nodeIDs(state), std::vector<QUuid>{b.id});
    EXPECT_FALSE(state.content().nodeMap().contains("a"));
    EXPECT_FALSE(state.selection().selectedNodeID());
    EXPECT_EQ(state.selection().selectedNodeIDs(), QSet<QUuid>{b.id});
    EXPECT_EQ(state.operations().pendingCRDTOperations().size(), operations);
    EXPECT_FALSE(state.vornUndoManager().canUndo());
}

TEST(CanvasStateNodesTests, UpdateNodeStampsAnnouncesAndWritesOnRequest) {
    RecordedCanvasState recorded;
    CanvasState& state = recorded.state;
    NoteNode node = makeCornerNode("N", QStringLiteral("N.md"));
    node.modifiedAt = Date::fromUnixSeconds(0);
    state.addNode(node);
    const int relinks = recorded.relations.relinkCount;
    const auto refreshes = recorded.excerpts.refreshes.size();
    {
        PrintedLines lines;
        state.updateNode(node, false); // unchanged content
        EXPECT_GT(state.content().nodes()[0].modifiedAt.secondsSinceReferenceDate,
                  node.modifiedAt.secondsSinceReferenceDate);
        EXPECT_EQ(kinds(state.operations().pendingCRDTOperations()).back(), "nodeUpsert");
        EXPECT_EQ(recorded.relations.relinkCount, relinks);
        EXPECT_EQ(recorded.excerpts.refreshes.size(), refreshes);
        EXPECT_FALSE(lines.containsPrefix("💾"));
        EXPECT_FALSE(lines.containsPrefix("⚠️ CanvasState.updateNode"));
        EXPECT_TRUE(lines.contains("🔄 CanvasState.updateNode: Called for node " +
                                   uuidText(node.id).toStdString() + " - title: 'N'"));
    }
    {
        // Without a canvas path nothing is written.
        PrintedLines lines;
        node.markdownContent = QStringLiteral("changed");
        state.updateNode(node, true);
        EXPECT_EQ(recorded.relations.relinkCount, relinks + 1);
        EXPECT_EQ(recorded.excerpts.refreshes.size(), refreshes + 1);
        EXPECT_TRUE(lines.contains(
            "⚠️ CanvasState.updateNode: Node has no ref or no canvas path - NOT saving to disk"));
        EXPECT_TRUE(lines.contains("   ref: N.md, canvasPath: nil"));
        EXPECT_TRUE(state.noteWrites().noteWriteTasks.empty());
        EXPECT_EQ(state.noteWrites().noteWriteRevision, 0u);
    }
    {
        // With one, the note's write is queued under the node's key.
        PrintedLines lines;
        state.setCurrentCanvasPath(QUrl::fromLocalFile("/v/Canvases/c.json"));
        state.updateNode(node, true);
        EXPECT_TRUE(lines.contains("💾 CanvasState.updateNode: Node has ref 'N.md', triggering save to disk"));
        EXPECT_EQ(state.noteWrites().noteWriteRevision, 1u);
        EXPECT_TRUE(state.noteWrites().noteWriteTasks.contains(node.id));
    }
    {
        PrintedLines lines;
        const auto operations = state.operations().pendingCRDTOperations().size();
        const NoteNode missing = makeCornerNode("Missing");
        state.updateNode(missing, true);
        EXPECT_TRUE(lines.contains("⚠️ CanvasState.updateNode: Node " +
                                   uuidText(missing.id).toStdString() + " not found in nodes array"));
        EXPECT_EQ(state.operations().pendingCRDTOperations().size(), operations);
    }
}

TEST(CanvasStateNodesTests, NodeChangeUndoComparesOnlyNodesStillPresent) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const NoteNode a = makeCornerNode("A");
    const NoteNode gone = makeCornerNode("Gone");
    state.addNode(a);
    state.addNode(gone);
    std::map<QUuid, NoteNode> previous{{a.id, a}, {gone.id, gone}};
    EXPECT_FALSE(state.registerNodeChangeUndo(previous, "Move Node", std::nullopt, true));

    state.removeNode(gone.id);
    EXPECT_FALSE(state.registerNodeChangeUndo(previous, "Move Node", std::nullopt, true));
    EXPECT_FALSE(state.vornUndoManager().canUndo());

    NoteNode moved = a;
    state.addNode(moved.updateBounds(Point{10, 0}));
    const auto unpushed = state.registerNodeChangeUndo(previous, "Move Node", std::nullopt, false);
    ASSERT_TRUE(unpushed);
    EXPECT_FALSE(state.vornUndoManager().canUndo());

    state.selection().setSelectionLassoPath({Point{1, 1}, Point{2, 2}});
    const std::vector<Point> lassoBefore{Point{0, 0}, Point{5, 5}};
    ASSERT_TRUE(state.registerNodeChangeUndo(previous, "Move Node", lassoBefore, true));
    state.vornUndoManager().undo();
    // Undo adds the removed node back and restores the outline.
    EXPECT_EQ(state.content().nodes().size(), 2u);
    EXPECT_EQ(state.content().node(a.id)->bounds, a.bounds);
    EXPECT_EQ(state.selection().modifierGestureState().selectedLassoPathWorld, lassoBefore);
    state.vornUndoManager().redo();
    EXPECT_EQ(state.content().node(a.id)->bounds.origin.x, a.bounds.origin.x + 10);
    EXPECT_EQ(state.selection().modifierGestureState().selectedLassoPathWorld,
              (std::vector<Point>{Point{1, 1}, Point{2, 2}}));
}

TEST(CanvasStateNodesTests, SingleNodeEditsRegisterTheirSteps) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const NoteNode node = makeCornerNode("N");
    state.addNode(node);
    state.toggleResizeLock(node.id, true);
    state.toggleResizeLock(node.id, true);
    EXPECT_FALSE(state.content().node(node.id)->isResizeLocked);
    EXPECT_EQ(state.vornUndoManager().undoActionName(), QStringLiteral("Toggle Resize Lock"));
    state.vornUndoManager().undo();
    EXPECT_TRUE(state.content().node(node.id)->isResizeLocked);
    EXPECT_EQ(state.vornUndoManager().undoActionName(), QStringLiteral("Toggle Resize Lock"));

    CanvasState other{vorn::testing::canvasStateServices()};
    other.addNode(node);
    other.changeNodeAppearance(node.appearance(), node.id, true); // same appearance
    other.toggleResizeLock(QUuid::createUuid(), true);            // unknown node
    EXPECT_FALSE(other.vornUndoManager().canUndo());
}

TEST(CanvasStateNodesTests, AttachingASubcanvasMakesAPortalAndUndoBringsTheNoteBack) {
    CanvasState state{vorn::testing::canvasStateServices()};
    NoteNode note = makeCornerNode("N", QStringLiteral("N.md"));
    note.markdownContent = QStringLiteral("body");
    state.addNode(note);
    state.attachSubcanvas(QStringLiteral("Canvases/sub.json"), note.id, true);
    const NoteNode portal = *state.content().node(note.id);
    EXPECT_EQ(portal.kind, CanvasNodeKind::portal);
    EXPECT_TRUE(portal.markdownContent.isEmpty());
    EXPECT_FALSE(portal.ref);
    EXPECT_EQ(kinds(state.operations().pendingCRDTOperations()).back(), "nodeUpsert");
    state.vornUndoManager().undo();
    EXPECT_EQ(state.content().node(note.id)->kind, CanvasNodeKind::note);
    EXPECT_EQ(state.content().node(note.id)->ref, QStringLiteral("N.md"));
}

TEST(CanvasStateNodesTests, StepClosuresDoNothingOnceTheStateIsGone) {
    auto state = std::make_unique<CanvasState>(vorn::testing::canvasStateServices());
    const NoteNode node = makeCornerNode("N");
    state->addNode(node);
    std::map<QUuid, NoteNode> previous{{node.id, node}};
    NoteNode moved = node;
    state->addNode(moved.updateBounds(Point{5, 5}));
    const auto step = state->registerNodeChangeUndo(previous, "Move Node", std::nullopt, false);
    ASSERT_TRUE(step);
    state.reset();
    step->undoClosure();
    step->redoClosure();
    SUCCEED();
}

// Random adds, replacements and removals against a plain model: the list
// order and the title map always agree with it.
TEST(CanvasStateNodesTests, StoreFollowsASimpleModel) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    CanvasState state{vorn::testing::canvasStateServices()};
    std::vector<NoteNode> model;
    const QStringList titles{"a", "B", "c", "A", "b"};
    for (int step = 0; step < 300; ++step) {
        const int action = std::uniform_int_distribution<int>(0, 2)(rng);
        if (action == 0 || model.empty()) {
            NoteNode node = makeCornerNode(titles[std::uniform_int_distribution<int>(0, 4)(rng)]);
            state.addNode(node);
            node.normalizePortalInvariants();
            model.push_back(node);
        } else if (action == 1) {
            auto& target = model[std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng)];
            target.title = titles[std::uniform_int_distribution<int>(0, 4)(rng)];
            state.addNode(target);
        } else {
            const auto index = std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng);
            state.removeNode(model[index].id);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
        }
        ASSERT_EQ(state.content().nodes(), model) << "seed " << seed << " step " << step;
        for (const auto& [key, mapped] : state.content().nodeMap()) {
            ASSERT_EQ(key, mapped.title.toLower()) << "seed " << seed;
            ASSERT_TRUE(state.content().node(mapped.id)) << "seed " << seed;
        }
    }
}

} // namespace
} // namespace vorn
