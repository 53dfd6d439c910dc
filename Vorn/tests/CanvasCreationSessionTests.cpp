#include "Vorn/Canvas/CanvasCreationSession.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"

#include "CanvasStateManagerTestSupport.h"
#include "CanvasStateTestSupport.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using Action = CanvasCreationSession::FinishAction;

// The real factory, with a hook that runs right after the note was made
// (while the session still waits for it) and a publication that can fail.
class ObservedNodeFactory final : public NodeFactory {
public:
    using NodeFactory::NodeFactory;
    QCoro::Task<std::expected<CreatedNode, VaultError>>
    createNote(QString content, Rect bounds, QString title, const CanvasStateAccess& canvas) override {
        ++creations;
        if (failCreation)
            co_return std::unexpected(VaultError::operationFailed(QStringLiteral("disk full")));
        auto created = co_await NodeFactory::createNote(content, bounds, title, canvas);
        if (afterCreation)
            afterCreation();
        co_return created;
    }
    QCoro::Task<std::expected<void, QString>> publishCreatedNote(CreatedNode created) override {
        ++publications;
        if (failPublication)
            co_return std::unexpected(QStringLiteral("offline"));
        co_return co_await NodeFactory::publishCreatedNote(std::move(created));
    }
    std::function<void()> afterCreation;
    bool failCreation = false;
    bool failPublication = false;
    int creations = 0;
    int publications = 0;
};

class CanvasCreationSessionTests : public testing::CanvasStateManagerFixture {
protected:
    void SetUp() override {
        CanvasStateManagerFixture::SetUp();
        state->vaultRoot = root();
        state->noteFileVault = manager.get();
        state->setCurrentCanvasPath(storageURL("Board.json"));
    }
    std::expected<void, VaultError> finish(Action action) {
        return testing::run(session.finish(action, *state));
    }
    void beginNode(const QString& title, Rect bounds = Rect(0, 0, 300, 200)) {
        session.begin(RectangleCreationKind::node, bounds);
        auto draft = *session.draft();
        draft.title = title;
        session.setDraft(draft);
    }
    QStringList notesInVault() const { return QDir(root().toLocalFile()).entryList({"*.md"}, QDir::Files); }

    ObservedNodeFactory factory{*manager, coordinator};
    testing::RecordingAnalytics analytics;
    ToastManager toasts;
    CanvasCreationSession session{factory, analytics, toasts};
};

TEST_F(CanvasCreationSessionTests, DraftBoundsAreNormalisedExceptForANonEmptyRegion) {
    struct Row {
        RectangleCreationKind kind;
        Rect given;
        Rect expected;
    };
    const Row rows[] = {
        {RectangleCreationKind::node, Rect(0, 0, 40, 20), Rect(-70, -40, 180, 100)},
        {RectangleCreationKind::node, Rect(10, 10, 400, 300), Rect(10, 10, 400, 300)},
        {RectangleCreationKind::region, Rect(0, 0, 40, 20), Rect(0, 0, 40, 20)},
        {RectangleCreationKind::region, Rect(50, 50, 0, 0), Rect(-40, 0, 180, 100)},
    };
    for (const Row& row : rows) {
        session.begin(row.kind, row.given);
        ASSERT_TRUE(session.draft());
        EXPECT_EQ(session.draft()->kind, row.kind);
        EXPECT_EQ(session.draft()->boundsWorld, row.expected) << caseName(row.kind);
        EXPECT_TRUE(session.draft()->title.isEmpty());
    }
}

TEST_F(CanvasCreationSessionTests, EachBeginStartsANewDraft) {
    session.begin(RectangleCreationKind::node, Rect(0, 0, 200, 100));
    const QUuid first = session.draft()->id;
    session.begin(RectangleCreationKind::region, Rect(0, 0, 200, 100));
    EXPECT_NE(session.draft()->id, first);
    EXPECT_EQ(session.draft()->kind, RectangleCreationKind::region);
}

TEST_F(CanvasCreationSessionTests, AnEmptyNodeTitleStaysOnReturnAndGoesOnClickAway) {
    beginNode(QStringLiteral("  \n "));
    EXPECT_TRUE(finish(Action::returnKey));
    ASSERT_TRUE(session.draft());
    EXPECT_TRUE(finish(Action::clickAway));
    EXPECT_FALSE(session.draft());
    EXPECT_EQ(factory.creations, 0);
    EXPECT_TRUE(state->content().nodes().empty());
    EXPECT_FALSE(state->vornUndoManager().canUndo());
}

TEST_F(CanvasCreationSessionTests, EscapeDropsADraftWithATitle) {
    beginNode(QStringLiteral("Plan"));
    EXPECT_TRUE(finish(Action::escape));
    EXPECT_FALSE(session.draft());
    EXPECT_EQ(factory.creations, 0);
}

TEST_F(CanvasCreationSessionTests, ARegionBecomesAGroupEvenWithoutATitle) {
    for (const QString& title : {QStringLiteral(""), QStringLiteral("  Sprint  ")}) {
        session.begin(RectangleCreationKind::region, Rect(5, 5, 40, 20));
        auto draft = *session.draft();
        draft.title = title;
        session.setDraft(draft);
        EXPECT_TRUE(finish(Action::returnKey));
        EXPECT_FALSE(session.draft());
        EXPECT_FALSE(session.isCommitting());
        ASSERT_FALSE(state->content().diagramPrimitives().empty());
        const DiagramPrimitive& group = state->content().diagramPrimitives().back();
        EXPECT_EQ(group.bounds, Rect(5, 5, 40, 20));
        EXPECT_EQ(group.title.value_or(QString()), title.trimmed());
        EXPECT_EQ(state->vornUndoManager().undoActionName(), QString("Create Group"));
        EXPECT_EQ(state->selection().selectedDiagramPrimitiveID(), group.id);
    }
}

