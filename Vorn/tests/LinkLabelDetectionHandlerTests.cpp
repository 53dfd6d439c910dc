#include "Vorn/Canvas/Handlers/LinkLabelDetectionHandler.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Toasts/ToastManager.h"

#include "CanvasStateManagerTestSupport.h"
#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "PenGestureTestSupport.h"

#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::commitInk;
using testing::storeOrder;
using namespace std::chrono_literals;

class TakingEndpointFlow final : public EndpointWritingHandler {
public:
    QCoro::Task<bool> handleEndpointWriting(std::vector<InkStroke> strokes, Rect) override {
        offered += int(strokes.size());
        co_return true;
    }
    int offered = 0;
};

// Two notes joined by a straight link along y = 40, and a pen that writes
// below it while the clock is stepped by hand.
struct LabelCanvas {
    CanvasState state{vorn::testing::canvasStateServices()};
    testing::FixedTextRecognizer recognizer{QStringLiteral("cites")};
    ToastManager toastManager;
    LinkLabelDetectionHandler handler{state, toastManager};
    LinkLabelDetectionHandler::Clock::time_point clock{};
    NoteNode left = testing::makeNode(QStringLiteral("Left"), Rect(0, 0, 120, 80));
    NoteNode right = testing::makeNode(QStringLiteral("Right"), Rect(400, 0, 120, 80));
    Link link = Link::nodeToNode(QUuid::createUuid(), left.id, right.id);
    int processed = 0;
    bool lastUsed = false;
    LabelCanvas() {
        state.markStore().textRecognizer = &recognizer;
        testing::placeNodes(state, {left, right});
        state.upsertLink(link);
        commitInk(state, {testing::penStroke("earlier", {600, 600}, {660, 610})});
        state.operations().discardPendingCRDTOperations();
        handler.now = [this] { return clock; };
        QObject::connect(&handler, &LinkLabelDetectionHandler::clusterProcessed, [this](bool used) {
            ++processed;
            lastUsed = used;
        });
    }
    // The coordinator's part: the stroke is committed with its own step first.
    void write(const InkStroke& stroke, std::chrono::milliseconds after = 500ms) {
        clock += after;
        commitInk(state, {stroke});
        state.vornUndoManager().push(
            VornUndoAction{QStringLiteral("Draw Stroke"), stroke.id, {}, [] {}, [] {}});
        handler.handleStroke(stroke);
    }
};

TEST(LinkLabelDetectionHandlerTests, WritingBesideALinkBecomesItsLabelAsOneUndoStep) {
    LabelCanvas c;
    testing::ShownToasts toasts(c.toastManager);
    c.state.vornUndoManager().push(VornUndoAction{QStringLiteral("Earlier"), std::nullopt, {}, [] {}, [] {}});
    for (const InkStroke& stroke : testing::writtenWord("w", {230, 52}))
        c.write(stroke);
    EXPECT_EQ(c.handler.pendingStrokes().size(), 3u);
    EXPECT_TRUE(c.handler.hasPendingFlush());
    // The 1 s pause ends the cluster.
    ASSERT_TRUE(testing::waitUntil([&] { return c.processed == 1; }));
    EXPECT_TRUE(c.lastUsed);
    EXPECT_EQ(c.state.content().links()[0].label, QString("cites"));
    EXPECT_EQ(storeOrder(c.state), std::vector<QString>{"earlier"});
    EXPECT_EQ(c.state.requests().linkLabelRevealProgressByID().at(c.link.id), 0);
    ASSERT_TRUE(testing::waitUntil(
        [&] { return c.state.requests().linkLabelRevealProgressByID().at(c.link.id) == 1; }));
    EXPECT_EQ(c.state.vornUndoManager().undoActionName(), "Apply OCR Label");
    Rect written = Rect::null();
    for (const InkStroke& stroke : testing::writtenWord("w", {230, 52}))
        for (const auto& sample : stroke.samples)
            written = written.united(Rect(sample.point.x, sample.point.y, 0, 0));
    EXPECT_EQ(c.state.requests().debugOCRRect(), written.insetBy(-14, -14));
    testing::drainEvents();
    ASSERT_FALSE(toasts.toasts.empty());
    EXPECT_EQ(toasts.toasts.back().message, "Label: cites");
    EXPECT_EQ(toasts.toasts.back().duration, 3.2);
    EXPECT_EQ(toasts.toasts.back().style, ToastStyle::info);
    EXPECT_EQ(toasts.toasts.back().actionLabel, QString("Undo"));

    c.state.vornUndoManager().undo();
    EXPECT_EQ(c.state.content().links()[0].label, std::nullopt);
    EXPECT_EQ(c.state.requests().linkLabelRevealProgressByID().at(c.link.id), 0);
    EXPECT_EQ(storeOrder(c.state), (std::vector<QString>{"earlier", "w0", "w1", "w2"}));
    // The handwriting's own "Draw Stroke" steps are gone: next is the step before it.
    EXPECT_EQ(c.state.vornUndoManager().undoActionName(), "Earlier");
    c.state.vornUndoManager().redo();
    EXPECT_EQ(c.state.content().links()[0].label, QString("cites"));
    EXPECT_EQ(storeOrder(c.state), std::vector<QString>{"earlier"});
}

