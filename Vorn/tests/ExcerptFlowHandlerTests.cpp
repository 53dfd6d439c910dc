#include "Vorn/Canvas/Excerpts/AnnotationBlocks.h"
#include "Vorn/Canvas/Excerpts/ExcerptFlowHandler.h"
#include "Vorn/Canvas/Handlers/InkSelectionHandler.h"
#include "Vorn/Canvas/Handlers/LinkLabelDetectionHandler.h"
#include "Vorn/Canvas/Handlers/SelectedInkDragHandler.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "VornCore/Document/MarkGeometry.h"

#include "CanvasStateServicesTestSupport.h"
#include "EventLoopTestSupport.h"
#include "PenGestureTestSupport.h"

#include <QThreadPool>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::commitInk;
using testing::storeOrder;

// A canvas with one note and written ink beside it; toasts are recorded.
class ExcerptFlowHandlerTests : public ::testing::Test {
protected:
    void SetUp() override {
        // Toasts other tests queued are shown before this one records any.
        QThreadPool::globalInstance()->waitForDone();
        testing::drainEvents();
        state.markStore().textRecognizer = &recognizer;
        state.setCurrentCanvasPath(QUrl::fromLocalFile(QStringLiteral("/vault/Board.json")));
        note.id = QUuid::createUuid();
        note.noteId = QUuid::createUuid();
        note.title = QStringLiteral("Plans");
        note.markdownContent = QStringLiteral("# Plans");
        note.bounds = Rect(400, 400, 200, 120);
        state.content().setNodes({note});
        word = testing::writtenWord("w", {100, 100});
        commitInk(state, word);
        commitInk(state, {testing::penStroke("other", {700, 700}, {760, 710})});
        state.operations().discardPendingCRDTOperations();
        QObject::connect(&toastManager, &ToastManager::toastShown, &context,
                         [this](const ToastData& toast) { toasts.push_back(toast); });
    }
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone();
        testing::drainEvents();
    }
    bool addWord(std::optional<std::vector<InkStroke>> before = std::nullopt) {
        ExcerptFlowHandler flow(state, toastManager);
        return testing::run(flow.addInkToNote(word, note, std::move(before)));
    }
    QString noteText() const { return state.content().node(note.id)->markdownContent; }
    Mark groupWord() {
        Mark m = Mark::strokes(QUuid::createUuid());
        state.markStore().addMark(m);
        for (const InkStroke& s : word)
            state.markStore().setMarkMembership(s.id, m.id);
        return m;
    }

    ToastManager toastManager;
    CanvasState state{vorn::testing::canvasStateServices()};
    testing::FixedTextRecognizer recognizer{QStringLiteral("buy milk")};
    NoteNode note;
    std::vector<InkStroke> word;
    QObject context;
    std::vector<ToastData> toasts;
};

