#include "Vorn/Vault/Services/CanvasDocuments/CanvasStorage.h"

#include "VaultSidecarTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vorn;
using vorn::testing::FaultyFileSystem;
using vorn::testing::TempFolder;

namespace {

struct CanvasStorageFixture {
    TempFolder vault;
    TempFolder sidecarFolder;
    VaultSidecar sidecar;
    FaultyFileSystem fs;

    CanvasStorageFixture() { sidecar.directory = sidecarFolder.rootURL(); }
    std::expected<void, VaultError> migrate() { return migrateCanvasStorage(vault.rootURL(), sidecar, fs); }
    bool markerWritten() const { return sidecarFolder.exists("canvas-storage-v1.json"); }
};

std::vector<QString> names(const std::vector<QUrl>& urls, const QString& root) {
    std::vector<QString> out;
    for (const QUrl& u : urls)
        out.push_back(u.toLocalFile().mid(root.size() + 1));
    return out;
}

} // namespace

TEST(CanvasStorageTests, ListsCanvasFilesAtAnyDepthInPathOrder) {
    TempFolder f;
    EXPECT_EQ(listCanvasStorageFiles(f.url("missing"))->size(), 0u);
    f.write("a.json", "{}");
    f.write("B.json", "{}");
    f.write("C.JSON", "{}");
    f.write("sub/x.vorncanvas", "{}");
    f.write(".hidden/h.json", "{}");
    f.write("note.md", "x");
    f.write("noext", "x");
    f.folder("folder.json");
    ASSERT_TRUE(QFile::link(f.path("a.json"), f.path("link.json")));
    const auto listed = listCanvasStorageFiles(f.rootURL());
    ASSERT_TRUE(listed);
    EXPECT_EQ(names(*listed, f.root()),
              (std::vector<QString>{".hidden/h.json", "B.json", "C.JSON", "a.json", "sub/x.vorncanvas"}));
    const auto file = listCanvasStorageFiles(f.url("a.json"));
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().errorDescription(), "Operation failed: Cannot read Canvas storage");
}

TEST(CanvasStorageTests, MovesCanvasDocumentsAndWritesTheMarker) {
    CanvasStorageFixture f;
    f.vault.write("Canvases/plan.json", R"({"nodes": []})");
    f.vault.write("Canvases/sub/x.vorncanvas", R"({"nodes": [], "links": []})");
    f.vault.write("Canvases/Caps.JSON", R"({"nodes": [1]})");
    f.vault.write("Canvases/other.json", R"({"links": []})");
    f.vault.write("Canvases/array.json", R"([{"nodes": []}])");
    f.vault.write("Canvases/broken.json", R"({"nodes": [)");
    f.vault.write("Canvases/plan.md", "outline");
    ASSERT_TRUE(f.migrate());
    EXPECT_EQ(f.sidecarFolder.read("Canvases/plan.json"), R"({"nodes": []})");
    EXPECT_EQ(f.sidecarFolder.read("Canvases/sub/x.vorncanvas"), R"({"nodes": [], "links": []})");
    EXPECT_TRUE(f.sidecarFolder.exists("Canvases/Caps.JSON"));
    for (const char* moved : {"Canvases/plan.json", "Canvases/sub/x.vorncanvas", "Canvases/Caps.JSON"})
        EXPECT_FALSE(f.vault.exists(moved)) << moved;
    for (const char* kept :
         {"Canvases/other.json", "Canvases/array.json", "Canvases/broken.json", "Canvases/plan.md"}) {
        EXPECT_TRUE(f.vault.exists(kept)) << kept;
        EXPECT_FALSE(f.sidecarFolder.exists(kept)) << kept;
    }
    EXPECT_EQ(f.sidecarFolder.read("canvas-storage-v1.json"), QByteArray("{\"version\":1}"));
    EXPECT_EQ(f.sidecarFolder.read("canvas-storage-v1.json").size(), 13);

    // Done once: later canvases in the key folder stay there.
    f.vault.write("Canvases/late.json", R"({"nodes": []})");
    ASSERT_TRUE(f.migrate());
    EXPECT_TRUE(f.vault.exists("Canvases/late.json"));
    EXPECT_FALSE(f.sidecarFolder.exists("Canvases/late.json"));
}

TEST(CanvasStorageTests, VaultWithoutKeyFolderGetsOnlyTheMarker) {
    CanvasStorageFixture f;
    ASSERT_TRUE(f.migrate());
    EXPECT_TRUE(f.markerWritten());
    EXPECT_FALSE(f.sidecarFolder.exists("Canvases"));
}