TEST(LinkLabelDetectionHandlerTests, TheToastUndoLeavesALaterStepAlone) {
    LabelCanvas c;
    testing::ShownToasts toasts(c.toastManager);
    const std::vector<InkStroke> word = testing::writtenWord("w", {230, 52});
    commitInk(c.state, word);
    ASSERT_TRUE(c.handler.applyLabel(QStringLiteral("cites"), c.link.id, word));
    testing::drainEvents();
    const std::function<void()> undoFromToast = toasts.toasts.back().action;
    int laterUndone = 0;
    c.state.vornUndoManager().push(
        VornUndoAction{QStringLiteral("Create Link"), std::nullopt, {}, [&] { ++laterUndone; }, [] {}});
    undoFromToast();
    EXPECT_EQ(laterUndone, 0);
    EXPECT_EQ(c.state.content().links()[0].label, QString("cites"));
    c.state.vornUndoManager().undo();
    undoFromToast();
    EXPECT_EQ(c.state.content().links()[0].label, std::nullopt);
}

TEST(LinkLabelDetectionHandlerTests, StrokesJoinAClusterWhileCloseInTimeAndSpace) {
    struct Row {
        const char* name;
        std::chrono::milliseconds after;
        double beyond; // world points right of the cluster's bounds
        bool joins;
    };
    const Row rows[] = {
        {"3.0 s later", 3000ms, 10, true},
        {"3.5 s later", 3500ms, 10, false},
        {"79 points beyond", 500ms, 79, true},
        {"81 points beyond", 500ms, 81, false},
    };
    for (const Row& row : rows) {
        LabelCanvas c;
        c.write(testing::penStroke("a", {600, 300}, {620, 316}, 12, 0));
        const Rect first = c.handler.pendingClusterBounds();
        const double x = first.maxX() + row.beyond;
        c.write(testing::penStroke("b", {x, 300}, {x + 20, 316}, 12, 0), row.after);
        EXPECT_EQ(c.handler.pendingStrokes().size(), row.joins ? 2u : 1u) << row.name;
    }
    // A stroke without extent never joins.
    LabelCanvas c;
    InkStroke flat = testing::penStroke("flat", {600, 300}, {640, 300}, 12, 0);
    for (auto& sample : flat.samples)
        sample.point.y = 300;
    c.write(flat);
    EXPECT_TRUE(c.handler.pendingStrokes().empty());
}

TEST(LinkLabelDetectionHandlerTests, OnlyClustersWithinReachOfALinkAndAwayFromNodesMatch) {
    LabelCanvas c;
    const auto near = [&](Rect r) { return c.handler.findLinkNear(r); };
    // Straight below the curve's middle sample (t = 0.5 of its 20 steps).
    const auto curve = LinkGeometry::worldCurve(c.link, c.state.content().nodes(), {}, {});
    ASSERT_TRUE(curve);
    const Point middle = LinkGeometry::quadraticPoint(0.5, curve->source, curve->control, curve->target);
    const auto match = near(Rect(middle.x - 1, middle.y + 35, 2, 2));
    ASSERT_TRUE(match);
    EXPECT_EQ(match->linkID, c.link.id);
    EXPECT_NEAR(match->distance, 36, 1e-9);
    EXPECT_FALSE(near(Rect(middle.x - 1, middle.y + 36, 2, 2)));
    // Touching a node (within 6 points) is never a label.
    EXPECT_FALSE(near(Rect(122, 44, 10, 10)));
    // Of two links the nearer one wins.
    const Link lower = Link::make(QUuid::createUuid(), c.left.id, std::nullopt, Point{390, 70}, std::nullopt,
                                  std::nullopt, LinkType::dangling);
    c.state.upsertLink(lower);
    EXPECT_EQ(near(Rect(249, 58, 2, 2))->linkID, lower.id);
}

TEST(LinkLabelDetectionHandlerTests, WritingAtADanglingEndGoesToTheExcerptFlowAndNothingElse) {
    LabelCanvas c;
    auto flow = std::make_shared<TakingEndpointFlow>();
    c.handler.annotationFlowHandler = flow;
    const std::vector<InkStroke> word = testing::writtenWord("w", {230, 52});
    commitInk(c.state, word);
    EXPECT_TRUE(testing::run(c.handler.processCluster(word, Rect(230, 52, 38, 16))));
    EXPECT_EQ(flow->offered, 3);
    EXPECT_EQ(c.state.content().links()[0].label, std::nullopt);
    EXPECT_EQ(c.recognizer.calls, 0);
}

TEST(LinkLabelDetectionHandlerTests, TesseractReadsALabelWrittenBesideTheLink) {
    LabelCanvas c;
    TesseractTextRecognizer tesseract;
    ASSERT_TRUE(tesseract.isAvailable()) << "tesseract-ocr-eng is missing";
    c.state.markStore().textRecognizer = &tesseract;
    const std::vector<InkStroke> word =
        testing::tracedHandwriting(QStringLiteral("cites"), {225, 72}, 24, 11);
    commitInk(c.state, word);
    Rect bounds = Rect::null();
    for (const InkStroke& stroke : word)
        for (const auto& sample : stroke.samples)
            bounds = bounds.united(Rect(sample.point.x, sample.point.y, 0, 0));
    EXPECT_TRUE(testing::run(c.handler.processCluster(word, bounds)));
    EXPECT_EQ(c.state.content().links()[0].label, QString("cites"));
    EXPECT_EQ(storeOrder(c.state), std::vector<QString>{"earlier"});
}

TEST(LinkLabelDetectionHandlerTests, LongLabelsAreShortenedInTheToast) {
    EXPECT_EQ(labelToastMessage(QString(25, u'a')), "Label: " + QString(25, u'a'));
    EXPECT_EQ(labelToastMessage(QString(30, u'b')), "Label: " + QString(23, u'b') + "…");
}

} // namespace
} // namespace vorn
