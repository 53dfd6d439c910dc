#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"
#include "Vorn/Vault/SmartRefactor.h"
#include "VornCore/JSON/JSONCodingService.h"

#include "VaultManagerTestSupport.h"

#include <QThread>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

namespace vorn {
namespace {

using testing::OpenVault;
using testing::run;

// The real file system, counting reads and writes per path with the thread
// of each, and failing chosen atomic writes (by their order, from 0).
class RefactorCountingFiles : public SidecarFileSystem {
public:
    mutable std::mutex mutex;
    mutable std::map<QString, int> reads;
    mutable std::map<QString, int> writes;
    mutable std::set<QThread*> threads;
    mutable int writeNumber = 0;
    std::set<int> failingWrites;
    std::set<QString> unreadable;

    std::expected<QByteArray, FileError> readAll(const QString& path) const override {
        {
            std::lock_guard lock(mutex);
            ++reads[path];
            threads.insert(QThread::currentThread());
            if (unreadable.contains(path))
                return std::unexpected(
                    FileError{FileError::Operation::read, path, QStringLiteral("Permission denied")});
        }
        return SidecarFileSystem::readAll(path);
    }
    std::expected<void, FileError> writeAtomically(const QString& path,
                                                   const QByteArray& data) const override {
        {
            std::lock_guard lock(mutex);
            threads.insert(QThread::currentThread());
            if (failingWrites.contains(writeNumber++))
                return std::unexpected(
                    FileError{FileError::Operation::write, path, QStringLiteral("Disk full")});
            ++writes[path];
        }
        return SidecarFileSystem::writeAtomically(path, data);
    }
};

NoteNode refactorNode(const QString& title, std::optional<QString> ref) {
    NoteNode node = NoteNode::make(QUuid::createUuid(), title, Rect{0, 0, 100, 60});
    node.ref = std::move(ref);
    return node;
}

// A canvas document with the nodes, a title and strokes of its own, which
// a rewrite must keep.
QByteArray refactorDocument(const std::vector<NoteNode>& nodes) {
    auto encoded = JSONCodingService::shared().encodeCanvasNodes(
        nodes, R"({"links":[],"annotationAnchors":[],"title":"Board","strokes":[{"id":"S1"}]})");
    EXPECT_TRUE(encoded.has_value());
    return QByteArray::fromStdString(encoded.value_or(std::string()));
}

std::vector<NoteNode> refactorNodesOf(const QByteArray& bytes) {
    return JSONCodingService::shared()
        .decodeCanvasNodes(std::string_view(bytes.constData(), bytes.size()))
        .value_or(std::vector<NoteNode>{});
}

class SmartRefactorTests : public ::testing::Test {
protected:
    void writeCanvas(const QString& name, const std::vector<NoteNode>& nodes) {
        const QString path = vault.storage(name).toLocalFile();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(refactorDocument(nodes));
    }
    QByteArray canvasBytes(const QString& name) const {
        return testing::TempFolder::readFile(vault.storage(name).toLocalFile());
    }
    // The note was renamed on disk before the rewriter runs.
    void renameOnDisk(const QString& from, const QString& to) {
        vault.write(from, QStringLiteral("# Note"));
        QDir().mkpath(QFileInfo(vault.path(to)).path());
        ASSERT_TRUE(QFile::rename(vault.path(from), vault.path(to)));
    }

