#include "Vorn/Canvas/CanvasDropTarget.h"
#include "Vorn/Canvas/Presentation/CanvasDropGhostState.h"
#include "Vorn/Canvas/Presentation/CanvasDropPayload.h"
#include "Vorn/Canvas/Presentation/NoteExcerptTransferable.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/settings/PostHogAnalyticsService.h"

#include "CanvasStateServicesTestSupport.h"
#include "EventLoopTestSupport.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace vorn {
namespace {

// Every publication of a ghost: the point and the fade it asks for.
struct GhostRecord {
    explicit GhostRecord(CanvasDropGhostState& ghost) {
        QObject::connect(&ghost, &CanvasDropGhostState::centerWorldChanged,
                         [this](const std::optional<Point>& c, int fade) { changes.emplace_back(c, fade); });
    }
    std::vector<std::pair<std::optional<Point>, int>> changes;
};

TEST(CanvasDropGhostState, PublishesOnlyChangesOfThePoint) {
    CanvasDropGhostState ghost;
    GhostRecord record(ghost);
    ghost.update(Point{1, 2});
    ghost.update(Point{1, 2});
    ghost.update(Point{1, 3});
    ghost.clear();
    ghost.clear();
    ghost.update(std::nullopt);
    using Change = std::pair<std::optional<Point>, int>;
    EXPECT_EQ(record.changes, (std::vector<Change>{
                                  {Point{1, 2}, 0}, {Point{1, 3}, 0}, {std::nullopt, 0}, {std::nullopt, 0}}));
}

TEST(CanvasDropGhostState, ALandingSurvivesTheSessionEndAndFadesAfterItsHold) {
    CanvasDropGhostState ghost;
    GhostRecord record(ghost);
    ghost.update(Point{4, 4});
    ghost.setLandingID(QUuid::createUuid());
    ghost.clearUnlessLanding();
    EXPECT_EQ(ghost.centerWorld(), (Point{4, 4}));

    QElapsedTimer waited;
    waited.start();
    ghost.scheduleLandingClear();
    EXPECT_TRUE(ghost.landingID());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ghost.centerWorld(); }, 5000));
    EXPECT_GE(waited.elapsed(), CanvasDropGhostState::landingHoldMilliseconds - 5);
    EXPECT_FALSE(ghost.landingID());
    ASSERT_EQ(record.changes.size(), 2u);
    EXPECT_EQ(record.changes.back(), (std::pair<std::optional<Point>, int>{std::nullopt, 150}));
}

TEST(CanvasDropGhostState, ANewDragCancelsThePendingFade) {
    CanvasDropGhostState ghost;
    ghost.update(Point{4, 4});
    ghost.setLandingID(QUuid::createUuid());
    ghost.scheduleLandingClear();
    ghost.update(Point{9, 9});
    QTest::qWait(CanvasDropGhostState::landingHoldMilliseconds + 100);
    EXPECT_EQ(ghost.centerWorld(), (Point{9, 9}));

    // Without a landing nothing is scheduled, and clearUnlessLanding hides.
    ghost.scheduleLandingClear();
    QTest::qWait(CanvasDropGhostState::landingHoldMilliseconds + 100);
    EXPECT_EQ(ghost.centerWorld(), (Point{9, 9}));
    ghost.clearUnlessLanding();
    EXPECT_FALSE(ghost.centerWorld());
}

// --- Payload --------------------------------------------------------------

NoteExcerptSelection sampleSelection() {
    return NoteExcerptSelection(QUuid::createUuid(), TextRange{3, 5}, QStringLiteral("hello"));
}

class CanvasDropPayloadTests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QDir(folder.path()).mkpath("Vault/sub");
        QDir(folder.path()).mkpath("Outside");
    }
    QUrl vaultRoot() const { return QUrl::fromLocalFile(folder.filePath("Vault")); }
    VaultEntryTransferable entry(const QString& relative) const {
        return {QFileInfo(relative).fileName(), QUrl::fromLocalFile(folder.filePath(relative)), false};
    }
    std::optional<CanvasDropPayload> load(std::vector<CanvasDropItem> items) const {
        return testing::run(CanvasDropPayload::load(std::move(items), {vaultRoot()}));
    }
    static CanvasDropItem jsonItem(QByteArray json) { return {{{QStringLiteral("application/json"), json}}}; }
    static CanvasDropItem excerptItem(QByteArray json) {
        return {{{QStringLiteral("com.vorn.note-excerpt-selection"), json}}};
    }

    QTemporaryDir folder;
};