TEST(CanvasStorageTests, IdenticalTargetsPassAndDifferentOnesStopBeforeWriting) {
    CanvasStorageFixture f;
    f.vault.write("Canvases/a.json", R"({"nodes": []})");
    f.vault.write("Canvases/b.json", R"({"nodes": [2]})");
    f.sidecarFolder.write("Canvases/a.json", R"({"nodes": []})");
    f.sidecarFolder.write("Canvases/b.json", R"({"nodes": ["other"]})");
    const auto conflict = f.migrate();
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error().errorDescription(), "Operation failed: Canvas storage conflict for b.json");
    EXPECT_TRUE(f.fs.writes.isEmpty());
    EXPECT_TRUE(f.vault.exists("Canvases/a.json"));
    EXPECT_FALSE(f.markerWritten());

    f.sidecarFolder.write("Canvases/b.json", R"({"nodes": [2]})");
    ASSERT_TRUE(f.migrate());
    EXPECT_FALSE(f.vault.exists("Canvases/a.json"));
    EXPECT_FALSE(f.vault.exists("Canvases/b.json"));
    EXPECT_TRUE(f.markerWritten());
}

TEST(CanvasStorageTests, AnyFailureKeepsTheSourcesUntilEverythingIsVerified) {
    using Call = FaultyFileSystem::Call;
    struct Row {
        const char* name;
        Call call;
        const char* pathPart;
        bool sourcesRemain;
    };
    const std::vector<Row> rows = {
        {"read source", Call::read, "Vault", true},       {"second write", Call::write, "b.json", true},
        {"folder", Call::createDirectories, "sub", true}, {"read back", Call::read, "Sidecar", true},
        {"remove source", Call::remove, "b.json", false}, {"marker", Call::write, "canvas-storage-v1", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CanvasStorageFixture f;
        f.vault.write("Canvases/a.json", R"({"nodes": []})");
        f.vault.write("Canvases/sub/b.json", R"({"nodes": [1]})");
        const QString vaultRoot = f.vault.root();
        const QString sidecarRoot = f.sidecarFolder.root();
        f.fs.fails = [&](Call call, const QString& path) {
            if (call != row.call)
                return false;
            const QString part = row.pathPart;
            if (part == "Vault")
                return path.startsWith(vaultRoot);
            if (part == "Sidecar")
                return path.startsWith(sidecarRoot + "/Canvases");
            return path.contains(part);
        };
        EXPECT_FALSE(f.migrate());
        EXPECT_FALSE(f.markerWritten());
        if (row.sourcesRemain) {
            EXPECT_TRUE(f.vault.exists("Canvases/a.json"));
            EXPECT_TRUE(f.vault.exists("Canvases/sub/b.json"));
        }
        // The next opening finishes the move.
        f.fs.fails = nullptr;
        ASSERT_TRUE(f.migrate());
        EXPECT_EQ(f.sidecarFolder.read("Canvases/sub/b.json"), R"({"nodes": [1]})");
        EXPECT_FALSE(f.vault.exists("Canvases/sub/b.json"));
        EXPECT_TRUE(f.markerWritten());
    }
}

// A storage whose copies read back differently fails verification.
TEST(CanvasStorageTests, VerificationCatchesACorruptCopy) {
    struct Corrupting : FaultyFileSystem {
        std::expected<void, FileError> writeAtomically(const QString& path,
                                                       const QByteArray& data) const override {
            return SidecarFileSystem::writeAtomically(
                path, path.endsWith(".json") && !path.contains("canvas-storage") ? data + " " : data);
        }
    };
    CanvasStorageFixture f;
    Corrupting fs;
    f.vault.write("Canvases/a.json", R"({"nodes": []})");
    const auto result = migrateCanvasStorage(f.vault.rootURL(), f.sidecar, fs);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().errorDescription(), "Operation failed: Canvas storage verification failed");
    EXPECT_TRUE(f.vault.exists("Canvases/a.json"));
    EXPECT_FALSE(f.markerWritten());
}

// A key folder that links elsewhere holds someone else's canvases: they stay
// where they are, and the move is tried again once the link is a folder.
TEST(CanvasStorageTests, ALinkedKeyFolderIsLeftAlone) {
    CanvasStorageFixture f;
    TempFolder elsewhere;
    elsewhere.write("old.json", R"({"nodes": []})");
    ASSERT_TRUE(QFile::link(elsewhere.root(), f.vault.path("Canvases")));

    ASSERT_TRUE(f.migrate());
    EXPECT_EQ(elsewhere.read("old.json"), R"({"nodes": []})");
    EXPECT_FALSE(f.sidecarFolder.exists("Canvases/old.json"));
    EXPECT_FALSE(f.markerWritten());
    EXPECT_TRUE(listCanvasStorageFiles(QUrl::fromLocalFile(f.vault.path("Canvases")))->empty());

    ASSERT_TRUE(QFile::remove(f.vault.path("Canvases")));
    f.vault.write("Canvases/a.json", R"({"nodes": []})");
    ASSERT_TRUE(f.migrate());
    EXPECT_TRUE(f.sidecarFolder.exists("Canvases/a.json"));
    EXPECT_TRUE(f.markerWritten());
}