    OpenVault vault;
    RefactorCountingFiles files;
    SmartRefactor refactor{*vault.manager, files};
};

TEST_F(SmartRefactorTests, ARenameRewritesEveryStoredReferenceAndKeepsTheRestOfEachDocument) {
    writeCanvas("A.json", {refactorNode("Old", "Notes/Old.md"), refactorNode("Other", "Notes/Other.md"),
                           refactorNode("Old again", "Notes/./Old.md"),
                           refactorNode("Abs", vault.path("Notes/Old.md"))});
    writeCanvas("Sub/Deeper/B.vorncanvas", {refactorNode("Old", "Notes/Old.md")});
    writeCanvas("C.json", {refactorNode("Case", "notes/old.md"), refactorNode("Empty", QString())});
    writeCanvas("D.JSON", {refactorNode("Upper", "Notes/Old.md")});
    writeCanvas(".hidden/E.json", {refactorNode("Hidden", "Notes/Old.md")});
    const QByteArray untouched = canvasBytes("C.json");
    renameOnDisk("Notes/Old.md", "Archive/archive.tar.gz");

    std::vector<std::pair<double, QString>> seen;
    QObject::connect(&refactor, &SmartRefactor::changed,
                     [&] { seen.emplace_back(refactor.progress(), refactor.currentOperation()); });
    auto result =
        run(refactor.renameRefactor(vault.url("Notes/Old.md"), vault.url("Archive/archive.tar.gz"), nullptr));
    ASSERT_TRUE(result.has_value()) << result.error();

    EXPECT_EQ(result->updatedNodeCount, 4);
    ASSERT_EQ(result->updatedCanvases.size(), 2u);
    EXPECT_EQ(result->updatedCanvases[0], vault.storage("A.json"));
    EXPECT_EQ(result->updatedCanvases[1], vault.storage("Sub/Deeper/B.vorncanvas"));

    const auto a = refactorNodesOf(canvasBytes("A.json"));
    ASSERT_EQ(a.size(), 4u);
    for (std::size_t i : {0u, 2u, 3u}) {
        EXPECT_EQ(a[i].ref, QStringLiteral("Archive/archive.tar.gz")) << i;
        EXPECT_EQ(a[i].title, QStringLiteral("archive.tar")) << i;
    }
    EXPECT_EQ(a[1].ref, QStringLiteral("Notes/Other.md"));
    const auto kept = nlohmann::json::parse(canvasBytes("A.json").toStdString());
    EXPECT_EQ(kept["title"], "Board");
    EXPECT_EQ(kept["strokes"][0]["id"], "S1");

    EXPECT_EQ(canvasBytes("C.json"), untouched);
    EXPECT_EQ(refactorNodesOf(canvasBytes("D.JSON"))[0].ref, QStringLiteral("Notes/Old.md"));
    EXPECT_EQ(refactorNodesOf(canvasBytes(".hidden/E.json"))[0].ref, QStringLiteral("Notes/Old.md"));

    // Four references: no detailed progress; the state ends in the finishing values.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), std::make_pair(0.0, QStringLiteral("Finding references...")));
    EXPECT_EQ(seen.back(), std::make_pair(1.0, QString()));
    EXPECT_FALSE(refactor.isRefactoring());
}

TEST_F(SmartRefactorTests, EachAffectedCanvasIsReadOnceAndWrittenOnceAwayFromTheGUIThread) {
    for (int c = 0; c < 4; ++c)
        writeCanvas(QStringLiteral("C%1.json").arg(c),
                    {refactorNode("A", "A.md"), refactorNode("B", "B.md"), refactorNode("A2", "A.md")});
    renameOnDisk("A.md", "Renamed.md");
    auto result = run(refactor.renameRefactor(vault.url("A.md"), vault.url("Renamed.md"), nullptr));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->updatedNodeCount, 8);
    for (int c = 0; c < 4; ++c) {
        const QString path = vault.storage(QStringLiteral("C%1.json").arg(c)).toLocalFile();
        EXPECT_EQ(files.reads[path], 1) << c;
        EXPECT_EQ(files.writes[path], 1) << c;
    }
    EXPECT_FALSE(files.threads.contains(QThread::currentThread()));
}

// A write that fails at any place of a rewrite of four canvases leaves every
// canvas as it was.
TEST_F(SmartRefactorTests, AFailedWriteAnywhereRestoresEveryCanvasAlreadyRewritten) {
    std::vector<QByteArray> before;
    for (int c = 0; c < 4; ++c) {
        writeCanvas(QStringLiteral("C%1.json").arg(c),
                    {refactorNode("Plan", "Plan.md"), refactorNode("Keep", "Keep.md")});
        before.push_back(canvasBytes(QStringLiteral("C%1.json").arg(c)));
    }
    renameOnDisk("Plan.md", "Plans.md");
    for (int failing = 0; failing < 4; ++failing) {
        files.writeNumber = 0;
        files.failingWrites = {failing};
        auto result = run(refactor.renameRefactor(vault.url("Plan.md"), vault.url("Plans.md"), nullptr));
        ASSERT_FALSE(result.has_value()) << failing;
        EXPECT_EQ(result.error().kind, SmartRefactorError::Kind::updateFailed) << failing;
        EXPECT_TRUE(result.error().description().startsWith("Failed to update references: ")) << failing;
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(canvasBytes(QStringLiteral("C%1.json").arg(c)), before[c])
                << "failing " << failing << " canvas " << c;
        EXPECT_FALSE(refactor.isRefactoring());
        EXPECT_TRUE(refactor.currentOperation().isEmpty());
    }
}

TEST_F(SmartRefactorTests, ARestoreThatFailsIsReportedAsARollbackFailure) {
    for (int c = 0; c < 3; ++c)
        writeCanvas(QStringLiteral("C%1.json").arg(c), {refactorNode("Plan", "Plan.md")});
    renameOnDisk("Plan.md", "Plans.md");
    // Writes 0 and 1 rewrite C0 and C1, write 2 (C2) fails, write 3 is the
    // restore of C0 and fails too; write 4 restores C1.
    files.failingWrites = {2, 3};
    auto result = run(refactor.renameRefactor(vault.url("Plan.md"), vault.url("Plans.md"), nullptr));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, SmartRefactorError::Kind::rollbackFailed);
    EXPECT_TRUE(result.error().description().startsWith("Failed to rollback changes: C0.json: "))
        << result.error();
    EXPECT_EQ(refactorNodesOf(canvasBytes("C1.json"))[0].ref, QStringLiteral("Plan.md"));
    EXPECT_EQ(refactorNodesOf(canvasBytes("C2.json"))[0].ref, QStringLiteral("Plan.md"));
}