TEST_F(CanvasDropPayloadTests, AnExcerptDecidesAloneAndEntriesThatFailAreSkipped) {
    const NoteExcerptSelection selection = sampleSelection();
    const QByteArray a = entry("Vault/a.md").toJSON();
    const QByteArray b = entry("Vault/sub/b.md").toJSON();
    struct Row {
        const char* name;
        std::vector<CanvasDropItem> items;
        std::optional<CanvasDropPayload> expected;
    };
    const Row rows[] = {
        {"excerpt after entries",
         {jsonItem(a), excerptItem(NoteExcerptTransferable{selection}.toJSON())},
         CanvasDropPayload::excerpt(selection)},
        {"broken excerpt hides the entries", {jsonItem(a), excerptItem("{\"selection\": 1}")}, std::nullopt},
        {"one of three entries fails",
         {jsonItem(a), jsonItem("{\"name\": \"x\"}"), jsonItem(b)},
         CanvasDropPayload::vaultEntries({entry("Vault/a.md"), entry("Vault/sub/b.md")})},
        {"JSON that is no entry", {jsonItem("[1, 2]")}, std::nullopt},
        {"entries outside the Vault",
         {jsonItem(entry("Outside/x.md").toJSON()), jsonItem(entry("Vault/../Outside/y.md").toJSON()),
          jsonItem(VaultEntryTransferable{"z", QUrl("https://example.com/z.md"), false}.toJSON())},
         std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(load(row.items), row.expected) << row.name;
}

TEST_F(CanvasDropPayloadTests, AnEntryLinkedOutOfTheVaultIsSkipped) {
    ASSERT_TRUE(QFile::link(folder.filePath("Outside"), folder.filePath("Vault/escape")));
    EXPECT_EQ(
        load({jsonItem(entry("Vault/escape/secret.md").toJSON()), jsonItem(entry("Vault/a.md").toJSON())}),
        CanvasDropPayload::vaultEntries({entry("Vault/a.md")}));
}

TEST_F(CanvasDropPayloadTests, OnlyOurOwnDragsCarryVaultEntries) {
    QMimeData mime;
    CanvasDropPayload::writeVaultEntries(mime, {entry("Vault/a.md"), entry("Vault/sub/b.md")});
    EXPECT_TRUE(mime.hasFormat("application/json"));
    EXPECT_TRUE(CanvasDropPayload::hasAcceptedType(mime));

    EXPECT_EQ(load(CanvasDropPayload::items(mime, true)),
              CanvasDropPayload::vaultEntries({entry("Vault/a.md"), entry("Vault/sub/b.md")}));
    EXPECT_TRUE(CanvasDropPayload::items(mime, false).empty());

    // Plain JSON of another program, even naming a Vault file, is no entry.
    QMimeData foreign;
    entry("Vault/a.md").writeTo(foreign);
    EXPECT_TRUE(CanvasDropPayload::items(foreign, true).empty());
    EXPECT_TRUE(CanvasDropPayload::items(foreign, false).empty());

    // A private list that is not an array gives no items.
    QMimeData broken;
    broken.setData(CanvasDropPayload::vaultEntriesMimeType, "{\"name\": 1");
    EXPECT_TRUE(CanvasDropPayload::items(broken, true).empty());
}

TEST_F(CanvasDropPayloadTests, AnExcerptTransferableRoundTripsAndRefusesOtherJSON) {
    const NoteExcerptTransferable transferable{sampleSelection()};
    EXPECT_EQ(NoteExcerptTransferable::fromJSON(transferable.toJSON()), transferable);
    for (const char* bad : {"", "[]", "{}", "{\"selection\": {\"noteID\": 3}}", "{\"selection\""})
        EXPECT_FALSE(NoteExcerptTransferable::fromJSON(bad)) << bad;
}

// --- Target ---------------------------------------------------------------

class CanvasDropTargetTests : public ::testing::Test {
protected:
    void SetUp() override {
        state.canvasTabs().canvasDidLoad(QUuid::createUuid(), false);
        ASSERT_TRUE(state.hasOpenCanvas());
        state.setCurrentCanvasPath(canvas);
        state.metalRuntime().setViewport(2, Point{100, 50});
        view.resize(400, 300);
        target.canvasState = &state;
        target.install(view);
        state.onShowExcerpt = [this](NoteExcerptSelection s,
                                     Point at) -> QCoro::Task<std::optional<Excerpt>> {
            shown.emplace_back(std::move(s), at);
            Excerpt e;
            e.id = QUuid::createUuid();
            co_return e;
        };
    }
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state.dropGhost().centerWorld(); }, 2000));
    }

    bool enter(const QMimeData& mime, QPoint at) {
        QDragEnterEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
        return event.isAccepted();
    }
    bool move(const QMimeData& mime, QPoint at) {
        QDragMoveEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
        return event.isAccepted();
    }
    void drop(const QMimeData& mime, QPoint at) {
        QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }
    void leave() {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(&view, &event);
    }
    static std::unique_ptr<QMimeData> excerptMime(const NoteExcerptSelection& selection) {
        auto mime = std::make_unique<QMimeData>();
        mime->setData(NoteExcerptTransferable::typeIdentifier, NoteExcerptTransferable{selection}.toJSON());
        return mime;
    }

    const QUrl canvas = QUrl::fromLocalFile("/vault/.vorn/Canvases/Board.json");
    CanvasState state{vorn::testing::canvasStateServices()};
    QWidget view;
    PostHogAnalyticsService analytics;
    CanvasDropTarget target{analytics};
    std::vector<std::pair<NoteExcerptSelection, Point>> shown;
};

