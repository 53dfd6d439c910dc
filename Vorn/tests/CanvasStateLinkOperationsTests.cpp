#include "CanvasStateCoreTestSupport.h"
#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"

namespace vorn {
namespace {

using testing::drainEvents;
using testing::makeExcerpt;
using testing::makeLink;
using testing::makeNode;
using testing::placeNodes;
using testing::PrintedLines;
using testing::recordedKinds;
using testing::ShownToasts;
using Kind = CanvasCRDTOperation::Kind;

Link looseEnd(const QUuid& source, Point at) {
    return Link::make(QUuid::createUuid(), source, std::nullopt, at, std::nullopt, std::nullopt,
                      LinkType::dangling);
}

Link toExcerpt(const QUuid& source, const QUuid& excerptID) {
    return Link::make(QUuid::createUuid(), source, std::nullopt, std::nullopt, excerptID, std::nullopt,
                      LinkType::annotation);
}

Link toMark(const QUuid& source, const QUuid& markID) {
    return Link::make(QUuid::createUuid(), source, std::nullopt, std::nullopt, std::nullopt, markID,
                      LinkType::annotation);
}

class CanvasStateLinkOperationsTests : public ::testing::Test {
protected:
    void SetUp() override {
        noteA = makeNode("Alpha", Rect{{0, 0}, {100, 60}});
        noteB = makeNode("Beta", Rect{{300, 0}, {100, 60}});
        noteC = makeNode("Gamma", Rect{{600, 0}, {100, 60}});
        portal = makeNode("Portal", Rect{{0, 300}, {100, 60}});
        portal.kind = CanvasNodeKind::portal;
        portal.subcanvasRef = QStringLiteral("Sub.canvas");
        placeNodes(state, {noteA, noteB, noteC, portal});
    }
    const Link* link(const QUuid& id) const {
        for (const Link& l : state.content().links())
            if (l.id == id)
                return &l;
        return nullptr;
    }
    QString markdownOf(const QUuid& id) const { return state.content().node(id)->markdownContent; }
    void clearRecords() {
        state.operations().discardPendingCRDTOperations();
        state.vornUndoManager().clear();
    }

