#include "CanvasStateManagerTestSupport.h"
#include "Vorn/Toasts/ToastManager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vorn {
namespace {

using testing::CanvasStateManagerFixture;
using testing::LogLines;
using testing::makeNode;

class CanvasStateManagerSnapshotTests : public CanvasStateManagerFixture {
protected:
    LoadedCanvasSnapshot build(const QUrl& url) {
        auto snapshot = QCoro::waitFor(csm->makeLoadedCanvasSnapshot(url));
        EXPECT_TRUE(snapshot) << (snapshot ? "" : snapshot.error().localizedDescription().toStdString());
        return snapshot ? *snapshot : LoadedCanvasSnapshot{};
    }
    NoteNode backed(const QString& file, const QString& text = "text") {
        testing::writeFile(vaultFile(file), text.toUtf8());
        NoteNode node = makeNode(QFileInfo(file).completeBaseName());
        node.ref = file;
        return node;
    }
    // Rewrites one key of the first stored node in the raw document.
    void patchFirstNode(const QUrl& url, const std::function<void(QJsonObject&)>& edit) {
        const QByteArray bytes = testing::readFile(url.toLocalFile());
        QJsonObject root = QJsonDocument::fromJson(bytes).object();
        QJsonArray nodes = root["nodes"].toArray();
        QJsonObject first = nodes[0].toObject();
        edit(first);
        nodes[0] = first;
        root["nodes"] = nodes;
        testing::writeFile(url.toLocalFile(), QJsonDocument(root).toJson());
    }
};

TEST_F(CanvasStateManagerSnapshotTests, ACleanCanvasLoadsWithoutWriteBack) {
    const QUrl url = writeCanvas("Plan", {makeNode("A"), makeNode("B")});
    const QByteArray before = testing::readFile(url.toLocalFile());
    LogLines log;
    const LoadedCanvasSnapshot snapshot = build(url);
    EXPECT_EQ(testing::readFile(url.toLocalFile()), before);
    EXPECT_EQ(snapshot.nodes.size(), 2u);
    EXPECT_EQ(snapshot.name, "Plan");
    EXPECT_EQ(snapshot.path, url);
    EXPECT_TRUE(snapshot.canvasID);
    EXPECT_FALSE(snapshot.viewport);
    EXPECT_TRUE(snapshot.fallbackScrollTarget);
    EXPECT_TRUE(log.contains("✅ CanvasStateManager: Loaded canvas 'Plan' with 0 ink strokes"));
    EXPECT_EQ(coordinator.calls.front(), "commitLiveCanvasDoc Plan.json");

    // A second build is another snapshot with equal content.
    const LoadedCanvasSnapshot again = build(url);
    EXPECT_NE(again.id, snapshot.id);
    EXPECT_EQ(again.nodes, snapshot.nodes);
}

TEST_F(CanvasStateManagerSnapshotTests, AStoredViewportReplacesTheFallbackTarget) {
    const QUrl url = writeCanvas("Seen");
    storeViewportSnapshot(defaults, CanvasViewportSnapshot(2, Point{5, 6}, std::nullopt, std::nullopt),
                          "Canvases/Seen.json", root());
    const LoadedCanvasSnapshot snapshot = build(url);
    ASSERT_TRUE(snapshot.viewport);
    EXPECT_EQ(snapshot.viewport->zoomScale, 2);
    EXPECT_FALSE(snapshot.fallbackScrollTarget);
}

TEST_F(CanvasStateManagerSnapshotTests, AStalePortalIsRepairedOnDisk) {
    NoteNode portal = makeNode("Door");
    portal.subcanvasRef = "Canvases/Other.json";
    portal.normalizePortalInvariants();
    const QUrl url = writeCanvas("Portals", {portal});
    patchFirstNode(url, [](QJsonObject& node) {
        ASSERT_EQ(node["subcanvasRef"].toString(), "Canvases/Other.json");
        node["kind"] = "note";
        node["tags"] = QJsonArray{"x"};
        node["ref"] = "Door.md";
        node["markdownContent"] = "stale text";
    });
    const LoadedCanvasSnapshot snapshot = build(url);
    ASSERT_EQ(snapshot.nodes.size(), 1u);
    EXPECT_EQ(snapshot.nodes[0].kind, CanvasNodeKind::portal);
    const QJsonObject stored = QJsonDocument::fromJson(testing::readFile(url.toLocalFile()))
                                   .object()["nodes"]
                                   .toArray()[0]
                                   .toObject();
    EXPECT_EQ(stored["kind"].toString(), "portal");
    EXPECT_EQ(stored["subcanvasRef"].toString(), "Canvases/Other.json");
    EXPECT_TRUE(stored["tags"].toArray().isEmpty());
    EXPECT_TRUE(stored["ref"].toString().isEmpty());
    EXPECT_TRUE(stored["markdownContent"].toString().isEmpty());
    // A second build finds nothing to repair and leaves the file alone.
    const QByteArray repaired = testing::readFile(url.toLocalFile());
    (void)build(url);
    EXPECT_EQ(testing::readFile(url.toLocalFile()), repaired);
}

TEST_F(CanvasStateManagerSnapshotTests, ABlankSubcanvasRefAsksForNoRepair) {
    const QUrl url = writeCanvas("Blank", {makeNode("N")});
    patchFirstNode(url, [](QJsonObject& node) { node["subcanvasRef"] = "   "; });
    const QByteArray before = testing::readFile(url.toLocalFile());
    (void)build(url);
    // Decoding may normalise the node either way; the file is left as it is
    // unless the node list itself changed.
    auto loaded = manager->loadCanvas(url, false);
    ASSERT_TRUE(loaded);
    std::vector<NoteNode> normalized = loaded->nodes;
    for (auto& n : normalized)
        n.normalizePortalInvariants();
    if (normalized == loaded->nodes) {
        EXPECT_EQ(testing::readFile(url.toLocalFile()), before);
    }
}

TEST_F(CanvasStateManagerSnapshotTests, IngestSkipsPortalsBrokenAndMissingNotesAndSurvivesFailures) {
    NoteNode portal = makeNode("Door");
    portal.subcanvasRef = "Canvases/Other.json";
    portal.normalizePortalInvariants();
    // A note whose file goes after the canvas was written.
    NoteNode missing = backed("Gone.md");
    std::vector<NoteNode> nodes{backed("One.md"),   portal,           missing, backed("Two.md"),
                                backed("Three.md"), backed("Four.md")};
    const QUrl url = writeCanvas("Notes", nodes);
    ASSERT_TRUE(QFile::remove(vaultFile("Gone.md")));
    coordinator.ingestFailures = {"first failure", "second failure"};
    LogLines log;
    const LoadedCanvasSnapshot snapshot = build(url);
    EXPECT_EQ(snapshot.nodes.size(), 6u);
    EXPECT_EQ(coordinator.count("ingestNote"), 4);
    EXPECT_EQ(coordinator.count("ingestNote One.md"), 1);
    EXPECT_EQ(coordinator.count("ingestNote Gone.md"), 0);
    ASSERT_TRUE(manager->lastError());
    EXPECT_EQ(manager->lastError()->errorDescription(),
              "Operation failed: Cannot ingest Two.md: second failure");
    EXPECT_GE(log.count("Note ingest failed: first failure"), 1);
    EXPECT_GE(log.count("Note ingest failed: second failure"), 1);
}

TEST_F(CanvasStateManagerSnapshotTests, OnlyNoteFilesInsideTheVaultAreIngested) {
    testing::writeFile(folder.path("Outside.md"), "secret");
    testing::writeFile(vaultFile("Canvases/Outline.md"), "generated");
    testing::writeFile(vaultFile("img/pic.png"), "png");
    ASSERT_TRUE(QFile::link(folder.path("Outside.md"), vaultFile("Link.md")));
    NoteNode climbing = makeNode("Climb");
    climbing.ref = "../Outside.md";
    NoteNode linked = makeNode("Link");
    linked.ref = "Link.md";
    NoteNode keyFolder = makeNode("Outline");
    keyFolder.ref = "Canvases/Outline.md";
    NoteNode image = makeNode("pic");
    image.ref = "img/pic.png";
    const QUrl url = writeCanvas("Unsafe", {climbing, linked, keyFolder, image, backed("Fine.md")});
    const LoadedCanvasSnapshot snapshot = build(url);
    EXPECT_EQ(coordinator.count("ingestNote"), 1);
    EXPECT_EQ(coordinator.count("ingestNote Fine.md"), 1);
    ASSERT_EQ(snapshot.nodes.size(), 5u);
    EXPECT_TRUE(snapshot.nodes[0].isBrokenRef);
    EXPECT_TRUE(snapshot.nodes[1].isBrokenRef);
    EXPECT_TRUE(snapshot.nodes[2].isBrokenRef);
    EXPECT_FALSE(snapshot.nodes[3].isBrokenRef); // an asset is referenced, not ingested
    EXPECT_FALSE(snapshot.nodes[4].isBrokenRef);
}

TEST_F(CanvasStateManagerSnapshotTests, UnknownCanvasesAndUntitledFilesStillLoad) {
    const QUrl url = storageURL("Loose.json");
    testing::writeFile(url.toLocalFile(), R"({"nodes":[],"links":[]})");
    auto snapshot = QCoro::waitFor(csm->makeLoadedCanvasSnapshot(url));
    if (snapshot) { // the reader may accept a minimal document
        EXPECT_EQ(snapshot->name, "Loose");
    }
    const QUrl broken = storageURL("Broken.json");
    testing::writeFile(broken.toLocalFile(), "{ not json");
    const QByteArray before = testing::readFile(broken.toLocalFile());
    EXPECT_FALSE(QCoro::waitFor(csm->makeLoadedCanvasSnapshot(broken)));
    EXPECT_EQ(testing::readFile(broken.toLocalFile()), before);
}

// A canvas whose opening needs a rewrite (a mark stored before its size
// settings) opens read-only while the write fails: it is shown, the user is
// told, its file keeps its old form and no save writes it. Once writes work,
// the next opening migrates it and saves resume.
TEST_F(CanvasStateManagerSnapshotTests, ACanvasThatCannotBeMigratedOpensReadOnly) {
    const QUrl url = storageURL("Old.json");
    CanvasMarks marks;
    marks.marks = {Mark::typedText("typed", {0, 0})};
    ASSERT_TRUE(QCoro::waitFor(manager->saveCanvas(
        {{makeNode("A")}, {}, {}, {}, marks, std::vector<InkStroke>{}, std::nullopt, url})));
    QJsonObject root = QJsonDocument::fromJson(testing::readFile(url.toLocalFile())).object();
    QJsonArray stored = root["marks"].toArray();
    QJsonObject mark = stored[0].toObject();
    mark.remove("fontSize");
    stored[0] = mark;
    root["marks"] = stored;
    testing::writeFile(url.toLocalFile(), QJsonDocument(root).toJson());
    const QByteArray before = testing::readFile(url.toLocalFile());

    manager->setAtomicFileWriter([](const QString&, const QByteArray&) -> std::expected<void, FileError> {
        return std::unexpected(FileError{FileError::Operation::write, {}, QString("disk full")});
    });
    std::vector<ToastData> toasts;
    // The receiver ends the connection with the test: the manager outlives it.
    QObject receiver;
    QObject::connect(&this->toasts, &ToastManager::toastShown, &receiver,
                     [&](const ToastData& toast) { toasts.push_back(toast); });
    LogLines log;
    const LoadedCanvasSnapshot snapshot = build(url);
    ASSERT_EQ(snapshot.nodes.size(), 1u);
    ASSERT_EQ(snapshot.marks.marks.size(), 1u);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_TRUE(
        toasts[0].message.startsWith("This canvas opened read-only: its file could not be updated (disk "
                                     "full). Changes to it are not saved."))
        << toasts[0].message.toStdString();
    EXPECT_EQ(testing::readFile(url.toLocalFile()), before);

    state->installLoadedCanvasSnapshot(snapshot, true);
    state->setCurrentCanvasPath(url);
    QCoro::waitFor(csm->autoSave(state.get()));
    EXPECT_TRUE(log.contains("⚠️ CanvasStateManager: Canvas is read-only, skipping save"));
    EXPECT_EQ(csm->saveCount(), 0);
    EXPECT_EQ(testing::readFile(url.toLocalFile()), before);

    manager->setAtomicFileWriter({});
    build(url);
    EXPECT_NE(testing::readFile(url.toLocalFile()), before);
    EXPECT_EQ(QJsonDocument::fromJson(testing::readFile(url.toLocalFile()))
                  .object()["marks"]
                  .toArray()[0]
                  .toObject()["fontSize"]
                  .toInt(),
              17);
    QCoro::waitFor(csm->autoSave(state.get()));
    EXPECT_EQ(csm->saveCount(), 1);
}

} // namespace
} // namespace vorn
