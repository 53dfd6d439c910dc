#include "Vorn/Canvas/Handlers/VornNodeCreationHandler.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Toasts/ToastManager.h"

#include "Vorn/Canvas/Ink/HandwritingRecognition.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"

#include "CanvasCoordinatorTestSupport.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::commitInk;
using testing::storeOrder;

// A configured AI step that refines every reading into one set text, the
// canvas's own while it lives (the services' one again after).
class RefiningAIClient final : public AIRecognitionClient {
public:
    RefiningAIClient(QString answer, CanvasState& canvas)
        : answer_(std::move(answer)), store_(canvas.markStore()), previous_(store_.aiRecognitionClient) {
        store_.aiRecognitionClient = this;
    }
    ~RefiningAIClient() override { store_.aiRecognitionClient = previous_; }
    QString baseAddress() const override { return QStringLiteral("http://127.0.0.1:9"); }
    QCoro::Task<std::expected<QString, QString>> refineRecognizedText(QString rawText, OCRContext) override {
        refined.push_back(rawText);
        co_return answer_;
    }
    std::vector<QString> refined;

private:
    QString answer_;
    CanvasMarkStore& store_;
    AIRecognitionClient* previous_;
};

class VornNodeCreationHandlerTests : public testing::OpenCanvasFixture {
protected:
    VornNodeCreationHandlerTests() : OpenCanvasFixture(QStringLiteral("Groceries\nmilk and eggs")) {}
    ToastManager toastManager;
    void SetUp() override {
        OpenCanvasFixture::SetUp();
        commitInk(*state, {testing::penStroke("far", {900, 900}, {960, 910})});
        commitInk(*state, testing::writtenWord("w", {100, 100}));
        state->requests().setVornCircle(circle);
        state->operations().discardPendingCRDTOperations();
    }
    void TearDown() override {
        // A title refinement may still run: it ends once the canvas is gone.
        state.reset();
        QThreadPool::globalInstance()->waitForDone();
        drain();
        QThreadPool::globalInstance()->waitForDone();
        drain();
    }
    VornNodeCreationResult finalize(NodeFactory& factory) {
        VornNodeCreationHandler handler(*state, factory, toastManager);
        return testing::run(handler.finalizeCircle(circle));
    }
    VornNodeCreationResult finalize() { return finalize(factory); }
    QString noteText(const QString& name) const {
        return QString::fromUtf8(testing::readFile(vaultFile(name)));
    }

    NodeFactory factory{*manager, coordinator};
    Rect circle = Rect(80, 80, 120, 80);
};

TEST_F(VornNodeCreationHandlerTests, ACircleAroundHandwritingBecomesANoteThatUndoesAndRedoes) {
    testing::ShownToasts toasts(toastManager);
    std::vector<OnboardingEvent> events;
    state->onOnboardingEvent = [&](const OnboardingEvent& e, const std::optional<QUrl>&) {
        events.push_back(e);
    };
    const VornNodeCreationResult result = finalize();
    ASSERT_TRUE(result.created());
    const std::optional<NoteNode> node = state->content().node(result.created()->nodeID);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->title, "Groceries");
    EXPECT_EQ(node->markdownContent, "milk and eggs");
    EXPECT_EQ(node->ref, QString("Groceries.md"));
    EXPECT_TRUE(node->isResizeLocked);
    EXPECT_EQ(node->bounds.center(), circle.center());
    EXPECT_GE(node->bounds.width(), 120);
    EXPECT_EQ(result.created()->sourceBounds, circle);
    EXPECT_EQ(result.created()->nodeBounds, node->bounds);
    EXPECT_EQ(noteText("Groceries.md"), "milk and eggs");
    EXPECT_EQ(storeOrder(*state), std::vector<QString>{"far"});
    EXPECT_FALSE(state->requests().vornCircle());
    ASSERT_TRUE(state->requests().poofEffect());
    EXPECT_EQ(state->requests().poofEffect()->location, circle.center());
    EXPECT_EQ(state->vornUndoManager().undoActionName(), "Circle Note");
    EXPECT_EQ(state->vornUndoManager().undoActionTag(), node->id.toString(QUuid::WithoutBraces).toUpper());
    ASSERT_EQ(events.size(), 1u);
    testing::drainEvents();
    ASSERT_FALSE(toasts.toasts.empty());
    const ToastData& toast = toasts.toasts.back();
    EXPECT_EQ(toast.message, "Note created");
    EXPECT_EQ(toast.style, ToastStyle::circleNote);
    EXPECT_EQ(toast.duration, 4);
    EXPECT_EQ(toast.actionLabel, QString("Undo"));

    // The note is edited, then the circle undone and redone: the edit returns.
    testing::writeFile(vaultFile("Groceries.md"), "milk, eggs and bread");
    state->vornUndoManager().undo();
    EXPECT_FALSE(state->content().node(node->id));
    EXPECT_FALSE(QFile::exists(vaultFile("Groceries.md")));
    EXPECT_EQ(storeOrder(*state), (std::vector<QString>{"far", "w0", "w1", "w2"}));
    state->vornUndoManager().redo();
    EXPECT_TRUE(state->content().node(node->id));
    EXPECT_EQ(noteText("Groceries.md"), "milk, eggs and bread");
    EXPECT_EQ(storeOrder(*state), std::vector<QString>{"far"});
}

