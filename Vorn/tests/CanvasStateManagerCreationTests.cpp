#include "Vorn/Canvas/CanvasCreationSession.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Window/CanvasCreationActions.h"
#include "Vorn/settings/PostHogAnalyticsService.h"

#include "CanvasStateManagerTestSupport.h"
#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "WindowServicesTestSupport.h"

#include <QDir>
#include <QDirIterator>

namespace vorn {
namespace {

using testing::CanvasStateManagerFixture;
using testing::LogLines;
using testing::makeNode;
using testing::RecordingCoordinator;

// Fails createNote once `okCalls` successful ones are used up. Every seed
// gets a factory of its own, so the count is shared by all factories made
// from the same budget.
class FailingFactory : public NodeFactory {
public:
    FailingFactory(VaultManager& m, CRDTCoordinator& c, std::shared_ptr<int> okCalls)
        : NodeFactory(m, c), okCalls_(std::move(okCalls)) {}
    QCoro::Task<std::expected<CreatedNode, VaultError>>
    createNote(QString content, Rect bounds, QString title, const CanvasStateAccess& state) override {
        if ((*okCalls_)-- <= 0)
            co_return std::unexpected(VaultError::operationFailed("seed failed"));
        co_return co_await NodeFactory::createNote(content, bounds, title, state);
    }

private:
    std::shared_ptr<int> okCalls_;
};

// Makes real notes whose nodes claim the reference of a node already on the canvas.
class DuplicatingFactory : public NodeFactory {
public:
    DuplicatingFactory(VaultManager& m, CRDTCoordinator& c, QString ref)
        : NodeFactory(m, c), ref_(std::move(ref)) {}
    QCoro::Task<std::expected<CreatedNode, VaultError>>
    createNote(QString content, Rect bounds, QString title, const CanvasStateAccess& state) override {
        auto created = co_await NodeFactory::createNote(content, bounds, title, state);
        if (created)
            created->node.ref = ref_;
        co_return created;
    }

private:
    QString ref_;
};

class CanvasStateManagerCreationTests : public CanvasStateManagerFixture {
protected:
    std::expected<QUrl, CanvasDocumentError> create(const QString& name,
                                                    std::optional<QUrl> folder = std::nullopt,
                                                    CanvasState* target = nullptr,
                                                    std::vector<CanvasSeedNode> seeds = {}) {
        return QCoro::waitFor(csm->createCanvas(name, folder, target, std::move(seeds)));
    }
};

TEST_F(CanvasStateManagerCreationTests, CanvasFileNamesFollowTheNameRules) {
    struct Row {
        QString name;
        bool inFolder;
        QString fileName;
    };
    const std::vector<Row> rows{
        {"Q1/Q2: plan.txt", false, "Q1-Q2- plan.json"},
        {"Roadmap.json", true, "Roadmap.json"},
        {"Roadmap", true, "Roadmap.json"},
        {"notes.old/plan", false, "notes.old-plan.json"},
        {"../../escape", true, "..-..-escape.json"},
    };
    const QUrl folderURL = QUrl::fromLocalFile(vaultFile("Projects"));
    for (const Row& row : rows) {
        auto url = csm->canvasFileURL(row.name, row.inFolder ? std::optional<QUrl>(folderURL) : std::nullopt);
        ASSERT_TRUE(url) << row.name.toStdString();
        EXPECT_EQ(QFileInfo(url->toLocalFile()).fileName(), row.fileName) << row.name.toStdString();
        const QString expectedFolder = row.inFolder ? vaultFile("Projects") : storageFile("").chopped(1);
        EXPECT_EQ(QFileInfo(url->toLocalFile()).path(), expectedFolder) << row.name.toStdString();
    }
    manager->reset();
    EXPECT_EQ(csm->canvasFileURL("X", std::nullopt).error(), VaultError::vaultNotInitialized());
    EXPECT_FALSE(csm->canvasFileExists("X", std::nullopt));
}

// A name with a NUL or another control character is refused with the name
// rules' text before anything is written: a canvas, its seed notes, a note
// or a folder. Before, "nul\0x" saved as "nul" and reported success.
TEST_F(CanvasStateManagerCreationTests, NamesWithControlCharactersAreRefused) {
    const auto refused =
        VaultError::operationFailed("Names cannot contain slashes, colons, or control characters.");
    const auto files = [&] {
        QStringList all;
        for (const QString& root : {vaultFile(""), storageFile("")}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                all << it.next();
        }
        all.sort();
        return all;
    };
    const QStringList before = files();
    for (const QString& name : {QString("nul") + QChar(0) + "x", QString("tab\there"), QString("bell\a"),
                                QString("line\nbreak"), QString("del") + QChar(0x7f)}) {
        SCOPED_TRACE(name.toUtf8().toHex().toStdString());
        CanvasSeedNode seed{"Seed", "Body", Point{0, 0}, std::nullopt};
        auto created = create(name, std::nullopt, nullptr, {seed});
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error(), CanvasDocumentError::vault(refused));
        auto inFolder = create(name, QUrl::fromLocalFile(vaultFile("Projects")));
        ASSERT_FALSE(inFolder);
        EXPECT_EQ(inFolder.error(), CanvasDocumentError::vault(refused));

        auto saved = QCoro::waitFor(manager->saveCanvas({{},
                                                         {},
                                                         {},
                                                         {},
                                                         CanvasMarks{},
                                                         std::nullopt,
                                                         std::nullopt,
                                                         QUrl::fromLocalFile(storageFile(name + ".json"))}));
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), refused);
        auto note =
            QCoro::waitFor(manager->createFile(QUrl::fromLocalFile(vaultFile(name + ".md")), QString("x")));
        ASSERT_FALSE(note);
        EXPECT_EQ(note.error(), refused);
        auto folder = QCoro::waitFor(manager->createFolder(QUrl::fromLocalFile(vaultFile(name))));
        ASSERT_FALSE(folder);
        EXPECT_EQ(folder.error(), refused);
    }
    EXPECT_EQ(files(), before);
    EXPECT_EQ(csm->saveCount(), 0);
}

