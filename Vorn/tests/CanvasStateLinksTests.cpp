#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"

namespace vorn {
namespace {

using testing::makeLink;
using testing::makeNode;
using testing::placeNodes;

class CanvasStateLinksTests : public ::testing::Test {
protected:
    void SetUp() override {
        const NoteNode n1 = makeNode("One", Rect{{0, 0}, {10, 10}});
        const NoteNode n2 = makeNode("Two", Rect{{100, 0}, {10, 10}});
        const NoteNode n3 = makeNode("Three", Rect{{200, 0}, {10, 10}});
        placeNodes(state, {n1, n2, n3});
        a = makeLink(n1.id, n2.id, LinkType::interfile, QStringLiteral("alpha"));
        b = makeLink(n2.id, n3.id, LinkType::interfile, QStringLiteral("beta"));
        state.content().setLinks({a, b});
    }
    void expectNoEdit() const {
        EXPECT_FALSE(state.editSession().linkLabelEditLinkID());
        EXPECT_FALSE(state.editSession().linkLabelEditScreenAnchor());
        EXPECT_FALSE(state.editSession().linkLabelEditOriginalLabel());
        EXPECT_FALSE(state.editSession().linkLabelEditorHasFocus());
    }
    std::optional<QString> labelOf(const QUuid& id) const {
        for (const Link& l : state.content().links())
            if (l.id == id)
                return l.label;
        return std::nullopt;
    }

    CanvasState state{vorn::testing::canvasStateServices()};
    Link a;
    Link b;
};

TEST_F(CanvasStateLinksTests, BeginEditSelectsTheLinkAndRecordsItsLabel) {
    state.beginLinkLabelEdit(a.id, Point{5, 6});
    EXPECT_EQ(state.selection().selectedLinkID(), a.id);
    EXPECT_EQ(state.editSession().linkLabelEditLinkID(), a.id);
    EXPECT_EQ(state.editSession().linkLabelEditScreenAnchor(), (Point{5, 6}));
    EXPECT_EQ(state.editSession().linkLabelEditOriginalLabel(), "alpha");
    EXPECT_FALSE(state.editSession().linkLabelEditorHasFocus());
    EXPECT_EQ(state.selection().linkSelectionFocus(), LinkSelectionFocus::label);

    // Another link: the first edit ends and the second records its own label.
    state.resignLinkLabelEditorFocus(true);
    state.beginLinkLabelEdit(b.id, Point{7, 8});
    EXPECT_EQ(state.selection().selectedLinkID(), b.id);
    EXPECT_EQ(state.editSession().linkLabelEditLinkID(), b.id);
    EXPECT_EQ(state.editSession().linkLabelEditOriginalLabel(), "beta");
    EXPECT_FALSE(state.editSession().linkLabelEditorHasFocus());

    // An unknown link changes nothing.
    state.beginLinkLabelEdit(QUuid::createUuid(), Point{0, 0});
    EXPECT_EQ(state.selection().selectedLinkID(), b.id);
    EXPECT_EQ(state.editSession().linkLabelEditLinkID(), b.id);
}

TEST_F(CanvasStateLinksTests, SelectingEndsOrKeepsTheEdit) {
    state.beginLinkLabelEdit(a.id, Point{1, 1});
    state.resignLinkLabelEditorFocus(true);
    EXPECT_TRUE(state.editSession().linkLabelEditorHasFocus());

    // The edited link again: the edit runs on without the focus.
    state.selectLink(a.id);
    EXPECT_EQ(state.editSession().linkLabelEditLinkID(), a.id);
    EXPECT_FALSE(state.editSession().linkLabelEditorHasFocus());
    EXPECT_FALSE(state.selection().linkSelectionFocus());

    // Nothing: the edit ends and the selection clears.
    state.selectLink(std::nullopt);
    expectNoEdit();
    EXPECT_FALSE(state.selection().selectedLinkID());
}

TEST_F(CanvasStateLinksTests, StyleInspectorStaysOnlyForItsLink) {
    state.requests().setLinkStyleInspectorLinkID(a.id);
    state.selectLink(a.id);
    EXPECT_EQ(state.requests().linkStyleInspectorLinkID(), a.id);
    state.selectLink(b.id);
    EXPECT_FALSE(state.requests().linkStyleInspectorLinkID());
    state.selectLink(std::nullopt);
    EXPECT_FALSE(state.requests().linkStyleInspectorLinkID());
}

TEST_F(CanvasStateLinksTests, TypedTextIsTrimmedAndStoredAtOnce) {
    state.beginLinkLabelEdit(a.id, Point{1, 1});
    state.operations().discardPendingCRDTOperations();
    state.updateEditedLinkLabel("  word  \n", a.id);
    EXPECT_EQ(labelOf(a.id), "word");
    ASSERT_FALSE(state.operations().pendingCRDTOperations().empty());
    EXPECT_EQ(state.operations().pendingCRDTOperations().back().kind(),
              CanvasCRDTOperation::Kind::linkUpsert);
    EXPECT_FALSE(state.vornUndoManager().canUndo());

    state.updateEditedLinkLabel("   ", a.id);
    EXPECT_EQ(labelOf(a.id), std::nullopt);

    // Text of a stale editor is ignored.
    state.updateEditedLinkLabel("stale", b.id);
    EXPECT_EQ(labelOf(b.id), "beta");

    // Committing keeps the typed label, the selection and emits nothing.
    state.updateEditedLinkLabel("final", a.id);
    state.operations().discardPendingCRDTOperations();
    state.commitLinkLabelEdit();
    expectNoEdit();
    EXPECT_EQ(labelOf(a.id), "final");
    EXPECT_EQ(state.selection().selectedLinkID(), a.id);
    EXPECT_EQ(state.selection().linkSelectionFocus(), LinkSelectionFocus::label);
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
}

TEST_F(CanvasStateLinksTests, FocusIsOnlyHeldDuringAnEdit) {
    state.resignLinkLabelEditorFocus(true);
    EXPECT_FALSE(state.editSession().linkLabelEditorHasFocus());
    state.beginLinkLabelEdit(a.id, Point{1, 1});
    state.resignLinkLabelEditorFocus(true);
    EXPECT_TRUE(state.editSession().linkLabelEditorHasFocus());
    state.resignLinkLabelEditorFocus(false);
    EXPECT_FALSE(state.editSession().linkLabelEditorHasFocus());
}

TEST_F(CanvasStateLinksTests, EditOfADeletedLinkStillEnds) {
    state.beginLinkLabelEdit(a.id, Point{1, 1});
    state.content().setLinks({b});
    state.updateEditedLinkLabel("ignored", a.id);
    state.commitLinkLabelEdit();
    expectNoEdit();
    EXPECT_EQ(labelOf(b.id), "beta");
}

} // namespace
} // namespace vorn
