#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "PenGestureTestSupport.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Kind = CanvasCRDTOperation::Kind;

struct MarkCanvas {
    CanvasState state{vorn::testing::canvasStateServices()};
    testing::FixedTextRecognizer recognizer{QStringLiteral("  hello \n")};
    Mark ink = Mark::strokes(QUuid::createUuid());
    MarkCanvas() {
        state.markStore().textRecognizer = &recognizer;
        testing::commitInk(state, testing::writtenWord("w", {10, 10}));
        state.markStore().addMark(ink);
        for (const char* id : {"w2", "w0", "w1"})
            state.markStore().setMarkMembership(QString::fromLatin1(id), ink.id);
        state.operations().discardPendingCRDTOperations();
    }
};

TEST(CanvasStateMarksTests, RemovingAMarkDropsWhatBelongsToItAndEmitsOneDelete) {
    MarkCanvas c;
    c.state.markStore().setMarkMembership("w0", c.ink.id); // unchanged: nothing emitted
    EXPECT_TRUE(c.state.operations().pendingCRDTOperations().empty());
    EXPECT_EQ(c.state.markStore().markBounds(c.ink.id), c.state.markHitTargets().at(0).boundsWorld);
    c.state.markStore().setMarkInterpretation(
        {QStringLiteral("hi"), MarkProvenance::ocr, false, {}, Date::now()}, c.ink.id);
    c.state.selectMark(c.ink.id);
    c.state.operations().discardPendingCRDTOperations();
    c.state.removeMark(c.ink.id);
    EXPECT_EQ(testing::recordedKinds(c.state), std::vector{Kind::markDelete});
    EXPECT_TRUE(c.state.content().markMembership().empty());
    EXPECT_TRUE(c.state.content().markInterpretations().empty());
    EXPECT_FALSE(c.state.selection().selectedMarkID());
    c.state.removeMark(c.ink.id);
    EXPECT_EQ(c.state.operations().pendingCRDTOperations().size(), 1u);
}

TEST(CanvasStateMarksTests, AnInkMarkFollowsTheSelectionDragOfItsStrokes) {
    MarkCanvas c;
    const Rect before = c.state.markHitTargets().at(0).boundsWorld;
    InkStore& store = c.state.metalRuntime().inkStore();
    store.setSelection({"w0", "w1", "w2"});
    store.beginSelectionDrag();
    store.moveSelection(Point{30, 5});
    // During the drag the store builds the strokes as they were at its start.
    const std::vector<MarkHitTarget> dragged = c.state.markHitTargets();
    ASSERT_EQ(dragged.size(), 1u);
    EXPECT_EQ(dragged[0].boundsWorld, before.offsetBy(30, 5));
    EXPECT_EQ(dragged[0].strokeIDs, (QSet<QString>{"w0", "w1", "w2"}));
    store.cancelSelectionDrag();
    EXPECT_EQ(c.state.markHitTargets().at(0).boundsWorld, before);
}

TEST(CanvasStateMarksTests, UpsertingMarksKeepsInterpretationsOfInkMarksOnly) {
    MarkCanvas c;
    Mark text = Mark::typedText(QStringLiteral("note"), {0, 0});
    const MarkInterpretation read{QStringLiteral("x"), MarkProvenance::ocr, false, {}, Date::now()};
    c.state.markStore().upsertMarks({text, c.ink}, {{"w9", c.ink.id}},
                                    {{text.id, read}, {c.ink.id, read}, {QUuid::createUuid(), read}});
    EXPECT_EQ(c.state.content().marks().size(), 2u);
    EXPECT_EQ(c.state.content().markInterpretations().size(), 1u);
    EXPECT_TRUE(c.state.content().markInterpretations().contains(c.ink.id));
    EXPECT_EQ(testing::recordedKinds(c.state),
              (std::vector{Kind::markUpsert, Kind::markUpsert, Kind::markMembershipSet,
                           Kind::markInterpretationUpsert}));
    EXPECT_FALSE(c.state.markStore().markGeometryHash(text.id));
}

TEST(CanvasStateMarksTests, ReadingAMarkRunsOnceAndKeepsOnlyAResultForUnchangedInk) {
    MarkCanvas c;
    QCoro::Task<void> first = c.state.markStore().recognizeMark(c.ink.id);
    QCoro::Task<void> second =
        c.state.markStore().recognizeMark(c.ink.id); // already running: returns at once
    testing::run(std::move(first));
    testing::run(std::move(second));
    EXPECT_EQ(c.recognizer.calls, 1);
    ASSERT_TRUE(c.state.content().markInterpretations().contains(c.ink.id));
    EXPECT_EQ(c.state.content().markInterpretations().at(c.ink.id).text, "hello");
    EXPECT_TRUE(c.state.markStore().markRecognitionRequests().empty());

    // The ink changes while it is read: the result is dropped, `reading` goes.
    c.recognizer.setText(QStringLiteral("other"));
    QCoro::Task<void> changed = c.state.markStore().recognizeMark(c.ink.id);
    c.state.metalRuntime().applyInkMutations({InkMutation::deletion("w1")});
    c.state.emitCRDTOperation(CanvasCRDTOperation::strokeDelete("w1"));
    testing::run(std::move(changed));
    EXPECT_EQ(c.state.content().markInterpretations().at(c.ink.id).text, "hello");
    EXPECT_FALSE(c.state.content().markRecognitionStatus().contains(c.ink.id));

    c.recognizer.setText(QStringLiteral(" \n "));
    testing::run(c.state.markStore().recognizeMark(c.ink.id));
    EXPECT_EQ(c.state.content().markRecognitionStatus().at(c.ink.id), MarkRecognitionStatus::failed);
}

} // namespace
} // namespace vorn