TEST_F(CanvasStateManagerCreationTests, ANameCanBeCreatedOnceInOnePlace) {
    LogLines log;
    auto first = create("Ideas");
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(csm->canvasFileExists("Ideas", std::nullopt));
    EXPECT_EQ(csm->saveCount(), 1);
    EXPECT_TRUE(log.contains("✅ CanvasStateManager: Created canvas 'Ideas.json'"));
    auto second = create("Ideas");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), CanvasDocumentError::vault(VaultError::fileAlreadyExists("Ideas.json")));
}

TEST_F(CanvasStateManagerCreationTests,
       SeedsArePlacedAsNotesAndTheirOperationsReachNoDocumentWithoutATarget) {
    CanvasSeedNode seed{"Welcome", "Hello there", Point{100, 100}, std::nullopt};
    CanvasSeedNode sized{"Sized", "Body", Point{0, 0}, Size{40, 20}};
    auto url = create("Seeded", std::nullopt, nullptr, {seed, sized});
    ASSERT_TRUE(url) << url.error();
    auto loaded = manager->loadCanvas(*url, false);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->nodes.size(), 2u);
    const Size recommended = NoteNode::recommendedSize("Welcome");
    EXPECT_EQ(loaded->nodes[0].bounds, Rect(100 - recommended.width / 2, 100 - recommended.height / 2,
                                            recommended.width, recommended.height));
    EXPECT_EQ(loaded->nodes[1].bounds, Rect(-20, -10, 40, 20));
    EXPECT_TRUE(QFileInfo::exists(vaultFile("Welcome.md")));
    EXPECT_EQ(coordinator.count("writeNoteDocument"), 2);
    EXPECT_EQ(coordinator.count("commitCanvasOperations"), 0);
    EXPECT_TRUE(state->content().nodes().empty());
}

TEST_F(CanvasStateManagerCreationTests, WithATargetTheNewCanvasOpensAndCarriesItsSeedOperations) {
    const QUrl old = writeCanvas("Old", {makeNode("Before")});
    ASSERT_TRUE(QCoro::waitFor(csm->switchCanvas(old, *state, false)));
    csm->bindCRDTOperations(*state);
    coordinator.calls.clear();
    auto url =
        create("Fresh", std::nullopt, state.get(), {CanvasSeedNode{"Seed", "S", Point{}, std::nullopt}});
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(state->currentCanvasPath(), *url);
    EXPECT_EQ(csm->currentCanvasName(), "Fresh");
    ASSERT_EQ(state->content().nodes().size(), 1u);
    EXPECT_EQ(state->content().nodes()[0].title, "Seed");
    EXPECT_FALSE(state->vornUndoManager().canUndo());
    EXPECT_EQ(csm->lastOpenedCanvasURL({*url}), *url);
    EXPECT_EQ(state->canvasTabs().selectedCanvasURL(), *url);
    ASSERT_FALSE(state->operations().pendingCRDTOperations().empty());
    EXPECT_EQ(state->operations().pendingCRDTOperations().front().kind(),
              CanvasCRDTOperation::Kind::nodeUpsert);
    EXPECT_EQ(csm->crdtFlushEmitPath(), *url);
}

