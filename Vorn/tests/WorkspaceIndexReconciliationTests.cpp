#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"

#include "VornCore/Base/Log.h"
#include "VornCore/Document/DocumentIdentity.h"

#include "VaultSidecarTestSupport.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vorn;
using vorn::testing::FaultyFileSystem;
using vorn::testing::TempFolder;

namespace {

using Report = WorkspaceIndex::ReconciliationReport;
using Paths = std::vector<QString>;

const QString declaredA = QStringLiteral("5E0C5B3E-9D0F-4E1A-8A63-3C0A9E1F2B4D");

QByteArray noteWithID(const QString& id, const QByteArray& body) {
    return "---\nvorn-id: " + id.toUtf8() + "\n---\n" + body;
}

QByteArray canvasWithID(const QString& id) {
    return R"({"id": ")" + id.toUtf8() + R"(", "nodes": [], "links": []})";
}

struct ReconciliationFixture {
    TempFolder store;
    TempFolder vault;
    FaultyFileSystem fs;
    WorkspaceIndex index{store.rootURL(), std::nullopt, fs};

    Report reconcile(bool mint = true) { return index.reconcile(vault.rootURL(), {}, {}, {}, mint); }
    QUuid id(const QString& path) const {
        const auto u = index.uuid(path);
        EXPECT_TRUE(u) << path.toStdString();
        return u.value_or(QUuid());
    }
    void move(const QString& from, const QString& to) const {
        QDir().mkpath(QFileInfo(vault.path(to)).path());
        ASSERT_TRUE(QFile::rename(vault.path(from), vault.path(to)));
    }
    void remove(const QString& path) const { ASSERT_TRUE(QFile::remove(vault.path(path))); }
    // Every file of the Vault with its bytes.
    std::map<QString, QByteArray> snapshot() const {
        std::map<QString, QByteArray> files;
        QDirIterator it(vault.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            files[p] = TempFolder::readFile(p);
        }
        return files;
    }
};

} // namespace

TEST(WorkspaceIndexReconciliationTests, ScanListsNotesAndCanvasesInPathOrder) {
    ReconciliationFixture f;
    f.vault.write("b.md", noteWithID(declaredA, "body"));
    f.vault.write("A.md", "plain");
    f.vault.write("notes.markdown", "not scanned");
    f.vault.write("notes.txt", "not scanned");
    f.vault.write("UPPER.MD", "scanned");
    f.vault.write(".hidden/h.md", "hidden");
    f.vault.write("Canvases/outline.md", "outline, skipped");
    f.vault.write("Canvases/c.json", canvasWithID(declaredA));
    f.vault.write("Canvases/sub/d.vorncanvas", "{}");
    f.vault.write("bad.md", QByteArray("\xff\xfe", 2));
    const auto scan = f.index.scanForReconciliation(f.vault.rootURL());
    Paths paths;
    for (const auto& d : scan.documents)
        paths.push_back(d.path);
    EXPECT_EQ(paths, (Paths{"A.md", "Canvases/c.json", "Canvases/sub/d.vorncanvas", "UPPER.MD", "b.md"}));
    const auto& b = scan.documents.back();
    EXPECT_EQ(b.kind, DocumentKind::note);
    EXPECT_EQ(b.declaredUUID, QUuid::fromString(declaredA));
    EXPECT_EQ(b.contentHash,
              DocumentIdentity::contentFingerprint("---\nvorn-id: " + declaredA + "\n---\nbody"));
    EXPECT_EQ(b.url, f.vault.url("b.md"));
    const auto& c = scan.documents[1];
    EXPECT_EQ(c.kind, DocumentKind::canvas);
    EXPECT_EQ(c.declaredUUID, QUuid::fromString(declaredA));
    EXPECT_TRUE(c.contentHash.isEmpty());
    // Both declare the same identity, so the note would need an identity settled.
    EXPECT_TRUE(scan.needsReconciliation);
}

TEST(WorkspaceIndexReconciliationTests, NeedsReconciliationOnlyForUnsettledNotes) {
    ReconciliationFixture f;
    f.vault.write("declared.md", noteWithID(declaredA, "x"));
    f.vault.write("Canvases/c.json", "{}");
    EXPECT_FALSE(f.index.scanForReconciliation(f.vault.rootURL()).needsReconciliation);
    f.vault.write("plain.md", "no identity");
    EXPECT_TRUE(f.index.scanForReconciliation(f.vault.rootURL()).needsReconciliation);
    f.reconcile();
    // Now every note is indexed at its path.
    EXPECT_FALSE(f.index.scanForReconciliation(f.vault.rootURL()).needsReconciliation);
    // A copy declaring an identity the index already holds elsewhere.
    f.vault.write("copy.md", noteWithID(declaredA, "x"));
    EXPECT_TRUE(f.index.scanForReconciliation(f.vault.rootURL()).needsReconciliation);
}

