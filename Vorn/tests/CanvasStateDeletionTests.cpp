// Deleting nodes with their links, and the undo step of a deletion.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "CanvasStateCoreTestSupport.h"
#include "CanvasStateServicesTestSupport.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::makeLink;
using testing::core::kinds;
using testing::core::linkIDs;
using testing::core::makeCornerNode;
using testing::core::nodeIDs;
using testing::core::subjects;
using testing::core::uuidText;

struct Canvas {
    Canvas() {
        for (NoteNode* node : {&a, &b, &c})
            state.addNode(*node);
        state.content().setLinks({out1, out2, in, annotation});
        state.operations().discardPendingCRDTOperations();
    }
    CanvasState state{vorn::testing::canvasStateServices()};
    NoteNode a = makeCornerNode("A");
    NoteNode b = makeCornerNode("B");
    NoteNode c = makeCornerNode("C");
    Link out1 = makeLink(b.id, a.id);
    Link out2 = makeLink(b.id, c.id);
    Link in = makeLink(a.id, b.id);
    Link annotation = makeLink(c.id, b.id, LinkType::annotation);
};

TEST(CanvasStateDeletionTests, DeletingANodeTakesItsLinksButNotAnnotationsPointingAtIt) {
    Canvas canvas;
    CanvasState& state = canvas.state;
    state.selection().setSelectedLinkID(canvas.in.id);
    state.selection().setSelectedNodeID(canvas.b.id);
    state.deleteNodes({canvas.b.id}, "Delete Node", true);

    EXPECT_EQ(nodeIDs(state), (std::vector<QUuid>{canvas.a.id, canvas.c.id}));
    EXPECT_EQ(linkIDs(state), std::vector<QUuid>{canvas.annotation.id});
    EXPECT_EQ(kinds(state.operations().pendingCRDTOperations()),
              (std::vector<std::string>{"nodeDelete", "linkDelete", "linkDelete", "linkDelete"}));
    EXPECT_FALSE(state.selection().selectedLinkID());
    EXPECT_FALSE(state.selection().selectedNodeID());
    EXPECT_FALSE(state.content().nodeMap().contains("b"));
    EXPECT_EQ(state.vornUndoManager().undoActionName(), QStringLiteral("Delete Node"));
}

TEST(CanvasStateDeletionTests, NothingHappensWithoutAKnownNode) {
    Canvas canvas;
    CanvasState& state = canvas.state;
    state.selection().setSelectedNodeID(canvas.a.id);
    state.deleteNodes({}, "Delete Node", true);
    state.deleteNodes({QUuid::createUuid()}, "Delete Node", true);
    EXPECT_EQ(state.content().nodes().size(), 3u);
    EXPECT_EQ(state.selection().selectedNodeID(), canvas.a.id);
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
    EXPECT_FALSE(state.vornUndoManager().canUndo());

    // An unknown identifier beside a known one: the known node goes.
    state.deleteNodes({QUuid::createUuid(), canvas.a.id}, "Delete Nodes", true);
    EXPECT_EQ(nodeIDs(state), (std::vector<QUuid>{canvas.b.id, canvas.c.id}));
    EXPECT_FALSE(state.selection().selectedNodeID());
}

TEST(CanvasStateDeletionTests, DeletingRightAfterCreationLeavesOneStep) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const NoteNode older = makeCornerNode("Older");
    state.addNodeWithUndo(older, "Create Node", false);
    const NoteNode created = makeCornerNode("New");
    state.addNodeWithUndo(created, "Create Node", false);
    state.deleteNodes({created.id, older.id}, "Delete Nodes", true);
    EXPECT_EQ(state.vornUndoManager().undoActionName(), QStringLiteral("Delete Nodes"));
    state.vornUndoManager().undo();
    EXPECT_EQ(nodeIDs(state), (std::vector<QUuid>{older.id, created.id}));
    // The step below is the older creation, not the one dropped.
    EXPECT_EQ(state.vornUndoManager().undoActionTag(), uuidText(older.id));
}