TEST_F(CanvasStateManagerCreationTests, AFailedSeedRestoresTheOpenMarkEditWithItsDraft) {
    const QUrl old = writeCanvas("Old");
    ASSERT_TRUE(QCoro::waitFor(csm->switchCanvas(old, *state, false)));
    Mark mark;
    mark.id = QUuid::createUuid();
    state->content().setMarks({mark});
    state->editSession().setEditingMarkID(mark.id);
    WritingDraft draft;
    draft.targetID = mark.id;
    draft.text = "half written";
    state->editSession().markTextDraft = draft;
    csm->setNodeFactoryMaker([this, okCalls = std::make_shared<int>(1)] {
        return std::make_unique<FailingFactory>(*manager, coordinator, okCalls);
    });
    auto url = create(
        "Broken", std::nullopt, state.get(),
        {CanvasSeedNode{"A", "a", Point{}, std::nullopt}, CanvasSeedNode{"B", "b", Point{}, std::nullopt}});
    ASSERT_FALSE(url);
    EXPECT_EQ(state->currentCanvasPath(), old);
    EXPECT_EQ(state->editSession().editingMarkID(), mark.id);
    ASSERT_TRUE(state->editSession().markTextDraft);
    EXPECT_EQ(state->editSession().markTextDraft->text, "half written");
    EXPECT_FALSE(QFileInfo::exists(storageFile("Broken.json")));
}

TEST_F(CanvasStateManagerCreationTests, ANodeWithABackingFileIsAddedWithOneUndoStep) {
    const QUrl url = writeCanvas("Board");
    ASSERT_TRUE(QCoro::waitFor(csm->switchCanvas(url, *state, false)));
    LogLines log;
    EXPECT_TRUE(QCoro::waitFor(csm->createNodeWithBackingFile("", "Thought", *state, Rect(0, 0, 200, 100))));
    ASSERT_EQ(state->content().nodes().size(), 1u);
    const NoteNode node = state->content().nodes()[0];
    EXPECT_EQ(node.ref, QString("Thought.md"));
    EXPECT_TRUE(QFileInfo::exists(vaultFile("Thought.md")));
    EXPECT_TRUE(state->vornUndoManager().canUndo());
    const auto tag = state->vornUndoManager().undoActionTag();
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->toLower(), node.id.toString(QUuid::WithoutBraces).toLower());
    EXPECT_TRUE(log.contains("with backing file"));
    EXPECT_EQ(coordinator.count("writeNoteDocument Thought.md"), 1);
}

TEST_F(CanvasStateManagerCreationTests, APreparedNodeCarriesTheCallersIdentifier) {
    const QUrl url = writeCanvas("Tutorial");
    ASSERT_TRUE(QCoro::waitFor(csm->switchCanvas(url, *state, false)));
    const QUuid id = QUuid::createUuid();
    auto node = QCoro::waitFor(
        csm->createPreparedNode(CanvasSeedNode{"Idea", "x", Point{50, 50}, std::nullopt}, id, *state));
    ASSERT_TRUE(node) << node.error();
    EXPECT_EQ(node->id, id);
    ASSERT_TRUE(state->content().node(id));
    auto second = QCoro::waitFor(csm->createPreparedNode(
        CanvasSeedNode{"Idea", "y", Point{0, 0}, std::nullopt}, QUuid::createUuid(), *state));
    ASSERT_TRUE(second);
    EXPECT_NE(second->title, node->title);
}