TEST(WorkspaceIndexReconciliationTests, EmptyVaultWritesAnEmptyIndex) {
    ReconciliationFixture f;
    EXPECT_EQ(f.reconcile(), Report{});
    const QJsonObject root =
        QJsonDocument::fromJson(TempFolder::readFile(f.index.storeURL(f.vault.rootURL()).toLocalFile()))
            .object();
    EXPECT_EQ(root["schemaVersion"].toInt(), 1);
    EXPECT_TRUE(root["entries"].toArray().isEmpty());
}

TEST(WorkspaceIndexReconciliationTests, FirstOpeningClaimsDeclaredIdentitiesAndMintsTheRest) {
    ReconciliationFixture f;
    f.vault.write("declared.md", noteWithID(declaredA, "x"));
    f.vault.write("plain.md", "plain");
    f.vault.write("Canvases/c.json", canvasWithID("AAAAAAAA-0000-0000-0000-000000000001"));
    f.vault.write("Canvases/new.json", R"({"nodes": []})");
    const auto before = f.snapshot();
    const Report report = f.reconcile();
    EXPECT_EQ(report.matchedByDeclaredIdentity, (Paths{"Canvases/c.json", "declared.md"}));
    EXPECT_EQ(report.minted, (Paths{"Canvases/new.json", "plain.md"}));
    EXPECT_EQ(f.id("declared.md"), QUuid::fromString(declaredA));
    EXPECT_EQ(f.index.entry(f.id("plain.md"))->fileIdentity,
              WorkspaceIndex::fileIdentity(f.vault.url("plain.md")));
    EXPECT_EQ(f.snapshot(), before); // no identity is written into the files

    // Unchanged Vault: a canvas by its "id", the rest by file identity at an unchanged path.
    const Report again = f.reconcile();
    EXPECT_EQ(again.matchedByPath, (Paths{"Canvases/new.json", "declared.md", "plain.md"}));
    EXPECT_EQ(again.matchedByDeclaredIdentity, (Paths{"Canvases/c.json"}));
    EXPECT_TRUE(again.minted.empty());
}

TEST(WorkspaceIndexReconciliationTests, NotesKeepTheirIdentityAcrossOutsideChanges) {
    ReconciliationFixture f;
    f.vault.write("renamed.md", "renamed body");
    f.vault.write("recreated.md", "recreated body");
    f.vault.write("rewritten.md", "rewritten body");
    f.reconcile();
    const QUuid renamed = f.id("renamed.md");
    const QUuid recreated = f.id("recreated.md");
    const QUuid rewritten = f.id("rewritten.md");

    f.move("renamed.md", "sub/renamed-now.md"); // same file identity
    f.remove("recreated.md");                   // new file identity, same path
    f.vault.write("recreated.md", "recreated body, edited");
    f.remove("rewritten.md"); // new file identity and path, same body
    f.vault.write("elsewhere/rewritten.md", "rewritten body");

    const Report report = f.reconcile();
    EXPECT_EQ(report.matchedByFileIdentity, (Paths{"sub/renamed-now.md"}));
    EXPECT_EQ(report.matchedByPath, (Paths{"recreated.md"}));
    EXPECT_EQ(report.matchedByFingerprint, (Paths{"elsewhere/rewritten.md"}));
    EXPECT_TRUE(report.minted.empty());
    EXPECT_EQ(f.id("sub/renamed-now.md"), renamed);
    EXPECT_EQ(f.id("recreated.md"), recreated);
    EXPECT_EQ(f.id("elsewhere/rewritten.md"), rewritten);
    EXPECT_FALSE(f.index.uuid("renamed.md"));
    EXPECT_EQ(f.index.entries().size(), 3);
}

TEST(WorkspaceIndexReconciliationTests, CopiesAndTwinsTakeNobodysIdentity) {
    for (const bool mint : {true, false}) {
        SCOPED_TRACE(mint);
        ReconciliationFixture f;
        f.vault.write("first.md", noteWithID(declaredA, "body"));
        f.vault.write("gone.md", "twin body");
        f.reconcile();
        ASSERT_EQ(f.id("first.md"), QUuid::fromString(declaredA));
        const QUuid gone = f.id("gone.md");

        f.vault.write("copy.md", noteWithID(declaredA, "body")); // copied outside the application
        f.remove("gone.md");
        f.vault.write("twin1.md", "twin body");
        f.vault.write("twin2.md", "twin body");
        const Report report = f.reconcile(mint);
        EXPECT_EQ(f.id("first.md"), QUuid::fromString(declaredA));
        EXPECT_FALSE(f.index.entry(gone));
        EXPECT_TRUE(report.matchedByFingerprint.empty());
        if (mint) {
            EXPECT_EQ(report.minted, (Paths{"copy.md", "twin1.md", "twin2.md"}));
            EXPECT_NE(f.id("copy.md"), QUuid::fromString(declaredA));
            EXPECT_TRUE(f.index.pathsAwaitingIdentity().isEmpty());
        } else {
            EXPECT_TRUE(report.minted.empty());
            EXPECT_FALSE(f.index.uuid("copy.md"));
            EXPECT_EQ(f.index.pathsAwaitingIdentity(), (QSet<QString>{"copy.md", "twin1.md", "twin2.md"}));
        }
    }
}