TEST_F(SmartRefactorTests, AnUndecodableCanvasFailsTheRewriteOnlyWhenItIsAffected) {
    writeCanvas("A.json", {refactorNode("Plan", "Plan.md")});
    {
        QFile broken(vault.storage("B.json").toLocalFile());
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("{ not json");
    }
    renameOnDisk("Plan.md", "Plans.md");
    testing::PrintedLines printed;
    auto result = run(refactor.renameRefactor(vault.url("Plan.md"), vault.url("Plans.md"), nullptr));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->updatedNodeCount, 1);
    EXPECT_TRUE(
        printed.containsPrefix("⚠️ [Vault] SmartRefactor - Could not decode canvas nodes from B.json"))
        << printed.dump();
}

TEST_F(SmartRefactorTests, MoreThanTenReferencesShowTheDetailedProgress) {
    std::vector<NoteNode> nodes;
    for (int i = 0; i < 11; ++i)
        nodes.push_back(refactorNode("Plan", "Plan.md"));
    writeCanvas("A.json", std::vector<NoteNode>(nodes.begin(), nodes.begin() + 6));
    writeCanvas("B.json", std::vector<NoteNode>(nodes.begin() + 6, nodes.end()));
    renameOnDisk("Plan.md", "Plans.md");
    std::vector<std::pair<double, QString>> seen;
    QObject::connect(&refactor, &SmartRefactor::changed,
                     [&] { seen.emplace_back(refactor.progress(), refactor.currentOperation()); });
    auto result = run(refactor.renameRefactor(vault.url("Plan.md"), vault.url("Plans.md"), nullptr));
    ASSERT_TRUE(result.has_value()) << result.error();
    const std::vector<std::pair<double, QString>> expected{{0.0, "Finding references..."},
                                                           {0.0, "Updating 11 references..."},
                                                           {0.2, "Updating 11 references..."},
                                                           {0.55, "Updating 11 references..."},
                                                           {0.9, "Updating 11 references..."},
                                                           {1.0, "Updating 11 references..."},
                                                           {1.0, QString()}};
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_NEAR(seen[i].first, expected[i].first, 1e-9) << i;
        EXPECT_EQ(seen[i].second, expected[i].second) << i;
    }
}