TEST_F(ExcerptFlowHandlerTests, InkDroppedOnANoteBecomesItsTextWithOneUndoStep) {
    const Mark mark = groupWord();
    const Link toMark = Link::make(QUuid::createUuid(), note.id, std::nullopt, std::nullopt, std::nullopt,
                                   mark.id, LinkType::annotation);
    state.content().setLinks({toMark});

    // Part of the mark is dropped; the whole mark goes.
    ExcerptFlowHandler flow(state, toastManager);
    ASSERT_TRUE(testing::run(flow.addInkToNote({word[0]}, note)));
    EXPECT_EQ(recognizer.calls, 1);
    const QString text = noteText();
    ASSERT_TRUE(text.startsWith(QStringLiteral("# Plans\n\n<!-- annotation:")));
    EXPECT_TRUE(text.contains(QStringLiteral(":start -->\nbuy milk\n<!-- annotation:")));
    EXPECT_EQ(storeOrder(state), std::vector<QString>{"other"});
    EXPECT_TRUE(state.content().marks().empty());
    EXPECT_TRUE(state.content().links().empty());
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Add to Note");
    EXPECT_EQ(state.vornUndoManager().undoActionTag(), mark.id.toString(QUuid::WithoutBraces).toUpper());
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back().message, "Added to Plans");
    EXPECT_EQ(toasts.back().actionLabel, "Undo");
    EXPECT_EQ(toasts.back().duration, 4.0);
    EXPECT_TRUE(state.editSession().writingDrop().has_value());

    // Undo: the block goes, the ink, its mark and its link come back.
    state.vornUndoManager().undo();
    EXPECT_EQ(noteText(), "# Plans");
    EXPECT_EQ(storeOrder(state), (std::vector<QString>{"other", "w0", "w1", "w2"}));
    ASSERT_EQ(state.content().marks().size(), 1u);
    EXPECT_EQ(state.content().marks()[0].id, mark.id);
    EXPECT_FALSE(state.content().marks()[0].pendingDrop);
    const QStringList members = state.content().strokeIDsForMark(mark.id);
    EXPECT_EQ(QSet<QString>(members.begin(), members.end()), (QSet<QString>{"w0", "w1", "w2"}));
    ASSERT_EQ(state.content().links().size(), 1u);
    EXPECT_EQ(state.content().links()[0].targetMarkID, mark.id);
    EXPECT_FALSE(state.editSession().writingDrop().has_value());

    // Redo takes the ink again and writes the same block.
    state.vornUndoManager().redo();
    EXPECT_EQ(noteText(), text);
    EXPECT_EQ(storeOrder(state), std::vector<QString>{"other"});
    EXPECT_TRUE(state.content().marks().empty());
}

TEST_F(ExcerptFlowHandlerTests, TheToastsUndoActsOnlyWhileItsStepIsOnTop) {
    ASSERT_TRUE(addWord());
    const ToastData added = toasts.back();
    state.vornUndoManager().push(VornUndoAction{QStringLiteral("Other"), std::nullopt, {}, [] {}, [] {}});
    added.action();
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Other");
    EXPECT_NE(noteText(), "# Plans");
    state.vornUndoManager().undo(); // "Other"
    added.action();
    EXPECT_EQ(noteText(), "# Plans");
    EXPECT_EQ(storeOrder(state).size(), 4u);
}

TEST_F(ExcerptFlowHandlerTests, UnreadableInkIsRestoredWithTheToast) {
    const Mark mark = groupWord();
    // The ink before the drag stood 10 points further left.
    std::vector<InkStroke> before = word;
    for (InkStroke& s : before)
        for (auto& sample : s.samples)
            sample.point.x -= 10;
    for (const QString& reading : {QString(), QStringLiteral("  \n ")}) {
        recognizer.setText(reading);
        toasts.clear();
        EXPECT_FALSE(addWord(before));
        EXPECT_EQ(noteText(), "# Plans");
        EXPECT_FALSE(state.vornUndoManager().canUndo());
        ASSERT_EQ(toasts.size(), 2u);
        EXPECT_EQ(toasts[1].message, "Couldn't read handwriting. Writing restored.");
        EXPECT_EQ(toasts[1].style, ToastStyle::warning);
        EXPECT_EQ(toasts[1].duration, 3.0);
        EXPECT_FALSE(toasts[1].actionLabel);
        ASSERT_EQ(state.content().marks().size(), 1u);
        EXPECT_EQ(state.content().marks()[0].id, mark.id);
        EXPECT_FALSE(state.content().marks()[0].pendingDrop);
        EXPECT_EQ(state.content().strokeIDsForMark(mark.id).size(), 3u);
        const InkStore& store = state.metalRuntime().inkStore();
        EXPECT_EQ(store.strokes()[*store.indexOf("w0")]->samples[0].point, before[0].samples[0].point);
        word = before;
        for (InkStroke& s : before)
            for (auto& sample : s.samples)
                sample.point.x -= 10;
    }
}