TEST(WorkspaceIndexReconciliationTests, HardLinksShareAFileIdentityAndFallBackOnPaths) {
    ReconciliationFixture f;
    f.vault.write("a.md", "linked");
    f.reconcile();
    const QUuid a = f.id("a.md");
    ASSERT_EQ(::link(QFile::encodeName(f.vault.path("a.md")).constData(),
                     QFile::encodeName(f.vault.path("b.md")).constData()),
              0);
    const Report report = f.reconcile();
    EXPECT_EQ(report.matchedByPath, (Paths{"a.md"}));
    EXPECT_EQ(report.minted, (Paths{"b.md"}));
    EXPECT_TRUE(report.matchedByFileIdentity.empty());
    EXPECT_EQ(f.id("a.md"), a);
}

TEST(WorkspaceIndexReconciliationTests, MovedEditedNoteDoesNotReclaimItsHeldIdentity) {
    ReconciliationFixture f;
    f.vault.write("old.md", noteWithID(declaredA, "original"));
    f.reconcile();
    f.remove("old.md");
    f.vault.write("moved.md", noteWithID(declaredA, "edited"));
    const Report report = f.reconcile(/*mint*/ false);
    EXPECT_TRUE(report.matchedByDeclaredIdentity.empty());
    EXPECT_FALSE(f.index.entry(QUuid::fromString(declaredA)));
    EXPECT_TRUE(f.index.pathsAwaitingIdentity().contains("moved.md"));
}

TEST(WorkspaceIndexReconciliationTests, CanvasesGoByTheirDeclaredIdentity) {
    ReconciliationFixture f;
    const QString id = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
    f.vault.write("Canvases/a.json", canvasWithID(id));
    f.vault.write("Canvases/b.json", canvasWithID(id));
    const Report report = f.reconcile();
    EXPECT_EQ(report.matchedByDeclaredIdentity, (Paths{"Canvases/a.json"}));
    EXPECT_EQ(report.minted, (Paths{"Canvases/b.json"}));
    EXPECT_EQ(f.id("Canvases/a.json"), QUuid::fromString(id));

    // Renamed outside: the identity follows the "id", whatever the index held.
    f.move("Canvases/a.json", "Canvases/renamed.json");
    f.remove("Canvases/b.json");
    f.vault.write("Canvases/a.json", canvasWithID("BBBBBBBB-0000-0000-0000-000000000002"));
    f.reconcile();
    EXPECT_EQ(f.id("Canvases/renamed.json"), QUuid::fromString(id));
    EXPECT_EQ(f.id("Canvases/a.json"),
              QUuid::fromString(QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002")));
}

TEST(WorkspaceIndexReconciliationTests, UnreadableCanvasesKeepTheIndexedIdentities) {
    ReconciliationFixture f;
    f.vault.write("Canvases/a.json", R"({"nodes": []})");
    f.vault.write("note.md", "note");
    f.reconcile();
    const QUuid canvas = f.id("Canvases/a.json");
    f.vault.write("new.md", "new note");
    f.fs.fails = [](FaultyFileSystem::Call call, const QString& path) {
        return call == FaultyFileSystem::Call::read && path.endsWith(".json") && path.contains("/Canvases/");
    };
    std::vector<Log::Line> lines;
    const ScopedLogCapture capture([&](const Log::Line& l) { lines.push_back(l); });
    const Report report = f.reconcile();
    EXPECT_EQ(f.id("Canvases/a.json"), canvas);
    EXPECT_EQ(report.minted, (Paths{"new.md"}));
    const auto logged = std::find_if(lines.begin(), lines.end(), [](const Log::Line& l) {
        return l.message.starts_with(
            "❌ [Vault] VaultManager - Canvas scan error. The WorkspaceIndex retains Canvas identities and "
            "reconciles Notes - Error: ");
    });
    EXPECT_NE(logged, lines.end());
}

TEST(WorkspaceIndexReconciliationTests, GivenDocumentsAreUsedWithoutScanning) {
    ReconciliationFixture f;
    f.vault.write("ondisk.md", "x");
    const QUuid given = QUuid::createUuid();
    const std::vector<WorkspaceIndex::ScannedDocument> documents = {
        {f.vault.url("virtual.md"), "virtual.md", DocumentKind::note, given, "hash"}};
    const Report report = f.index.reconcile(f.vault.rootURL(), {}, {}, documents, true);
    EXPECT_EQ(report.matchedByDeclaredIdentity, (Paths{"virtual.md"}));
    EXPECT_FALSE(f.index.uuid("ondisk.md"));
    EXPECT_EQ(f.index.uniqueUUID("hash"), given);
}