TEST_F(CanvasDropTargetTests, ADragIsRefusedWithoutAnOpenCanvasOrWhileOneIsInstalled) {
    const auto mime = excerptMime(sampleSelection());
    QMimeData text;
    text.setText("plain");
    EXPECT_FALSE(enter(text, {10, 10}));
    EXPECT_TRUE(enter(*mime, {10, 10}));
    leave();

    state.setIsInstallingLoadedCanvas(true);
    EXPECT_FALSE(enter(*mime, {10, 10}));
    state.setIsInstallingLoadedCanvas(false);
    state.setIsCanvasClosed(true);
    EXPECT_FALSE(enter(*mime, {10, 10}));
    state.setIsCanvasClosed(false);

    target.canvasState = nullptr;
    EXPECT_FALSE(enter(*mime, {10, 10}));
}

TEST_F(CanvasDropTargetTests, HoveringMovesTheGhostToTheWorldPointAndLeavingHidesIt) {
    const auto mime = excerptMime(sampleSelection());
    GhostRecord record(state.dropGhost());
    ASSERT_TRUE(enter(*mime, {300, 150}));
    EXPECT_EQ(state.dropGhost().centerWorld(), (Point{100, 50}));
    EXPECT_TRUE(move(*mime, {300, 150}));
    EXPECT_TRUE(move(*mime, {102, 52}));
    EXPECT_EQ(state.dropGhost().centerWorld(), (Point{1, 1}));
    EXPECT_EQ(record.changes.size(), 2u);
    leave();
    EXPECT_FALSE(state.dropGhost().centerWorld());
}

TEST_F(CanvasDropTargetTests, ADroppedExcerptLandsAtTheWorldPointAndTheGhostFades) {
    const NoteExcerptSelection selection = sampleSelection();
    const auto mime = excerptMime(selection);
    ASSERT_TRUE(enter(*mime, {300, 150}));
    testing::SignalCount handled(&target, &CanvasDropTarget::dropHandled);
    drop(*mime, {300, 150});
    EXPECT_TRUE(state.dropGhost().landingID());
    EXPECT_EQ(state.dropGhost().centerWorld(), (Point{100, 50}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.count() == 1; }, 5000));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, selection);
    EXPECT_EQ(shown[0].second, (Point{100, 50}));
    // Landed: the ghost stays for its hold, then fades.
    EXPECT_TRUE(state.dropGhost().centerWorld());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.dropGhost().centerWorld(); }, 5000));
}

TEST_F(CanvasDropTargetTests, TheHandlerGetsTheCanvasOfTheDropTime) {
    const auto mime = excerptMime(sampleSelection());
    ASSERT_TRUE(enter(*mime, {300, 150}));
    testing::SignalCount handled(&target, &CanvasDropTarget::dropHandled);
    drop(*mime, {300, 150});
    state.setCurrentCanvasPath(QUrl::fromLocalFile("/vault/.vorn/Canvases/Other.json"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.count() == 1; }, 5000));
    // Aimed at a canvas no longer shown: nothing is placed, the ghost goes.
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(state.dropGhost().centerWorld());
}

// Synthesised drags have no source object: they count as another program's.
TEST_F(CanvasDropTargetTests, JSONFromAnotherProgramReachesTheHandlerAsNothing) {
    QMimeData mime;
    CanvasDropPayload::writeVaultEntries(
        mime, {VaultEntryTransferable{"a.md", QUrl::fromLocalFile("/vault/a.md"), false}});
    ASSERT_TRUE(enter(mime, {300, 150}));
    testing::SignalCount handled(&target, &CanvasDropTarget::dropHandled);
    drop(mime, {300, 150});
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.count() == 1; }, 5000));
    EXPECT_TRUE(state.content().nodes().empty());
    EXPECT_FALSE(state.dropGhost().centerWorld());
    EXPECT_FALSE(state.dropGhost().landingID());
}

} // namespace
} // namespace vorn