TEST_F(ExcerptFlowHandlerTests, RefusedDropsChangeNothing) {
    NoteNode portal = note;
    portal.id = QUuid::createUuid();
    portal.kind = CanvasNodeKind::portal;
    portal.noteId.reset();
    NoteNode noNote = note;
    noNote.noteId.reset();
    NoteNode gone = note;
    gone.id = QUuid::createUuid();
    Excerpt excerpt;
    excerpt.id = QUuid::createUuid();
    excerpt.strokeIDs = {"w1"};
    excerpt.bounds = Rect(0, 0, 1, 1);
    struct Case {
        const char* name;
        std::vector<InkStroke> strokes;
        NoteNode node;
        bool withExcerpt = false;
    };
    const std::vector<Case> cases{{"no strokes", {}, note},
                                  {"portal", word, portal},
                                  {"no note id", word, noNote},
                                  {"not on canvas", word, gone},
                                  {"ink of an excerpt", word, note, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.content().setAnnotationAnchors(c.withExcerpt ? std::vector<Excerpt>{excerpt}
                                                           : std::vector<Excerpt>{});
        state.operations().discardPendingCRDTOperations();
        toasts.clear();
        ExcerptFlowHandler flow(state, toastManager);
        EXPECT_FALSE(testing::run(flow.addInkToNote(c.strokes, c.node)));
        EXPECT_TRUE(toasts.empty());
        EXPECT_FALSE(state.vornUndoManager().canUndo());
        EXPECT_EQ(storeOrder(state).size(), 4u);
        EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
        EXPECT_EQ(recognizer.calls, 0);
    }
}

TEST_F(ExcerptFlowHandlerTests, AnApprovedReadingOfTheWholeMarkIsTakenWithoutReading) {
    const Mark mark = groupWord();
    MarkInterpretation reading;
    reading.text = QStringLiteral(" Approved words ");
    reading.approved = true;
    reading.geometryHash = MarkGeometry::hash(word);
    state.markStore().setMarkInterpretation(reading, mark.id);
    ExcerptFlowHandler flow(state, toastManager);
    EXPECT_EQ(flow.approvedInterpretationText(word), reading.text);
    EXPECT_EQ(flow.approvedInterpretationText({word[0], word[1]}), std::nullopt);
    EXPECT_EQ(flow.approvedInterpretationText(
                  {word[0], word[1], word[2], state.metalRuntime().inkStore().strokes()[0].stroke()}),
              std::nullopt);

    // Added to the note without suspending: the task is done when it returns.
    auto task = flow.addInkToNote(word, note);
    EXPECT_TRUE(task.isReady());
    EXPECT_TRUE(testing::run(std::move(task)));
    EXPECT_EQ(recognizer.calls, 0);
    EXPECT_TRUE(noteText().contains(QStringLiteral("-->\n Approved words \n<!--")));

    // Geometry changed or approval revoked: no shortcut.
    reading.geometryHash = QStringLiteral("stale");
    state.markStore().setMarkInterpretation(reading, mark.id);
    EXPECT_EQ(flow.approvedInterpretationText(word), std::nullopt);
}

TEST_F(ExcerptFlowHandlerTests, UndoWhileReadingRestoresAtOnceAndTheReadingThenDoesNothing) {
    QString afterUndo;
    ExcerptFlowHandler flow(state, toastManager, [&](std::vector<InkStroke>, Rect) -> QCoro::Task<QString> {
        state.vornUndoManager().undo();
        afterUndo = noteText();
        co_return QStringLiteral("late text");
    });
    EXPECT_FALSE(testing::run(flow.addInkToNote(word, note)));
    EXPECT_EQ(afterUndo, "# Plans");
    EXPECT_EQ(noteText(), "# Plans");
    EXPECT_EQ(storeOrder(state).size(), 4u);
    EXPECT_TRUE(state.content().marks().empty());
    EXPECT_TRUE(state.vornUndoManager().canRedo());
    state.vornUndoManager().redo(); // the redo check is false for good
    EXPECT_EQ(noteText(), "# Plans");
    EXPECT_EQ(storeOrder(state).size(), 4u);
}

TEST_F(ExcerptFlowHandlerTests, ASelectedInkDragDroppedOnANoteAddsItsText) {
    InkSelectionHandler(state).applySelection({"w0", "w1", "w2"}, {}, {}, {{90, 90}, {150, 90}, {150, 130}});
    bool owned = true;
    SelectedInkDragHandler drag(state, ExcerptFlowHandler::defaultRecognizer(recognizer), &owned);
    ExcerptFlowHandler::connectDropOntoNote(drag, state, toastManager);
    const Point by{350, 350};
    drag.beginDrag();
    drag.moveDrag(by);
    InkSelectionHandler(state).translateSelection(by);
    drag.settle(by);
    testing::run(drag.finishDrag(Point{480, 460}, true, std::nullopt));
    for (int i = 0; i < 100 && !noteText().contains(QStringLiteral("buy milk")); ++i) {
        QThreadPool::globalInstance()->waitForDone();
        testing::drainEvents();
    }
    EXPECT_TRUE(noteText().contains(QStringLiteral("\nbuy milk\n")));
    EXPECT_EQ(storeOrder(state), std::vector<QString>{"other"});
    EXPECT_TRUE(state.metalRuntime().inkStore().selectedStrokeIDs().isEmpty());
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Add to Note");
    // Undo puts the ink back where it stood before the drag.
    state.vornUndoManager().undo();
    const InkStore& store = state.metalRuntime().inkStore();
    EXPECT_EQ(store.strokes()[*store.indexOf("w0")]->samples[0].point, word[0].samples[0].point);
}

TEST_F(ExcerptFlowHandlerTests, WritingAtADanglingEndBecomesAnExcerptTheLinkPointsAt) {
    // The open end lies at the written word's left edge.
    const Link dangling = Link::make(QUuid::createUuid(), note.id, std::nullopt, Point{95, 108}, std::nullopt,
                                     std::nullopt, LinkType::dangling);
    state.content().setLinks({dangling});
    auto flow = std::make_shared<ExcerptFlowHandler>(state, toastManager);
    ToastManager labelToasts;
    LinkLabelDetectionHandler labels(state, labelToasts);
    labels.annotationFlowHandler = flow;
    const Rect bounds = strokesBounds(word);
    EXPECT_TRUE(testing::run(labels.processCluster(word, bounds)));

    ASSERT_EQ(state.content().annotationAnchorList().size(), 1u);
    const Excerpt excerpt = state.content().annotationAnchorList()[0];
    EXPECT_EQ(excerpt.ocrText, "buy milk");
    EXPECT_EQ(excerpt.strokeIDs, (QSet<QString>{"w0", "w1", "w2"}));
    EXPECT_EQ(excerpt.linkedNodeID, note.id);
    EXPECT_EQ(excerpt.linkID, dangling.id);
    EXPECT_EQ(excerpt.noteID, note.noteId);
    EXPECT_FALSE(excerpt.rendersText.value_or(true));
    ASSERT_EQ(state.content().links().size(), 1u);
    const Link link = state.content().links()[0];
    EXPECT_EQ(link.id, dangling.id);
    EXPECT_EQ(link.type, LinkType::annotation);
    EXPECT_EQ(link.targetAnchorID, excerpt.id);
    EXPECT_FALSE(link.targetPosition);
    EXPECT_EQ(link.label, std::nullopt); // not taken as the link's label
    EXPECT_EQ(annotationText(noteText(), excerpt.id), "buy milk");
    EXPECT_EQ(storeOrder(state).size(), 4u); // the ink stays, shown as the excerpt
    ASSERT_GE(toasts.size(), 2u);
    EXPECT_EQ(toasts[toasts.size() - 2].message, "Reading handwriting…");
    EXPECT_EQ(toasts.back().message, "Added to note");
    EXPECT_EQ(toasts.back().duration, 1.5);
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Attach Excerpt");

    // Undo: block, excerpt and link's end as before (clearing the block
    // keeps the separator written before it).
    state.vornUndoManager().undo();
    EXPECT_EQ(noteText(), "# Plans\n\n");
    EXPECT_TRUE(state.content().annotationAnchorList().empty());
    ASSERT_EQ(state.content().links().size(), 1u);
    EXPECT_EQ(state.content().links()[0].type, LinkType::dangling);
    EXPECT_EQ(state.content().links()[0].targetPosition, (Point{95, 108}));
    state.vornUndoManager().redo();
    EXPECT_EQ(state.content().annotationAnchorList().size(), 1u);
    EXPECT_EQ(state.content().links()[0].targetAnchorID, excerpt.id);
    EXPECT_EQ(annotationText(noteText(), excerpt.id), "buy milk");
}

TEST_F(ExcerptFlowHandlerTests, EndpointWritingIsDeclinedWithoutANearOpenEnd) {
    const Link far = Link::make(QUuid::createUuid(), note.id, std::nullopt, Point{300, 300}, std::nullopt,
                                std::nullopt, LinkType::dangling);
    NoteNode portal = note;
    portal.id = QUuid::createUuid();
    portal.kind = CanvasNodeKind::portal;
    portal.noteId.reset();
    const Link fromPortal = Link::make(QUuid::createUuid(), portal.id, std::nullopt, Point{95, 108},
                                       std::nullopt, std::nullopt, LinkType::dangling);
    const Link near = Link::make(QUuid::createUuid(), note.id, std::nullopt, Point{95, 108}, std::nullopt,
                                 std::nullopt, LinkType::dangling);
    struct Case {
        const char* name;
        std::vector<Link> links;
        bool grouped = false;
        Rect bounds;
    };
    const Rect bounds = strokesBounds(word);
    const std::vector<Case> cases{{"no dangling end near", {far}, false, bounds},
                                  {"source is a portal", {fromPortal}, false, bounds},
                                  {"ink grouped into a mark", {near}, true, bounds},
                                  {"null bounds", {near}, false, Rect::null()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.content().setNodes(c.links[0].sourceNodeID == portal.id ? std::vector<NoteNode>{note, portal}
                                                                      : std::vector<NoteNode>{note});
        state.content().setLinks(c.links);
        if (c.grouped)
            groupWord();
        state.operations().discardPendingCRDTOperations();
        toasts.clear();
        ExcerptFlowHandler flow(state, toastManager);
        EXPECT_FALSE(testing::run(flow.handleEndpointWriting(word, c.bounds)));
        EXPECT_TRUE(toasts.empty());
        EXPECT_EQ(state.content().links(), c.links);
        EXPECT_TRUE(state.content().annotationAnchorList().empty());
        EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
        EXPECT_EQ(recognizer.calls, 0);
    }
}

TEST_F(ExcerptFlowHandlerTests, UnreadEndpointWritingLeavesLinkAndInkWithTheRetryToast) {
    const Link dangling = Link::make(QUuid::createUuid(), note.id, std::nullopt, Point{95, 108}, std::nullopt,
                                     std::nullopt, LinkType::dangling);
    state.content().setLinks({dangling});
    recognizer.setText(QString());
    ExcerptFlowHandler flow(state, toastManager);
    EXPECT_TRUE(testing::run(flow.handleEndpointWriting(word, strokesBounds(word))));
    EXPECT_EQ(state.content().links(), std::vector<Link>{dangling});
    EXPECT_TRUE(state.content().annotationAnchorList().empty());
    EXPECT_EQ(noteText(), "# Plans");
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[0].message, "Reading handwriting…");
    EXPECT_EQ(toasts[0].duration, 30);
    EXPECT_EQ(toasts[1].message, "Couldn't read handwriting. Group ink to retry.");
    EXPECT_EQ(toasts[1].style, ToastStyle::warning);
    EXPECT_EQ(toasts[1].duration, 3);
}

TEST_F(ExcerptFlowHandlerTests, EndpointOutcomesAreSilencedByAReplacedToastOrAnotherCanvas) {
    const Link dangling = Link::make(QUuid::createUuid(), note.id, std::nullopt, Point{95, 108}, std::nullopt,
                                     std::nullopt, LinkType::dangling);
    // A later toast replaces the reading toast: the excerpt is still attached, no outcome toast.
    state.content().setLinks({dangling});
    ExcerptFlowHandler replaced(state, toastManager,
                                [this](std::vector<InkStroke>, Rect) -> QCoro::Task<QString> {
                                    ToastData other;
                                    other.message = QStringLiteral("Something else");
                                    toastManager.show(other);
                                    co_return QStringLiteral("buy milk");
                                });
    EXPECT_TRUE(testing::run(replaced.handleEndpointWriting(word, strokesBounds(word))));
    EXPECT_EQ(state.content().annotationAnchorList().size(), 1u);
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts.back().message, "Something else");

    // Another canvas opened during the reading: nothing attached, the reading toast removed.
    state.vornUndoManager().undo();
    ASSERT_TRUE(state.content().annotationAnchorList().empty());
    toasts.clear();
    ExcerptFlowHandler switched(
        state, toastManager, [this](std::vector<InkStroke>, Rect) -> QCoro::Task<QString> {
            state.setCurrentCanvasPath(QUrl::fromLocalFile(QStringLiteral("/vault/Other.json")));
            co_return QStringLiteral("buy milk");
        });
    EXPECT_TRUE(testing::run(switched.handleEndpointWriting(word, strokesBounds(word))));
    EXPECT_TRUE(state.content().annotationAnchorList().empty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].message, "Reading handwriting…");
    EXPECT_FALSE(toastManager.currentToast());
}

