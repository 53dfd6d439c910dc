// The canvas state's data model: initial values, published properties, the
// tab controller, and the observers of excerpts and marks.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"

#include "CanvasStateCoreTestSupport.h"
#include "CanvasStateServicesTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::makeExcerpt;
using testing::core::RecordedCanvasState;

TEST(CanvasStateTests, NewStateHoldsAnEmptyCanvasAndDefaultRequests) {
    CanvasState state{vorn::testing::canvasStateServices()};
    EXPECT_TRUE(state.requests().pendingScrollTargetAnimated());
    EXPECT_TRUE(state.requests().vornIsClockwise());
    EXPECT_EQ(state.requests().vornStartAngle(), 0);
    EXPECT_FALSE(state.selection().selectedNodeID());
    EXPECT_TRUE(state.selection().selectedNodeIDs().isEmpty());
    EXPECT_FALSE(state.selection().selectedLinkID());
    EXPECT_FALSE(state.selection().selectedMarkID());
    EXPECT_TRUE(state.content().nodes().empty());
    EXPECT_TRUE(state.content().links().empty());
    EXPECT_TRUE(state.annotationAnchors().empty());
    EXPECT_FALSE(state.currentCanvasPath());
    EXPECT_FALSE(state.vornUndoManager().canUndo());
    EXPECT_FALSE(state.vornUndoManager().canRedo());
    EXPECT_FALSE(state.operations().isCRDTEmitSuppressed());
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
    EXPECT_EQ(state.linkInspectorFollow().stepsPerSecond(), 50);
    EXPECT_EQ(state.metalRuntime().zoomScale(), 1);
    EXPECT_EQ(state.metalRuntime().eraserSize, EraserSize::regular);
    EXPECT_TRUE(state.writingRecovery().drafts().empty());
    EXPECT_EQ(state.selection().modifierGestureState(), ModifierGestureState{});
    EXPECT_EQ(state.excerptVault, &VaultManager::shared());
}

TEST(CanvasStateTests, TabControllerIsMadeOnceAndForwardsItsChangeSignal) {
    CanvasState state{vorn::testing::canvasStateServices()};
    QSignalSpy changes(&state, &CanvasState::objectWillChange);
    EXPECT_FALSE(state.hasOpenCanvas());
    CanvasTabsController* first = &state.canvasTabs();
    EXPECT_EQ(&state.canvasTabs(), first);
    EXPECT_EQ(changes.count(), 0);
    emit first->objectWillChange();
    // One forwarding connection: one signal per controller signal.
    EXPECT_EQ(changes.count(), 1);
}

TEST(CanvasStateTests, SelectedWritingPrefersTheMark) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const QUuid mark = QUuid::createUuid();
    const QUuid excerpt = QUuid::createUuid();
    state.selection().setSelectedExcerptID(excerpt);
    EXPECT_EQ(state.selection().selectedWritingID(), excerpt);
    state.selection().setSelectedMarkID(mark);
    EXPECT_EQ(state.selection().selectedWritingID(), mark);
}

TEST(CanvasStateTests, EveryAssignmentPublishesAlsoAnEqualValue) {
    CanvasState state{vorn::testing::canvasStateServices()};
    QSignalSpy willChange(&state, &CanvasState::objectWillChange);
    QSignalSpy changed(&state.requests(), &CanvasPresentationRequests::isContextMenuOpenChanged);
    state.requests().setIsContextMenuOpen(false);
    state.requests().setIsContextMenuOpen(false);
    EXPECT_EQ(willChange.count(), 2);
    EXPECT_EQ(changed.count(), 2);
}

TEST(CanvasStateTests, ReplacingExcerptsEndsTheRemovedEditBeforePublishing) {
    RecordedCanvasState recorded;
    CanvasState& state = recorded.state;
    const Excerpt kept = makeExcerpt();
    const Excerpt edited = makeExcerpt();
    state.content().setAnnotationAnchors({kept, edited});
    state.editSession().setEditingExcerptID(edited.id);
    state.selection().setSelectedExcerptID(edited.id);
    state.editSession().excerptEditOriginal = QStringLiteral("before");
    state.editSession().excerptTextDraft =
        WritingDraft{WritingDraftKind::excerpt, edited.id, {}, {}, {}, {}, "after"};

    bool editEndedFirst = false;
    QObject::connect(&state.content(), &CanvasContent::annotationAnchorsChanged, [&] {
        editEndedFirst = !state.editSession().editingExcerptID() && !state.selection().selectedExcerptID();
    });
    state.content().setAnnotationAnchors({kept});

    EXPECT_TRUE(editEndedFirst);
    EXPECT_FALSE(state.editSession().excerptTextDraft);
    ASSERT_EQ(state.writingRecovery().drafts().size(), 1u);
    EXPECT_EQ(state.writingRecovery().drafts()[0].text, "after");
}

TEST(CanvasStateTests, ReplacingMarksEndsTheRemovedEditSelectionAndMenu) {
    CanvasState state{vorn::testing::canvasStateServices()};
    Mark kept = Mark::typedText(QStringLiteral("kept"), Point{0, 0});
    Mark edited = Mark::typedText(QStringLiteral("old"), Point{10, 10});
    state.content().setMarks({kept, edited});
    state.editSession().setEditingMarkID(edited.id);
    state.editSession().setMarkEditOriginal(edited);
    state.selection().setSelectedMarkID(edited.id);
    state.requests().setIsMarkContextMenuOpen(true);
    state.editSession().markTextDraft =
        WritingDraft{WritingDraftKind::mark, edited.id, {}, {}, {}, {}, "new"};
    int finished = 0;
    state.onMarkTextEditFinished = [&] { ++finished; };

    bool clearedFirst = false;
    QObject::connect(&state.content(), &CanvasContent::marksChanged, [&] {
        clearedFirst = !state.editSession().editingMarkID() && !state.selection().selectedMarkID() &&
                       !state.requests().isMarkContextMenuOpen();
    });
    state.content().setMarks({kept});

    EXPECT_TRUE(clearedFirst);
    EXPECT_EQ(finished, 1);
    ASSERT_EQ(state.writingRecovery().drafts().size(), 1u);
    EXPECT_EQ(state.writingRecovery().drafts()[0].targetID, edited.id);
}

TEST(CanvasStateTests, AssigningTheSameMarksStillSynchronisesThePresentation) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const Mark mark = Mark::typedText(QStringLiteral("note"), Point{0, 0});
    state.content().setMarks({mark});
    ASSERT_TRUE(state.writingPresentation().item(mark.id));
    QSignalSpy published(&state.content(), &CanvasContent::marksChanged);
    state.selection().setSelectedMarkID(mark.id);
    state.content().setMarks(state.content().marks());
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(state.selection().selectedMarkID(), mark.id); // nothing left, nothing pruned
    EXPECT_TRUE(state.writingPresentation().item(mark.id));
}

} // namespace
} // namespace vorn