TEST(CanvasStateDeletionTests, WithoutRegisteringTheUndoStackStaysAsItWas) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const NoteNode created = makeCornerNode("New");
    state.addNodeWithUndo(created, "Create Node", false);
    state.operations().discardPendingCRDTOperations();
    state.deleteNodes({created.id}, "Delete Node", false);
    EXPECT_TRUE(state.content().nodes().empty());
    EXPECT_EQ(kinds(state.operations().pendingCRDTOperations()), std::vector<std::string>{"nodeDelete"});
    EXPECT_EQ(state.vornUndoManager().undoActionTag(), uuidText(created.id));
}

TEST(CanvasStateDeletionTests, UndoRestoresOrderAndSelectionAndRedoDeletesLinksFirst) {
    Canvas canvas;
    CanvasState& state = canvas.state;
    state.selection().setSelectedNodeID(canvas.b.id);
    state.selection().setSelectedNodeIDs({canvas.b.id, canvas.c.id});
    state.selection().setSelectedLinkID(canvas.out1.id);
    const auto nodesBefore = state.content().nodes();
    const auto linksBefore = state.content().links();
    state.deleteNodes({canvas.b.id}, "Delete Node", true);
    state.operations().discardPendingCRDTOperations();

    state.vornUndoManager().undo();
    EXPECT_EQ(state.content().nodes(), nodesBefore);
    EXPECT_EQ(state.content().links(), linksBefore);
    EXPECT_EQ(state.selection().selectedNodeID(), canvas.b.id);
    EXPECT_EQ(state.selection().selectedNodeIDs(), (QSet<QUuid>{canvas.b.id, canvas.c.id}));
    EXPECT_EQ(state.selection().selectedLinkID(), canvas.out1.id);
    EXPECT_TRUE(state.content().nodeMap().contains("b"));
    EXPECT_EQ(kinds(state.operations().pendingCRDTOperations()),
              (std::vector<std::string>{"nodeUpsert", "linkUpsert", "linkUpsert", "linkUpsert"}));

    state.operations().discardPendingCRDTOperations();
    state.vornUndoManager().redo();
    EXPECT_EQ(kinds(state.operations().pendingCRDTOperations()),
              (std::vector<std::string>{"linkDelete", "linkDelete", "linkDelete", "nodeDelete"}));
    EXPECT_EQ(subjects(state.operations().pendingCRDTOperations()).back(), uuidText(canvas.b.id));
    EXPECT_EQ(nodeIDs(state), (std::vector<QUuid>{canvas.a.id, canvas.c.id}));
}

TEST(CanvasStateDeletionTests, UndoAndRedoKeepEditsMadeAfterTheDeletion) {
    Canvas canvas;
    CanvasState& state = canvas.state;
    state.deleteNodes({canvas.b.id}, "Delete Node", false);
    // Register through a second deletion so the step is the newest.
    state.deleteNodes({canvas.c.id}, "Delete Node", true);

    // Later edits: a renamed node, a node and a link from sync.
    NoteNode renamed = canvas.a;
    renamed.title = QStringLiteral("Renamed");
    state.updateNode(renamed, false);
    const NoteNode remote = makeCornerNode("Remote");
    state.applyRemoteNodeUpsert(remote);
    const Link later = makeLink(canvas.a.id, remote.id);
    state.content().setLinks({later});

    state.vornUndoManager().undo();
    EXPECT_EQ(nodeIDs(state), (std::vector<QUuid>{canvas.a.id, canvas.c.id, remote.id}));
    EXPECT_EQ(state.content().node(canvas.a.id)->title, "Renamed");
    // The annotation link goes back to its old place, before the later link.
    EXPECT_EQ(linkIDs(state), (std::vector<QUuid>{canvas.annotation.id, later.id}));
    EXPECT_TRUE(state.content().nodeMap().contains("renamed"));
    EXPECT_TRUE(state.content().nodeMap().contains("c"));

    state.vornUndoManager().redo();
    EXPECT_EQ(nodeIDs(state), (std::vector<QUuid>{canvas.a.id, remote.id}));
    EXPECT_EQ(state.content().node(canvas.a.id)->title, "Renamed");
    EXPECT_EQ(linkIDs(state), std::vector<QUuid>{later.id});
}

} // namespace
} // namespace vorn