TEST_F(ExcerptFlowHandlerTests, TheNearestDanglingLinkDependsOnZoom) {
    const Link a = Link::make(QUuid::createUuid(), note.id, std::nullopt, Point{18, 0}, std::nullopt,
                              std::nullopt, LinkType::dangling);
    const Link b = Link::make(QUuid::createUuid(), note.id, std::nullopt, Point{0, 18}, std::nullopt,
                              std::nullopt, LinkType::dangling);
    state.content().setLinks({a, b});
    ExcerptFlowHandler flow(state, toastManager);
    state.metalRuntime().setViewport(2, {0, 0});
    const QUuid first =
        a.id.toString(QUuid::WithoutBraces).toUpper() < b.id.toString(QUuid::WithoutBraces).toUpper() ? a.id
                                                                                                      : b.id;
    ASSERT_TRUE(flow.nearestDanglingLink({0, 0}));
    EXPECT_EQ(flow.nearestDanglingLink({0, 0})->id, first);
    EXPECT_FALSE(flow.nearestDanglingLink({-0.5, -0.1}));
    state.metalRuntime().setViewport(0.5, {0, 0});
    EXPECT_TRUE(flow.nearestDanglingLink({-50, 0}));
    EXPECT_FALSE(flow.nearestDanglingLink({-70, 0})); // 72.3 from b
}