TEST_F(VornNodeCreationHandlerTests, ARecognisedTitleIsOneFileNameComponentInTheVaultRoot) {
    struct Row {
        QString read;
        QString title;
    };
    const Row rows[] = {
        {QStringLiteral("../../outside"), QStringLiteral("-..-outside")},
        {QStringLiteral(".hidden plan"), QStringLiteral("hidden plan")},
        {QStringLiteral("a\\b"), QStringLiteral("a-b")},
        {QStringLiteral("x") + QChar(0) + QStringLiteral("y"), QStringLiteral("x-y")},
        {QStringLiteral(".."), QStringLiteral("New Note")},
    };
    int reads = 0;
    for (const Row& row : rows) {
        recognizer.setText(row.read);
        commitInk(*state, testing::writtenWord("w", {100, 100}));
        const VornNodeCreationResult result = finalize();
        ASSERT_TRUE(result.created()) << row.read.toStdString();
        const NoteNode node = *state->content().node(result.created()->nodeID);
        EXPECT_EQ(node.title, row.title) << row.read.toStdString();
        EXPECT_TRUE(QFile::exists(vaultFile(row.title + ".md"))) << row.read.toStdString();
        // The title refinement reads the same text again and keeps the title.
        reads += 2;
        ASSERT_TRUE(testing::waitUntil([&] { return recognizer.calls == reads; }));
        drain();
        EXPECT_EQ(state->content().node(node.id)->title, row.title);
    }
    EXPECT_FALSE(QFile::exists(QDir(root().toLocalFile()).filePath("../outside.md")));
}

TEST_F(VornNodeCreationHandlerTests, AFailedCreationClearsTheCircleAndSaysSo) {
    testing::ShownToasts toasts(toastManager);
    testing::FailingNoteFactory failing(*manager, coordinator);
    EXPECT_EQ(finalize(failing), VornNodeCreationResult::notCreated());
    EXPECT_FALSE(state->requests().vornCircle());
    EXPECT_TRUE(state->content().nodes().empty());
    EXPECT_FALSE(state->vornUndoManager().canUndo());
    EXPECT_EQ(storeOrder(*state), (std::vector<QString>{"far", "w0", "w1", "w2"}));
    testing::drainEvents();
    ASSERT_EQ(toasts.toasts.size(), 1u);
    EXPECT_EQ(toasts.toasts[0].message, "The note could not be created.");
    EXPECT_EQ(toasts.toasts[0].style, ToastStyle::error);
}

TEST_F(VornNodeCreationHandlerTests, TheToastUndoTakesBackOnlyItsOwnNote) {
    testing::ShownToasts toasts(toastManager);
    const VornNodeCreationResult result = finalize();
    ASSERT_TRUE(result.created());
    testing::drainEvents();
    const std::function<void()> undoFromToast = toasts.toasts.back().action;
    int laterUndone = 0;
    state->vornUndoManager().push(
        VornUndoAction{QStringLiteral("Move Ink"), std::nullopt, {}, [&] { ++laterUndone; }, [] {}});
    undoFromToast();
    EXPECT_EQ(laterUndone, 0);
    EXPECT_TRUE(state->content().node(result.created()->nodeID));
    state->vornUndoManager().undo();
    undoFromToast();
    EXPECT_FALSE(state->content().node(result.created()->nodeID));
}