TEST_F(CanvasStateManagerCreationTests, APreparedNodeNeedsAnOpenCanvasAndFollowsNoSwitch) {
    auto none = QCoro::waitFor(csm->createPreparedNode(CanvasSeedNode{"X", "x", Point{}, std::nullopt},
                                                       QUuid::createUuid(), *state));
    ASSERT_FALSE(none);
    EXPECT_TRUE(none.error().isCancellation());
    EXPECT_FALSE(QFileInfo::exists(vaultFile("X.md")));

    // A switch while the note is written withdraws it.
    const QUrl a = writeCanvas("A");
    const QUrl b = writeCanvas("B");
    state->setCurrentCanvasPath(a);
    class SwitchingFactory : public NodeFactory {
    public:
        SwitchingFactory(VaultManager& m, CRDTCoordinator& c, CanvasState& s, QUrl to)
            : NodeFactory(m, c), state_(s), to_(std::move(to)) {}
        QCoro::Task<std::expected<CreatedNode, VaultError>>
        createNote(QString content, Rect bounds, QString title, const CanvasStateAccess& state) override {
            auto created = co_await NodeFactory::createNote(content, bounds, title, state);
            state_.setCurrentCanvasPath(to_);
            co_return created;
        }

    private:
        CanvasState& state_;
        QUrl to_;
    };
    csm->setNodeFactoryMaker(
        [&] { return std::make_unique<SwitchingFactory>(*manager, coordinator, *state, b); });
    auto switched = QCoro::waitFor(csm->createPreparedNode(
        CanvasSeedNode{"Moving", "x", Point{}, std::nullopt}, QUuid::createUuid(), *state));
    ASSERT_FALSE(switched);
    EXPECT_TRUE(switched.error().isCancellation());
    EXPECT_TRUE(state->content().nodes().empty());
    EXPECT_FALSE(QFileInfo::exists(vaultFile("Moving.md")));
}

TEST_F(CanvasStateManagerCreationTests, APreparedNodeCancelledBeforehandWritesNothing) {
    const QUrl url = writeCanvas("Tutorial");
    state->setCurrentCanvasPath(url);
    CancellationToken cancellation;
    cancellation.cancel();
    auto node = QCoro::waitFor(csm->createPreparedNode(CanvasSeedNode{"Early", "x", Point{}, std::nullopt},
                                                       QUuid::createUuid(), *state, cancellation));
    ASSERT_FALSE(node);
    EXPECT_TRUE(node.error().isCancellation());
    EXPECT_TRUE(state->content().nodes().empty());
    EXPECT_FALSE(QFileInfo::exists(vaultFile("Early.md")));
    EXPECT_EQ(coordinator.count("writeNoteDocument"), 0);
}

TEST_F(CanvasStateManagerCreationTests, APreparedNodeCancelledWhileWrittenIsWithdrawn) {
    const QUrl url = writeCanvas("Tutorial");
    state->setCurrentCanvasPath(url);
    // Cancels the caller's token once the note file is written.
    class CancellingFactory : public NodeFactory {
    public:
        CancellingFactory(VaultManager& m, CRDTCoordinator& c, CancellationToken token, bool& wroteFile)
            : NodeFactory(m, c), token_(std::move(token)), wroteFile_(wroteFile) {}
        QCoro::Task<std::expected<CreatedNode, VaultError>>
        createNote(QString content, Rect bounds, QString title, const CanvasStateAccess& state) override {
            auto created = co_await NodeFactory::createNote(content, bounds, title, state);
            wroteFile_ = created && created->node.ref &&
                         QFileInfo::exists(
                             QDir(vaultManager().vaultPath()->toLocalFile()).filePath(*created->node.ref));
            token_.cancel();
            co_return created;
        }

    private:
        CancellationToken token_;
        bool& wroteFile_;
    };
    CancellationToken cancellation;
    bool wroteFile = false;
    csm->setNodeFactoryMaker(
        [&] { return std::make_unique<CancellingFactory>(*manager, coordinator, cancellation, wroteFile); });
    const QUuid id = QUuid::createUuid();
    auto node = QCoro::waitFor(csm->createPreparedNode(CanvasSeedNode{"Late", "x", Point{}, std::nullopt}, id,
                                                       *state, cancellation));
    ASSERT_FALSE(node);
    EXPECT_TRUE(node.error().isCancellation());
    EXPECT_TRUE(wroteFile);
    EXPECT_FALSE(state->content().node(id));
    EXPECT_TRUE(state->content().nodes().empty());
    EXPECT_FALSE(QFileInfo::exists(vaultFile("Late.md")));
    EXPECT_EQ(coordinator.count("writeNoteDocument"), 0); // never published
}