TEST(AnnotationBlocksTests, BlocksAreFoundAndRemovedByIdAndText) {
    const QUuid id = QUuid::createUuid();
    const QString block = annotationMarkerText(QStringLiteral("a\nb"), id);
    EXPECT_EQ(block, "<!-- annotation:" + id.toString(QUuid::WithoutBraces).toUpper() +
                         ":start -->\na\nb\n<!-- annotation:" + id.toString(QUuid::WithoutBraces).toUpper() +
                         ":end -->");
    const QString md = QStringLiteral("intro\n\n") + block + QStringLiteral("\n\nafter");
    EXPECT_EQ(annotationText(md, id), "a\nb");
    EXPECT_EQ(annotationText(md, QUuid::createUuid()), std::nullopt);
    EXPECT_EQ(annotationText(annotationMarkerText({}, id), id), "");
    EXPECT_EQ(removingAnnotation(id, md, QStringLiteral("a\nb")), "intro\n\nafter");
    EXPECT_EQ(removingAnnotation(id, md, QStringLiteral("edited")), md);
    EXPECT_EQ(removingAnnotation(id, md, std::nullopt), "intro\n\nafter");
    EXPECT_EQ(removingAnnotation(id, block, std::nullopt), "");
}

TEST(StrokesBoundsTests, BoundsGrowByTheLargestHalfWidth) {
    EXPECT_TRUE(strokesBounds({}).isNull());
    InkStroke empty;
    EXPECT_TRUE(strokesBounds({empty}).isNull());
    InkStroke one;
    one.width = 4;
    one.samples.push_back({{10, 20}, 1.0f});
    const float h = StrokeGeometry::halfWidth(1.0f, 4);
    EXPECT_EQ(strokesBounds({one}), Rect(10 - h, 20 - h, 2 * h, 2 * h));
}

} // namespace
} // namespace vorn