TEST_F(CanvasCreationSessionTests, ANamedNodeIsCreatedWithOneUndoStepAndAnalytics) {
    beginNode(QStringLiteral("  Roadmap \n"), Rect(0, 0, 40, 20));
    EXPECT_TRUE(finish(Action::returnKey));
    EXPECT_FALSE(session.draft());
    EXPECT_FALSE(session.isCommitting());
    ASSERT_EQ(state->content().nodes().size(), 1u);
    const NoteNode node = state->content().nodes().front();
    EXPECT_EQ(node.title, "Roadmap");
    EXPECT_EQ(node.bounds, Rect(-70, -40, 180, 100));
    EXPECT_EQ(node.ref, QString("Roadmap.md"));
    EXPECT_TRUE(QFile::exists(vaultFile("Roadmap.md")));
    EXPECT_TRUE(state->content().nodeIDsWithSuppressedAppearAnimation().contains(node.id));
    EXPECT_EQ(state->vornUndoManager().undoActionName(), QString("Create Node"));
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(analytics.events[0].first, "canvas_node_created");
    EXPECT_EQ(analytics.events[0].second,
              (QVariantMap{{QStringLiteral("creation_source"), QStringLiteral("toolbar_create_mac")}}));
    EXPECT_TRUE(testing::waitUntil([&] { return factory.publications == 1; }));

    // Undo removes the node and discards its file; redo brings both back.
    state->vornUndoManager().undo();
    EXPECT_TRUE(state->content().nodes().empty());
    EXPECT_FALSE(QFile::exists(vaultFile("Roadmap.md")));
    state->vornUndoManager().redo();
    EXPECT_EQ(state->content().nodes().size(), 1u);
    EXPECT_TRUE(QFile::exists(vaultFile("Roadmap.md")));
}

TEST_F(CanvasCreationSessionTests, AFailedCreationKeepsTheDraftAndReportsTheError) {
    factory.failCreation = true;
    beginNode(QStringLiteral("Plan"));
    const auto finished = finish(Action::returnKey);
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error(), VaultError::operationFailed(QStringLiteral("disk full")));
    ASSERT_TRUE(session.draft());
    EXPECT_EQ(session.draft()->title, "Plan");
    EXPECT_FALSE(session.isCommitting());
    EXPECT_TRUE(state->content().nodes().empty());
}

TEST_F(CanvasCreationSessionTests, BeginAndFinishAreIgnoredWhileCommitting) {
    beginNode(QStringLiteral("Plan"));
    const QUuid id = session.draft()->id;
    bool escapeEnded = false;
    factory.afterCreation = [&] {
        EXPECT_TRUE(session.isCommitting());
        session.begin(RectangleCreationKind::region, Rect(0, 0, 50, 50));
        escapeEnded = testing::run(session.finish(Action::escape, *state)).has_value();
        EXPECT_EQ(session.draft()->id, id);
    };
    EXPECT_TRUE(finish(Action::returnKey));
    EXPECT_TRUE(escapeEnded);
    EXPECT_EQ(state->content().nodes().size(), 1u);
    EXPECT_EQ(factory.creations, 1);
}

// A canvas switch, or a new draft replacing the one being committed, while
// the note is made: the note goes again and no undo step is recorded.
TEST_F(CanvasCreationSessionTests, AChangeDuringTheCreationWithdrawsTheNote) {
    const std::function<void()> changes[] = {
        [&] { state->setCurrentCanvasPath(storageURL("Other.json")); },
        [&] {
            session.setDraft(CanvasCreationSession::Draft{QUuid::createUuid(), RectangleCreationKind::node,
                                                          Rect(0, 0, 180, 100), QStringLiteral("x")});
        },
    };
    for (const auto& change : changes) {
        analytics.events.clear();
        state->setCurrentCanvasPath(storageURL("Board.json"));
        beginNode(QStringLiteral("Withdrawn"));
        factory.afterCreation = change;
        EXPECT_TRUE(finish(Action::returnKey));
        EXPECT_FALSE(session.draft());
        EXPECT_FALSE(session.isCommitting());
        EXPECT_TRUE(state->content().nodes().empty());
        EXPECT_FALSE(state->vornUndoManager().canUndo());
        EXPECT_TRUE(notesInVault().isEmpty()) << notesInVault().join(",").toStdString();
        EXPECT_TRUE(analytics.events.empty());
    }
}

TEST_F(CanvasCreationSessionTests, AFailedPublicationKeepsTheNodeAndShowsAToast) {
    testing::ShownToasts toasts(this->toasts);
    factory.failPublication = true;
    beginNode(QStringLiteral("Offline"));
    EXPECT_TRUE(finish(Action::returnKey));
    ASSERT_TRUE(testing::waitUntil([&] { return !toasts.toasts.empty(); }));
    const ToastData& toast = toasts.toasts.back();
    EXPECT_EQ(toast.message, "Node saved. Sync could not finish.");
    EXPECT_EQ(toast.style, ToastStyle::error);
    EXPECT_EQ(toast.duration, 3.0);
    EXPECT_EQ(state->content().nodes().size(), 1u);
    EXPECT_FALSE(session.draft());
}

} // namespace
} // namespace vorn