TEST_F(SmartRefactorTests, ADeletionFlagsEveryReferencingNodeAndKeepsItsReference) {
    writeCanvas("X.json", {refactorNode("Gone", "Gone.md"), refactorNode("Gone 2", "Gone.md"),
                           refactorNode("Other", "Other.md")});
    writeCanvas("Y.json", {refactorNode("Gone", "Gone.md")});
    {
        // A bare node list comes back as a whole document.
        auto encoded = JSONCodingService::shared().encoder().encode(
            std::vector<NoteNode>{refactorNode("Bare", "Gone.md")});
        ASSERT_TRUE(encoded.has_value());
        QFile bare(vault.storage("Z.json").toLocalFile());
        ASSERT_TRUE(bare.open(QIODevice::WriteOnly));
        bare.write(QByteArray::fromStdString(*encoded));
    }
    auto result = run(refactor.deletionRefactor(vault.url("Gone.md"), nullptr));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->updatedNodeCount, 4);
    EXPECT_EQ(result->updatedCanvases.size(), 3u);
    EXPECT_EQ(result->oldPath, result->newPath);
    EXPECT_FALSE(result->resolvedViaIndex);
    const auto x = refactorNodesOf(canvasBytes("X.json"));
    EXPECT_TRUE(x[0].isBrokenRef);
    EXPECT_TRUE(x[1].isBrokenRef);
    EXPECT_FALSE(x[2].isBrokenRef);
    EXPECT_EQ(x[0].ref, QStringLiteral("Gone.md"));
    EXPECT_EQ(x[0].title, QStringLiteral("Gone"));
    const auto z = nlohmann::json::parse(canvasBytes("Z.json").toStdString());
    EXPECT_TRUE(z.is_object());
    EXPECT_TRUE(z["links"].empty());
    EXPECT_TRUE(z["nodes"][0]["isBrokenRef"].get<bool>());
}

TEST_F(SmartRefactorTests, ASearchThatCannotReadADocumentFailsWithTheFileError) {
    writeCanvas("A.json", {refactorNode("Plan", "Plan.md")});
    writeCanvas("B.json", {refactorNode("Plan", "Plan.md")});
    const QByteArray before = canvasBytes("A.json");
    files.unreadable = {vault.storage("B.json").toLocalFile()};
    auto result = run(refactor.deletionRefactor(vault.url("Plan.md"), nullptr));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, SmartRefactorError::Kind::fileAccess);
    EXPECT_TRUE(result.error().description().endsWith("Permission denied")) << result.error();
    EXPECT_EQ(canvasBytes("A.json"), before);
    EXPECT_FALSE(refactor.isRefactoring());
}

TEST_F(SmartRefactorTests, TheInterfaceOfTheFileOperationsCarriesTheDescription) {
    writeCanvas("A.json", {refactorNode("Plan", "Plan.md")});
    renameOnDisk("Plan.md", "Plans.md");
    files.failingWrites = {0};
    ReferenceIntegrity& rewriter = ReferenceIntegrity::shared();
    EXPECT_EQ(&rewriter, static_cast<ReferenceIntegrity*>(&refactor));
    auto result = run(rewriter.refactorFileRename(vault.url("Plan.md"), vault.url("Plans.md"), nullptr));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().localizedDescription.startsWith("Failed to update references: "));
}

} // namespace
} // namespace vorn
