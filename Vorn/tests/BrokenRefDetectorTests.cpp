#include "Vorn/Vault/BrokenLinkDetector.h"
#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"
#include "VornCore/JSON/JSONCodingService.h"

#include "VaultManagerTestSupport.h"

namespace vorn {
namespace {

using testing::OpenVault;
using testing::run;

NoteNode detectorNode(const QString& title, std::optional<QString> ref) {
    NoteNode node = NoteNode::make(QUuid::createUuid(), title, Rect{0, 0, 100, 60});
    node.ref = std::move(ref);
    node.isBrokenRef = true;
    return node;
}

std::vector<NoteNode> detectorNodesOf(const QByteArray& bytes) {
    return JSONCodingService::shared()
        .decodeCanvasNodes(std::string_view(bytes.constData(), bytes.size()))
        .value_or(std::vector<NoteNode>{});
}

class BrokenRefDetectorTests : public ::testing::Test {
protected:
    QUrl writeCanvas(const QString& name, const std::vector<NoteNode>& nodes) {
        const QUrl url = vault.storage(name);
        QDir().mkpath(QFileInfo(url.toLocalFile()).path());
        QFile file(url.toLocalFile());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(JSONCodingService::shared()
                                                 .encodeCanvasNodes(nodes, R"({"links":[],"title":"T"})")
                                                 .value_or("")));
        return url;
    }
    std::vector<NoteNode> canvasNodes(const QString& name) const {
        return detectorNodesOf(testing::TempFolder::readFile(vault.storage(name).toLocalFile()));
    }

    OpenVault vault;
    BrokenRefDetector detector{*vault.manager, SidecarFileSystem::standard()};
};

TEST_F(BrokenRefDetectorTests, DetectionLooksAtTheDiskAndAtTheIndexedPathOfTheNote) {
    vault.write("Here.md", "# Here");
    vault.write("Moved/Idea.md", "# Idea");
    NoteNode movedWithIdentity = detectorNode("Idea", "Idea.md");
    movedWithIdentity.noteId = QUuid::createUuid();
    vault.index->recordDocument(*movedWithIdentity.noteId, DocumentKind::note,
                                QStringLiteral("Moved/Idea.md"), QString());
    NoteNode present = detectorNode("Here", "Here.md");
    present.isBrokenRef = true; // the stored flag is not what counts
    NoteNode gone = detectorNode("Gone", "Gone.md");
    gone.isBrokenRef = false;
    const NoteNode absolute = detectorNode("Abs", QStringLiteral("/nowhere/at/all.md"));
    const QUrl canvas =
        writeCanvas("A.json", {present, gone, detectorNode("Empty", QString()),
                               detectorNode("None", std::nullopt), movedWithIdentity, absolute});
    writeCanvas(".hidden/B.json", {detectorNode("Hidden", "Gone.md")});
    writeCanvas("C.JSON", {detectorNode("Upper", "Gone.md")});
    vault.write("Notes.md", "not a canvas");

    auto found = run(detector.scanAllCanvases());
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ((*found)[0].node.id, gone.id);
    EXPECT_EQ((*found)[0].canvasPath, canvas);
    EXPECT_EQ((*found)[0].expectedPath, vault.path("Gone.md"));
    EXPECT_FALSE((*found)[0].repairOption.has_value());
    EXPECT_EQ((*found)[1].expectedPath, QStringLiteral("/nowhere/at/all.md"));

    // A document in neither canvas form has no broken nodes and is no error.
    const QUrl junk = vault.storage("Junk.json");
    {
        QFile file(junk.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"something":"else"})");
    }
    auto none = run(detector.findBrokenReferences(junk));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

TEST_F(BrokenRefDetectorTests, RelinkingRepairsEveryNodeOfTheReferenceInEveryCanvas) {
    const NoteNode x1 = detectorNode("A", "Old/A.md");
    const NoteNode x2 = detectorNode("A", "Old/A.md");
    const NoteNode y1 = detectorNode("A", "Old/A.md");
    const NoteNode other = detectorNode("B", "Old/B.md");
    writeCanvas("X.json", {x1, other, x2});
    writeCanvas("Y.json", {y1});
    vault.write("New/A.md", "# A");

    testing::PrintedLines printed;
    auto result = run(detector.repairAllLinks(QStringLiteral("Old/A.md"),
                                              RepairOption{RepairOption::Locate{vault.url("New/A.md")}},
                                              nullptr, std::nullopt));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->repairedCount, 3);
    EXPECT_EQ(result->canvasesUpdated.size(), 2u);
    EXPECT_EQ(result->newRef, QStringLiteral("New/A.md"));
    EXPECT_EQ(result->summary(), QStringLiteral("Restored 3 references across 2 canvases."));
    EXPECT_TRUE(
        printed.contains("ℹ️ [Vault] BrokenRefDetector - Cross-canvas repair: found 3 broken references "
                         "with ref 'Old/A.md' across 2 canvases"))
        << printed.dump();
    EXPECT_TRUE(printed.contains(
        "✅ [Vault] BrokenRefDetector - Cross-canvas repair: 3/3 links repaired across 2 canvases"));