TEST_F(VornNodeCreationHandlerTests, ACircleAroundATextMarkTakesItsTextAndMovesItsLinksToTheNote) {
    circle = Rect(60, 60, 400, 200);
    state->metalRuntime().applyInkMutations(
        {InkMutation::deletion("w0"), InkMutation::deletion("w1"), InkMutation::deletion("w2")});
    Mark text = Mark::typedText(QStringLiteral("Plan\nstep one"), {100, 100});
    state->markStore().addMark(text);
    ASSERT_TRUE(state->markStore().markBounds(text.id));
    ASSERT_TRUE(circle.contains(*state->markStore().markBounds(text.id)))
        << *state->markStore().markBounds(text.id);
    const NoteNode source = testing::makeNode(QStringLiteral("Source"), Rect(600, 100, 120, 80));
    testing::placeNodes(*state, {source});
    Link comment = testing::makeLink(source.id, source.id, LinkType::annotation);
    comment.targetNodeID.reset();
    comment.targetMarkID = text.id;
    comment.style.sourceArrow = true;
    state->upsertLink(comment);
    state->operations().discardPendingCRDTOperations();

    const VornNodeCreationResult result = finalize();
    ASSERT_TRUE(result.created());
    const QUuid nodeID = result.created()->nodeID;
    EXPECT_EQ(state->content().node(nodeID)->title, "Plan");
    EXPECT_EQ(state->content().node(nodeID)->markdownContent, "step one");
    EXPECT_TRUE(state->content().marks().empty());
    ASSERT_EQ(state->content().links().size(), 1u);
    EXPECT_EQ(state->content().links()[0].id, comment.id);
    EXPECT_EQ(state->content().links()[0].type, LinkType::interfile);
    EXPECT_EQ(state->content().links()[0].targetNodeID, nodeID);
    EXPECT_EQ(state->content().links()[0].style.arrowheadStyle, ArrowheadStyle::arrow);
    EXPECT_EQ(recognizer.calls, 0); // a text mark needs no reading, and there was no loose ink

    state->vornUndoManager().undo();
    EXPECT_EQ(state->content().marks().size(), 1u);
    ASSERT_EQ(state->content().links().size(), 1u);
    EXPECT_EQ(state->content().links()[0].targetMarkID, text.id);
    state->vornUndoManager().redo();
    EXPECT_TRUE(state->content().marks().empty());
    EXPECT_EQ(state->content().links().at(0).targetNodeID, nodeID);
}

TEST_F(VornNodeCreationHandlerTests, TheAIStepRefinesTheTitleOfANoteMadeFromLooseInk) {
    RefiningAIClient ai(QStringLiteral("Grocery list"), *state);
    const VornNodeCreationResult result = finalize();
    ASSERT_TRUE(result.created());
    const QUuid nodeID = result.created()->nodeID;
    ASSERT_TRUE(testing::waitUntil([&] { return state->content().node(nodeID)->title == "Grocery list"; }));
    EXPECT_EQ(ai.refined, std::vector<QString>{"Groceries\nmilk and eggs"});
    EXPECT_EQ(state->content().node(nodeID)->ref, QString("Grocery list.md"));
    EXPECT_TRUE(QFile::exists(vaultFile("Grocery list.md")));
    EXPECT_EQ(state->requests().debugOCRRect(), circle.insetBy(-14, -14));
}

TEST_F(VornNodeCreationHandlerTests, ARefinedTitleThatIsTakenOrComesAfterARenameChangesNothing) {
    EXPECT_FALSE(isTitleAvailable(QStringLiteral("a/b"), QUuid::createUuid(),
                                  {testing::makeNode(QStringLiteral("a-b"))}));
    const NoteNode self = testing::makeNode(QStringLiteral("Idea"));
    EXPECT_TRUE(isTitleAvailable(QStringLiteral("Idea"), self.id, {self}));
    EXPECT_TRUE(isTitleAvailable(QStringLiteral("idea"), QUuid::createUuid(), {self}));

    testing::placeNodes(*state, {testing::makeNode(QStringLiteral("Grocery list"))});
    RefiningAIClient ai(QStringLiteral("Grocery list"), *state);
    const VornNodeCreationResult result = finalize();
    ASSERT_TRUE(result.created());
    ASSERT_TRUE(testing::waitUntil([&] { return !ai.refined.empty(); }));
    testing::drainEvents();
    EXPECT_EQ(state->content().node(result.created()->nodeID)->title, "Groceries");
}

} // namespace
} // namespace vorn