    CanvasState state{vorn::testing::canvasStateServices()};
    NoteNode noteA, noteB, noteC, portal;
};

TEST_F(CanvasStateLinkOperationsTests, DuplicateRuleTable) {
    const QUuid excerptID = QUuid::createUuid();
    const QUuid markID = QUuid::createUuid();
    const Link ab = makeLink(noteA.id, noteB.id);
    state.content().setLinks(
        {ab, toExcerpt(noteA.id, excerptID), toMark(noteA.id, markID), looseEnd(noteA.id, {5, 5})});

    struct Case {
        const char* what;
        Link probe;
        bool duplicate;
    };
    Link danglingAB = makeLink(noteA.id, noteB.id, LinkType::dangling);
    const std::vector<Case> cases = {
        {"the same link is never its own duplicate", ab, false},
        {"interfile B to A repeats A to B", makeLink(noteB.id, noteA.id), true},
        {"interfile A to B again", makeLink(noteA.id, noteB.id), true},
        {"interfile A to C is new", makeLink(noteA.id, noteC.id), false},
        {"a non-interfile link between the nodes falls to rule 4", danglingAB, false},
        {"the same excerpt from the same node", toExcerpt(noteA.id, excerptID), true},
        {"the same excerpt from another node", toExcerpt(noteB.id, excerptID), false},
        {"the same mark from the same node", toMark(noteA.id, markID), true},
        {"the same mark from another node", toMark(noteB.id, markID), false},
        {"a loose end at the same place", looseEnd(noteA.id, {5, 5}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state.hasDuplicateLink(c.probe), c.duplicate) << c.what;
}

TEST_F(CanvasStateLinkOperationsTests, PlainLinkAddUndoRedoAndDuplicateWarning) {
    const Link toPortal = makeLink(noteA.id, portal.id);
    Link styled = toPortal;
    styled.style.sourceArrow = true;
    styled.style.arrowheadStyle = ArrowheadStyle::none;
    std::vector<OnboardingEvent> events;
    state.onOnboardingEvent = [&](const OnboardingEvent& e, const std::optional<QUrl>&) {
        events.push_back(e);
    };

    ASSERT_TRUE(state.addLink(styled, true));
    // A portal end makes it plain: no mention, style stored unchanged.
    EXPECT_EQ(markdownOf(noteA.id), QString());
    EXPECT_EQ(link(styled.id)->style.arrowheadStyle, ArrowheadStyle::none);
    EXPECT_EQ(recordedKinds(state), std::vector<Kind>{Kind::linkUpsert});
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Create Link");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].is<OnboardingEvent::NodeLinkCreated>());

    state.vornUndoManager().undo();
    EXPECT_EQ(link(styled.id), nullptr);
    EXPECT_EQ(recordedKinds(state).back(), Kind::linkDelete);
    state.vornUndoManager().redo();
    ASSERT_NE(link(styled.id), nullptr);
    EXPECT_EQ(events.size(), 2u); // redo sends the tutorial event again

    ShownToasts toasts(state);
    PrintedLines printed;
    const std::size_t before = state.content().links().size();
    EXPECT_FALSE(state.addLink(makeLink(portal.id, noteA.id), true));
    EXPECT_EQ(state.content().links().size(), before);
    EXPECT_TRUE(printed.contains("⚠️ CanvasState: Duplicate link warning shown"));
    EXPECT_TRUE(toasts.toasts.empty()); // shown after the operation returned
    drainEvents();
    ASSERT_EQ(toasts.toasts.size(), 1u);
    EXPECT_EQ(toasts.toasts[0].message, "This connection is already on the canvas");
    EXPECT_EQ(toasts.toasts[0].style, ToastStyle::warning);
    EXPECT_DOUBLE_EQ(toasts.toasts[0].duration, 2.0);
    EXPECT_FALSE(toasts.toasts[0].actionLabel);
}

TEST_F(CanvasStateLinkOperationsTests, MarkLinkSendsMarkConnected) {
    std::vector<OnboardingEvent> events;
    state.onOnboardingEvent = [&](const OnboardingEvent& e, const std::optional<QUrl>&) {
        events.push_back(e);
    };
    const QUuid markID = QUuid::createUuid();
    const Link l = toMark(noteA.id, markID);
    ASSERT_TRUE(state.addLink(l, false));
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(events[0].is<OnboardingEvent::MarkConnected>());
    EXPECT_EQ(*events[0].as<OnboardingEvent::MarkConnected>(),
              (OnboardingEvent::MarkConnected{markID, noteA.id, l.id}));
    EXPECT_FALSE(state.vornUndoManager().canUndo());
}

TEST_F(CanvasStateLinkOperationsTests, NewRelationWritesTheMentionAndUndoTakesBothBack) {
    Link relation = makeLink(noteA.id, noteB.id);
    relation.style.targetArrow = true;
    relation.style.arrowheadStyle = ArrowheadStyle::none;
    ASSERT_TRUE(state.addLink(relation, true));
    EXPECT_EQ(markdownOf(noteA.id), "Related: [[Beta]]");
    ASSERT_NE(link(relation.id), nullptr);
    EXPECT_EQ(link(relation.id)->label, QString()); // shown label derives from the sentence
    EXPECT_EQ(link(relation.id)->style.arrowheadStyle, ArrowheadStyle::arrow);
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Create Link");

    state.vornUndoManager().undo();
    EXPECT_EQ(link(relation.id), nullptr);
    EXPECT_EQ(markdownOf(noteA.id), QString());
    state.vornUndoManager().redo();
    ASSERT_NE(link(relation.id), nullptr);
    EXPECT_EQ(markdownOf(noteA.id), "Related: [[Beta]]");
    EXPECT_EQ(state.content().links().size(), 1u);
}

TEST_F(CanvasStateLinkOperationsTests, RelationWhoseSourceAlreadyMentionsTheTargetKeepsNoLabel) {
    NoteNode a = *state.content().node(noteA.id);
    a.markdownContent = QStringLiteral("See [[Beta]] for more");
    state.updateNode(a, false);
    const Link relation = makeLink(noteA.id, noteB.id);
    ASSERT_TRUE(state.addLink(relation, false));
    EXPECT_EQ(markdownOf(noteA.id), "See [[Beta]] for more");
    EXPECT_EQ(link(relation.id)->label, std::nullopt);
}

TEST_F(CanvasStateLinkOperationsTests, RelationBetweenJoinedNotesRelabelsOrIsRefused) {
    const Link ab = makeLink(noteA.id, noteB.id);
    state.content().setLinks({ab});
    clearRecords();

    EXPECT_FALSE(state.addLink(makeLink(noteB.id, noteA.id), true)); // no label: a duplicate
    Link labelled = makeLink(noteB.id, noteA.id, LinkType::interfile, QStringLiteral("  cites  "));
    ASSERT_TRUE(state.addLink(labelled, true));
    ASSERT_EQ(state.content().links().size(), 1u);
    EXPECT_EQ(state.content().links()[0].id, ab.id); // the given link is not stored
    EXPECT_EQ(state.content().links()[0].label, "cites");
    EXPECT_EQ(state.content().links()[0].sourceNodeID, noteA.id);
    EXPECT_EQ(recordedKinds(state), std::vector<Kind>{Kind::linkUpsert});
    EXPECT_FALSE(state.addLink(labelled, true)); // the same label again

    state.vornUndoManager().undo();
    EXPECT_EQ(state.content().links()[0].label, std::nullopt);
    state.vornUndoManager().redo();
    EXPECT_EQ(state.content().links()[0].label, "cites");
}

TEST_F(CanvasStateLinkOperationsTests, ConnectExcerptAddsOrRepoints) {
    Excerpt excerpt = makeExcerpt();
    state.content().setAnnotationAnchors({excerpt});
    EXPECT_FALSE(state.connectExcerpt(QUuid::createUuid(), noteA.id, std::nullopt, true));
    EXPECT_FALSE(state.connectExcerpt(excerpt.id, QUuid::createUuid(), std::nullopt, true));
    EXPECT_TRUE(state.content().links().empty());

    ASSERT_TRUE(state.connectExcerpt(excerpt.id, noteA.id, std::nullopt, true));
    ASSERT_EQ(state.content().links().size(), 1u);
    const Link made = state.content().links()[0];
    EXPECT_EQ(made.type, LinkType::annotation);
    EXPECT_EQ(made.targetAnchorID, excerpt.id);
    EXPECT_EQ(made.strokeColorRole, LinkStrokeColorRole::fixed);
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Create Link");
    // The same excerpt from the same node again is a duplicate.
    EXPECT_FALSE(state.connectExcerpt(excerpt.id, noteA.id, std::nullopt, true));

    // An existing node-to-node link re-pointed at the excerpt keeps its source.
    const Link bc = makeLink(noteB.id, noteC.id);
    state.content().setLinks({made, bc});
    clearRecords();
    ASSERT_TRUE(state.connectExcerpt(excerpt.id, noteA.id, bc, true));
    EXPECT_EQ(link(bc.id)->sourceNodeID, noteB.id);
    EXPECT_EQ(link(bc.id)->targetNodeID, std::nullopt);
    EXPECT_EQ(link(bc.id)->targetAnchorID, excerpt.id);
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Connect Excerpt");
    state.vornUndoManager().undo();
    EXPECT_EQ(*link(bc.id), bc);
    state.vornUndoManager().redo();
    EXPECT_EQ(link(bc.id)->targetAnchorID, excerpt.id);
}

TEST_F(CanvasStateLinkOperationsTests, ConnectMarkAddsOrRepointsUnderTheDuplicateRule) {
    Mark mark;
    mark.id = QUuid::createUuid();
    state.content().setMarks({mark});
    EXPECT_FALSE(state.connectMark(QUuid::createUuid(), noteA.id, std::nullopt, true));
    EXPECT_FALSE(state.connectMark(mark.id, QUuid::createUuid(), std::nullopt, true));

    ASSERT_TRUE(state.connectMark(mark.id, noteA.id, std::nullopt, true));
    ASSERT_EQ(state.content().links().size(), 1u);
    EXPECT_EQ(state.content().links()[0].targetMarkID, mark.id);
    EXPECT_EQ(state.content().links()[0].type, LinkType::annotation);
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Create Link");
    EXPECT_FALSE(state.connectMark(mark.id, noteA.id, std::nullopt, true));
    EXPECT_TRUE(state.connectMark(mark.id, noteB.id, std::nullopt, false)); // another source

    const Link ac = makeLink(noteA.id, noteC.id);
    state.content().setLinks({ac});
    state.vornUndoManager().clear();
    ASSERT_TRUE(state.connectMark(mark.id, noteB.id, ac, true));
    EXPECT_EQ(link(ac.id)->targetMarkID, mark.id);
    EXPECT_EQ(link(ac.id)->targetNodeID, std::nullopt);
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Connect Comment");
    state.vornUndoManager().undo();
    EXPECT_EQ(*link(ac.id), ac);
}

TEST_F(CanvasStateLinkOperationsTests, LabelUpdatesEmitAlwaysAndRegisterOnlyChanges) {
    const Link ab = makeLink(noteA.id, noteB.id);
    state.content().setLinks({ab});
    clearRecords();
    EXPECT_FALSE(state.updateLinkLabel(QStringLiteral("x"), QUuid::createUuid(), true));

    ASSERT_TRUE(state.updateLinkLabel(QStringLiteral("   "), ab.id, true));
    EXPECT_EQ(link(ab.id)->label, QString());
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Update Link Label");
    state.vornUndoManager().clear();
    state.operations().discardPendingCRDTOperations();
    ASSERT_TRUE(state.updateLinkLabel(QString(), ab.id, true));
    EXPECT_EQ(recordedKinds(state), std::vector<Kind>{Kind::linkUpsert});
    EXPECT_FALSE(state.vornUndoManager().canUndo());

    ASSERT_TRUE(state.updateLinkLabel(QStringLiteral(" next "), ab.id, true));
    state.vornUndoManager().undo();
    EXPECT_EQ(link(ab.id)->label, QString());
    state.vornUndoManager().redo();
    EXPECT_EQ(link(ab.id)->label, "next");
}

TEST_F(CanvasStateLinkOperationsTests, TestedUpdateRefusesDuplicatesAndRegistersChanges) {
    const Link ab = makeLink(noteA.id, noteB.id);
    const Link ac = makeLink(noteA.id, noteC.id);
    state.content().setLinks({ab, ac});
    clearRecords();

    Link repeat = ac;
    repeat.targetNodeID = noteB.id;
    state.updateLink(repeat, true);
    EXPECT_EQ(*link(ac.id), ac);
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());

    state.updateLink(ac, true); // unchanged: emitted, no step
    EXPECT_FALSE(state.vornUndoManager().canUndo());

    Link restyled = ac;
    restyled.style.targetArrow = true;
    restyled.style.arrowheadStyle = ArrowheadStyle::none;
    state.updateLink(restyled, true);
    EXPECT_EQ(link(ac.id)->style.arrowheadStyle, ArrowheadStyle::arrow);
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Update Link");
    state.vornUndoManager().undo();
    EXPECT_EQ(*link(ac.id), ac);

    // A change made by other means gets its step afterwards.
    state.vornUndoManager().clear();
    Link bent = ac;
    bent.controlPointOffset = Size{10, 20};
    state.updateLink(bent);
    state.registerLinkChangeUndo(ac, QStringLiteral("Bend Link"));
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Bend Link");
    state.vornUndoManager().undo();
    EXPECT_EQ(*link(ac.id), ac);
    state.vornUndoManager().redo();
    EXPECT_EQ(*link(ac.id), bent);
    state.vornUndoManager().clear();
    state.registerLinkChangeUndo(bent, QStringLiteral("Bend Link")); // nothing changed
    EXPECT_FALSE(state.vornUndoManager().canUndo());
}

TEST_F(CanvasStateLinkOperationsTests, FlipWritesTheReversedMentionAndUndoRemovesIt) {
    Link relation = makeLink(noteA.id, noteB.id, LinkType::interfile, QStringLiteral("cites"));
    relation.style.sourceArrow = false;
    relation.style.targetArrow = true;
    state.content().setLinks({relation, looseEnd(noteA.id, {9, 9})});
    clearRecords();

    state.flipLink(state.content().links()[1].id, true); // a loose end does not turn
    EXPECT_FALSE(state.vornUndoManager().canUndo());

    state.flipLink(relation.id, true);
    EXPECT_EQ(link(relation.id)->sourceNodeID, noteB.id);
    EXPECT_EQ(link(relation.id)->targetNodeID, noteA.id);
    EXPECT_TRUE(link(relation.id)->style.sourceArrow);
    EXPECT_FALSE(link(relation.id)->style.targetArrow);
    EXPECT_EQ(markdownOf(noteB.id), "cites: [[Alpha]]");
    EXPECT_EQ(markdownOf(noteA.id), QString());
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Flip Link");

    state.vornUndoManager().undo();
    EXPECT_EQ(*link(relation.id), relation);
    EXPECT_EQ(markdownOf(noteB.id), QString());
    state.vornUndoManager().redo();
    EXPECT_EQ(link(relation.id)->sourceNodeID, noteB.id);
    EXPECT_EQ(markdownOf(noteB.id), "cites: [[Alpha]]");
}

TEST_F(CanvasStateLinkOperationsTests, DeleteTakesItsExcerptsAndUndoBringsThemBack) {
    const Link ab = makeLink(noteA.id, noteB.id);
    Excerpt first = makeExcerpt("one");
    Excerpt second = makeExcerpt("two");
    Excerpt other = makeExcerpt("other");
    first.linkID = ab.id;
    second.linkID = ab.id;
    state.content().setLinks({ab});
    state.content().setAnnotationAnchors({first, other, second});
    state.selection().setSelectedLinkID(ab.id);
    clearRecords();

    state.deleteLink(ab.id, true);
    EXPECT_EQ(recordedKinds(state),
              (std::vector<Kind>{Kind::excerptDelete, Kind::excerptDelete, Kind::linkDelete}));
    EXPECT_TRUE(state.content().links().empty());
    ASSERT_EQ(state.content().annotationAnchorList().size(), 1u);
    EXPECT_EQ(state.selection().selectedLinkID(), std::nullopt);
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Delete Link");

    state.operations().discardPendingCRDTOperations();
    state.vornUndoManager().undo();
    ASSERT_NE(link(ab.id), nullptr);
    EXPECT_EQ(state.content().annotationAnchorList().size(), 3u);
    EXPECT_EQ(recordedKinds(state),
              (std::vector<Kind>{Kind::excerptUpsert, Kind::excerptUpsert, Kind::linkUpsert}));
    state.vornUndoManager().redo();
    EXPECT_EQ(link(ab.id), nullptr);
    EXPECT_EQ(state.content().annotationAnchorList().size(), 1u);

    // Deleting another link leaves the selection.
    const Link bc = makeLink(noteB.id, noteC.id);
    const Link ac = makeLink(noteA.id, noteC.id);
    state.content().setLinks({bc, ac});
    state.selection().setSelectedLinkID(bc.id);
    state.deleteLink(ac.id, false);
    EXPECT_EQ(state.selection().selectedLinkID(), bc.id);
}

TEST_F(CanvasStateLinkOperationsTests, UndoDeleteWhenTheConnectionExistsAgainPutsTheExcerptsOnTheSurvivor) {
    const Link ab = makeLink(noteA.id, noteB.id);
    Excerpt attached = makeExcerpt("kept");
    attached.linkID = ab.id;
    state.content().setLinks({ab});
    state.content().setAnnotationAnchors({attached});
    state.deleteLink(ab.id, true);
    const Link again = makeLink(noteB.id, noteA.id);
    state.content().setLinks({again});
    state.operations().discardPendingCRDTOperations();

    state.vornUndoManager().undo();
    ASSERT_EQ(state.content().links().size(), 1u);
    EXPECT_EQ(state.content().links()[0].id, again.id);
    ASSERT_EQ(state.content().annotationAnchorList().size(), 1u);
    EXPECT_EQ(state.content().annotationAnchorList()[0].id, attached.id);
    EXPECT_EQ(state.content().annotationAnchorList()[0].linkID, again.id);
    EXPECT_EQ(recordedKinds(state), std::vector<Kind>{Kind::excerptUpsert});
}

TEST_F(CanvasStateLinkOperationsTests, RemoveLinkFromNote) {
    // No mention left: deleted as deleteLink does.
    const Link ab = makeLink(noteA.id, noteB.id);
    state.content().setLinks({ab});
    state.removeLinkFromNote(ab.id, std::nullopt, true);
    EXPECT_TRUE(state.content().links().empty());
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Delete Link");

    // With the mention: it leaves the note, undoably.
    NoteNode a = *state.content().node(noteA.id);
    a.markdownContent = QStringLiteral("Intro\nRelated: [[Beta]]");
    state.updateNode(a, false);
    state.content().setLinks({ab});
    state.vornUndoManager().clear();
    state.removeLinkFromNote(ab.id, std::nullopt, true);
    EXPECT_EQ(markdownOf(noteA.id), "Intro");
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Remove from Note");
    state.vornUndoManager().undo();
    EXPECT_EQ(markdownOf(noteA.id), "Intro\nRelated: [[Beta]]");
    state.vornUndoManager().redo();
    EXPECT_EQ(markdownOf(noteA.id), "Intro");
}

TEST_F(CanvasStateLinkOperationsTests, RemoteChangesAreNotEchoedAndKeepAnOuterSuppression) {
    const Link ab = makeLink(noteA.id, noteB.id);
    state.applyRemoteLinkUpsert(ab);
    ASSERT_NE(link(ab.id), nullptr);
    Link changed = ab;
    changed.label = QStringLiteral("remote");
    state.applyRemoteLinkUpsert(changed);
    EXPECT_EQ(link(ab.id)->label, "remote");
    state.applyRemoteLinkUpsert(makeLink(noteB.id, noteA.id)); // a duplicate is dropped
    EXPECT_EQ(state.content().links().size(), 1u);
    Excerpt pointing = makeExcerpt();
    pointing.linkID = ab.id;
    state.content().setAnnotationAnchors({pointing});
    state.selection().setSelectedLinkID(ab.id);
    state.applyRemoteLinkRemoval(ab.id);
    EXPECT_TRUE(state.content().links().empty());
    EXPECT_EQ(state.content().annotationAnchorList().size(), 1u); // excerpts that point to it stay
    EXPECT_EQ(state.selection().selectedLinkID(), std::nullopt);
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
    EXPECT_FALSE(state.vornUndoManager().canUndo());
    EXPECT_FALSE(state.operations().isCRDTEmitSuppressed());

    // Inside a larger remote batch the batch's later changes stay silent too.
    {
        const CanvasOperationQueue::CRDTEmitSuppression batch(state.operations());
        state.applyRemoteLinkUpsert(ab);
        EXPECT_TRUE(state.operations().isCRDTEmitSuppressed());
        state.applyRemoteLinkRemoval(ab.id);
        EXPECT_TRUE(state.operations().isCRDTEmitSuppressed());
        state.updateLink(ab);
        state.addLink(makeLink(noteA.id, portal.id), false);
    }
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
    EXPECT_FALSE(state.operations().isCRDTEmitSuppressed());
}

TEST_F(CanvasStateLinkOperationsTests, ApplyNoteMarkdownAndPanToNode) {
    testing::core::RecordingExcerptService excerpts;
    state.setExcerptService(&excerpts);
    state.applyNoteMarkdown(
        {{noteB.id, QStringLiteral("new text")}, {QUuid::createUuid(), QStringLiteral("x")}});
    EXPECT_EQ(markdownOf(noteB.id), "new text");
    EXPECT_EQ(recordedKinds(state), std::vector<Kind>{Kind::nodeUpsert});
    ASSERT_EQ(excerpts.refreshes.size(), 1u);
    EXPECT_EQ(excerpts.refreshes[0].noteText, "new text");
    state.setExcerptService(nullptr);

    PrintedLines printed;
    state.requests().setPendingScrollTargetAnimated(false);
    state.panToNode(QUuid::createUuid());
    EXPECT_TRUE(printed.contains("⚠️ CanvasState.panToNode: Node not found"));
    EXPECT_EQ(state.requests().pendingScrollTarget(), std::nullopt);
    EXPECT_FALSE(state.requests().pendingScrollTargetAnimated());

    NoteNode odd = makeNode("Odd", Rect{{100, 20}, {40, 57}});
    placeNodes(state, {odd});
    state.panToNode(odd.id);
    EXPECT_TRUE(state.requests().pendingScrollTargetAnimated());
    EXPECT_EQ(state.requests().pendingScrollTarget(), (Point{120, 48.5}));
    EXPECT_TRUE(
        printed.contains("✅ CanvasState: Requested scroll to node 'Odd' at world center (120.0, 48.5)"));
}

} // namespace
} // namespace vorn
