#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"

namespace vorn {
namespace {

using testing::makeExcerpt;

Mark inkMark() {
    Mark mark;
    mark.id = QUuid::createUuid();
    mark.kind = MarkKind::strokes;
    return mark;
}

class CanvasStateWritingPruningTests : public ::testing::Test {
protected:
    void SetUp() override {
        first = makeExcerpt("first");
        first.strokeIDs = {QStringLiteral("s1"), QStringLiteral("s2")};
        second = makeExcerpt("second");
        second.strokeIDs = {QStringLiteral("s3")};
        state.content().setAnnotationAnchors({first, second});
        markA = inkMark();
        markB = inkMark();
        state.content().setMarks({markA, markB});
        state.content().setMarkMembership(
            {{QStringLiteral("m1"), markA.id}, {QStringLiteral("m2"), markB.id}});
        translations.clear();
        CanvasMetalRuntimePorts ports;
        ports.setSelectionTranslation = [this](const QSet<QString>&, Point p) { translations.push_back(p); };
        state.metalRuntime().installPorts(ports);
        translations.clear();
    }
    void selectInk(QSet<QString> strokes, QSet<QUuid> writing) {
        ModifierGestureState gesture = state.selection().modifierGestureState();
        gesture.selectedStrokeIDs = strokes;
        gesture.selectedWritingIDs = writing;
        state.selection().setModifierGestureState(gesture);
        state.selection().setSelectionLassoPath({{0, 0}, {10, 0}, {10, 10}});
        // The selected strokes are being dragged by (4, 5).
        InkStore& store = state.metalRuntime().inkStore();
        std::vector<InkStroke> stored;
        for (const QString& id : strokes) {
            InkStroke stroke;
            stroke.id = id;
            stroke.samples = {StrokeGeometry::Sample{}};
            stroke.width = 2;
            stored.push_back(stroke);
        }
        store.install(stored);
        store.setSelection(strokes);
        store.beginSelectionDrag();
        store.moveSelection(Point{4, 5});
    }

    CanvasState state{vorn::testing::canvasStateServices()};
    Excerpt first, second;
    Mark markA, markB;
    std::vector<Point> translations;
};

TEST_F(CanvasStateWritingPruningTests, KeepingEveryExcerptChangesNothing) {
    state.selection().setSelectedExcerptID(first.id);
    selectInk({"s1", "s3"}, {first.id, second.id});
    const ModifierGestureState before = state.selection().modifierGestureState();
    Excerpt extra = makeExcerpt("extra");
    Excerpt moved = first;
    moved.bounds = Rect{{50, 50}, {10, 10}};
    state.content().setAnnotationAnchors({moved, second, extra});
    EXPECT_EQ(state.selection().selectedExcerptID(), first.id);
    EXPECT_EQ(state.selection().modifierGestureState().selectedStrokeIDs, before.selectedStrokeIDs);
    EXPECT_EQ(state.selection().modifierGestureState().selectedWritingIDs, before.selectedWritingIDs);
    EXPECT_TRUE(translations.empty());
}

TEST_F(CanvasStateWritingPruningTests, RemovedExcerptLeavesSelectionDragAndLasso) {
    state.selection().setSelectedExcerptID(first.id);
    selectInk({"s1", "s3"}, {first.id, second.id});
    state.content().setAnnotationAnchors({second});
    EXPECT_EQ(state.selection().selectedExcerptID(), std::nullopt);
    EXPECT_EQ(state.selection().modifierGestureState().selectedStrokeIDs, QSet<QString>{"s3"});
    EXPECT_EQ(state.selection().modifierGestureState().selectedWritingIDs, QSet<QUuid>{second.id});
    EXPECT_EQ(state.metalRuntime().inkStore().selectedStrokeIDs(), QSet<QString>{"s3"});
    ASSERT_EQ(translations.size(), 1u);
    EXPECT_EQ(translations[0], (Point{4, 5}));
    // Something is still selected: the outline stays.
    EXPECT_FALSE(state.selection().modifierGestureState().selectedLassoPathWorld.empty());

    // The last selected items go and no node is selected: the outline goes.
    state.content().setAnnotationAnchors({});
    EXPECT_TRUE(state.selection().modifierGestureState().selectedStrokeIDs.isEmpty());
    EXPECT_TRUE(state.selection().modifierGestureState().selectedLassoPathWorld.empty());
}

TEST_F(CanvasStateWritingPruningTests, OutlineStaysWhileANodeIsSelected) {
    selectInk({"s1"}, {first.id});
    state.selection().setSelectedNodeIDs({QUuid::createUuid()});
    state.content().setAnnotationAnchors({second});
    EXPECT_TRUE(state.selection().modifierGestureState().selectedStrokeIDs.isEmpty());
    EXPECT_FALSE(state.selection().modifierGestureState().selectedLassoPathWorld.empty());
}

TEST_F(CanvasStateWritingPruningTests, RemovedExcerptEndsItsMove) {
    state.selection().setSelectedExcerptID(second.id);
    state.markDrag().beginTranslate(second);
    state.content().setAnnotationAnchors({first, second});
    EXPECT_EQ(state.markDrag().translatingExcerptID(), second.id);
    state.markDrag().beginTranslate(first);
    state.content().setAnnotationAnchors({second});
    EXPECT_EQ(state.markDrag().translatingExcerptID(), std::nullopt);
    EXPECT_EQ(state.selection().selectedExcerptID(), second.id); // another excerpt stays selected
}

TEST_F(CanvasStateWritingPruningTests, MarkChangingKindLeavesAsADeletion) {
    state.selection().setSelectedMarkID(markA.id);
    state.requests().setIsMarkContextMenuOpen(true);
    selectInk({"m1", "m2"}, {markA.id, markB.id});
    Mark asText = markA;
    asText.kind = MarkKind::text;
    state.content().setMarks({asText, markB});
    EXPECT_EQ(state.selection().selectedMarkID(), std::nullopt);
    EXPECT_FALSE(state.requests().isMarkContextMenuOpen());
    EXPECT_EQ(state.selection().modifierGestureState().selectedStrokeIDs, QSet<QString>{"m2"});
    EXPECT_EQ(state.selection().modifierGestureState().selectedWritingIDs, QSet<QUuid>{markB.id});
    EXPECT_EQ(state.metalRuntime().inkStore().selectedStrokeIDs(), QSet<QString>{"m2"});
}

TEST_F(CanvasStateWritingPruningTests, SameMarksWithOtherContentChangeNothing) {
    state.selection().setSelectedMarkID(markB.id);
    state.requests().setIsMarkContextMenuOpen(true);
    state.markDrag().beginTranslate(markB, Rect{{0, 0}, {5, 5}});
    Mark edited = markB;
    edited.text = QStringLiteral("changed");
    state.content().setMarks({markA, edited});
    EXPECT_EQ(state.selection().selectedMarkID(), markB.id);
    EXPECT_TRUE(state.requests().isMarkContextMenuOpen());
    EXPECT_EQ(state.markDrag().translatingID(), markB.id);

    state.content().setMarks({markA});
    EXPECT_EQ(state.selection().selectedMarkID(), std::nullopt);
    EXPECT_EQ(state.markDrag().translatingID(), std::nullopt);
}

} // namespace
} // namespace vorn