TEST_F(CanvasStateManagerCreationTests, AFailedPublicationKeepsThePreparedNode) {
    const QUrl url = writeCanvas("Tutorial");
    state->setCurrentCanvasPath(url);
    coordinator.writeNoteFailures.push_back("sync down");
    std::optional<ToastData> shown;
    QObject::connect(&toasts, &ToastManager::toastShown, state.get(),
                     [&](const ToastData& toast) { shown = toast; });
    auto node = QCoro::waitFor(csm->createPreparedNode(CanvasSeedNode{"Kept", "x", Point{}, std::nullopt},
                                                       QUuid::createUuid(), *state));
    ASSERT_TRUE(node);
    EXPECT_EQ(state->content().nodes().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(vaultFile("Kept.md")));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->message, "Node saved. Sync could not finish.");
    EXPECT_EQ(shown->style, ToastStyle::error);
    EXPECT_EQ(shown->duration, 3.0);
}

TEST_F(CanvasStateManagerCreationTests, ANodeRefusedAsADuplicateIsNeitherReturnedNorCounted) {
    // Formerly the refused node was reported as created and its note stayed behind.
    testing::writeFile(vaultFile("Existing.md"), "x");
    NoteNode existing = makeNode("Existing");
    existing.ref = "Existing.md";
    const QUrl url = writeCanvas("Board", {existing});
    ASSERT_TRUE(QCoro::waitFor(csm->switchCanvas(url, *state, false)));
    csm->setNodeFactoryMaker(
        [this] { return std::make_unique<DuplicatingFactory>(*manager, coordinator, "Existing.md"); });

    auto prepared = QCoro::waitFor(csm->createPreparedNode(CanvasSeedNode{"Copy", "c", Point{}, std::nullopt},
                                                           QUuid::createUuid(), *state));
    EXPECT_FALSE(prepared);
    EXPECT_EQ(state->content().nodes().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(vaultFile("Copy.md")));

    LogLines log;
    EXPECT_FALSE(QCoro::waitFor(csm->createNodeWithBackingFile("", "Again", *state, Rect(0, 0, 10, 10))));
    EXPECT_EQ(state->content().nodes().size(), 1u);
    EXPECT_FALSE(state->vornUndoManager().canUndo());
    EXPECT_FALSE(QFileInfo::exists(vaultFile("Again.md")));
    // The factory reports the note it wrote; the manager reports no created node.
    EXPECT_FALSE(log.contains("✅ CanvasStateManager: Created node"));
    EXPECT_TRUE(log.contains("❌ CanvasStateManager: Failed to create node - "));
}

TEST_F(CanvasStateManagerCreationTests, ANamedNodeIsCountedAsCreatedOnlyWhenItWasAdded) {
    // Formerly "canvas_node_created" went out after every attempt, also a failed one.
    const QUrl url = writeCanvas("Board");
    ASSERT_TRUE(QCoro::waitFor(csm->switchCanvas(url, *state, false)));
    testing::RecordingAnalytics analytics;
    NodeFactory nodes{testing::testVaultManager(), testing::testCRDTCoordinator()};
    CanvasCreationSession session{nodes, analytics, toasts};
    QSettings settings(QDir(settingsDir.path()).filePath("tools.ini"), QSettings::IniFormat);
    DrawingToolState tools(Qt::black, true, ColorScheme::light, std::nullopt, true, settings);
    testing::WindowTestServices services;
    services.canvasStateManager = csm.get();
    services.analytics = &analytics;
    CanvasCreationActions actions(session, tools, *state, services.window());

    struct Row {
        const char* name;
        int factoryCalls; // successful note creations the factory allows
        bool created;
        const char* source;
    };
    const Row rows[] = {{"Works", 1, true, CanvasCreationActions::toolbarCreationSource},
                        {"Fails", 0, false, CanvasCreationActions::addButtonCreationSource}};
    for (const Row& row : rows) {
        auto budget = std::make_shared<int>(row.factoryCalls);
        csm->setNodeFactoryMaker(
            [this, budget] { return std::make_unique<FailingFactory>(*manager, coordinator, budget); });
        analytics.events.clear();
        const std::size_t before = state->content().nodes().size();
        QCoro::waitFor(actions.createNamedNode(row.name, Rect(0, 0, 200, 100), row.source));
        EXPECT_EQ(state->content().nodes().size(), before + (row.created ? 1 : 0)) << row.name;
        if (!row.created) {
            EXPECT_TRUE(analytics.events.empty()) << row.name;
            continue;
        }
        ASSERT_EQ(analytics.events.size(), 1u) << row.name;
        EXPECT_EQ(analytics.events[0].first, "canvas_node_created");
        EXPECT_EQ(analytics.events[0].second,
                  (QVariantMap{{QStringLiteral("creation_source"), QString::fromLatin1(row.source)}}));
    }
}

} // namespace
} // namespace vorn