    const auto x = canvasNodes("X.json");
    ASSERT_EQ(x.size(), 3u);
    EXPECT_EQ(x[0].ref, QStringLiteral("New/A.md"));
    EXPECT_FALSE(x[0].isBrokenRef);
    EXPECT_TRUE(x[0].noteId.has_value());
    EXPECT_EQ(x[1].ref, QStringLiteral("Old/B.md"));
    EXPECT_EQ(x[2].ref, QStringLiteral("New/A.md"));
    EXPECT_EQ(canvasNodes("Y.json")[0].ref, QStringLiteral("New/A.md"));
}

TEST_F(BrokenRefDetectorTests, WhenNoNodeCanBeRepairedTheFirstErrorIsTheAnswer) {
    writeCanvas("X.json", {detectorNode("A", "Old/A.md")});
    vault.write("Canvases/A.md", "# in the outlines folder");
    struct Row {
        const char* name;
        RepairOption option;
        RepairError expected;
    };
    const std::vector<Row> rows{
        {"locate a missing file",
         {RepairOption::Locate{vault.url("Missing/A.md")}},
         RepairError{RepairError::Kind::invalidRepairOption}},
        {"locate in Canvases",
         {RepairOption::Locate{vault.url("Canvases/A.md")}},
         RepairError{RepairError::Kind::invalidRepairOption}},
        {"create outside the Vault",
         {RepairOption::Create{vault.temp.url("Elsewhere/A.md")}},
         RepairError{RepairError::Kind::invalidRepairOption}},
    };
    for (const Row& row : rows) {
        auto result =
            run(detector.repairAllLinks(QStringLiteral("Old/A.md"), row.option, nullptr, std::nullopt));
        ASSERT_FALSE(result.has_value()) << row.name;
        EXPECT_EQ(result.error(), row.expected) << row.name;
        EXPECT_EQ(canvasNodes("X.json")[0].ref, QStringLiteral("Old/A.md")) << row.name;
    }
    EXPECT_FALSE(vault.temp.exists("Elsewhere/A.md"));

    // A reference that no broken node holds is a success with nothing done.
    auto nothing = run(detector.repairAllLinks(QStringLiteral("Nobody.md"),
                                               RepairOption{RepairOption::Locate{vault.url("Missing/A.md")}},
                                               nullptr, std::nullopt));
    ASSERT_TRUE(nothing.has_value());
    EXPECT_EQ(nothing->repairedCount, 0);
    EXPECT_TRUE(nothing->newRef.isEmpty());
}

TEST_F(BrokenRefDetectorTests, CreatingAgainMakesTheFileAndItsFolderAndRelinksTheNode) {
    const NoteNode broken = detectorNode("Idea", "Notes/Idea.md");
    writeCanvas("X.json", {broken});
    auto result = run(detector.repairAllLinks(QStringLiteral("Notes/Idea.md"),
                                              RepairOption{RepairOption::Create{vault.url("Notes/Idea.md")}},
                                              nullptr, std::nullopt));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->summary(), QStringLiteral("Reference restored."));
    EXPECT_TRUE(vault.exists("Notes/Idea.md"));
    const auto x = canvasNodes("X.json");
    EXPECT_EQ(x[0].ref, QStringLiteral("Notes/Idea.md"));
    EXPECT_FALSE(x[0].isBrokenRef);
    ASSERT_TRUE(x[0].noteId.has_value());
    EXPECT_EQ(vault.index->entry(*x[0].noteId)->path, QStringLiteral("Notes/Idea.md"));

    // Locating a text file changes the reference and keeps the identity.
    NoteNode text = detectorNode("T", "T.txt");
    text.noteId = QUuid::createUuid();
    writeCanvas("Y.json", {text});
    vault.write("Moved/T.txt", "plain");
    auto relinked = run(detector.repairAllLinks(QStringLiteral("T.txt"),
                                                RepairOption{RepairOption::Locate{vault.url("Moved/T.txt")}},
                                                nullptr, std::nullopt));
    ASSERT_TRUE(relinked.has_value());
    EXPECT_EQ(canvasNodes("Y.json")[0].noteId, text.noteId);
    EXPECT_EQ(canvasNodes("Y.json")[0].ref, QStringLiteral("Moved/T.txt"));
}

} // namespace
} // namespace vorn
