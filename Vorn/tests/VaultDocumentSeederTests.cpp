#include "Vorn/Canvas/VaultDocumentSeeder.h"

#include "CanvasStateManagerTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "PenGestureTestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace vorn {
namespace {

// Encodes a seed as a short text naming what it holds, and keeps the seeds.
class RecordingSchemas final : public VaultDocumentSchemas {
public:
    std::expected<QByteArray, QString> encodeCanvasSnapshot(const CanvasDocumentSeed& seed) const override {
        canvases.push_back(seed);
        if (failCanvas)
            return std::unexpected(QStringLiteral("encoder broke"));
        return QByteArray("canvas ") + seed.title.toUtf8();
    }
    std::expected<QByteArray, QString> encodeNoteSnapshot(const NoteDocumentSeed& seed) const override {
        notes.push_back(seed);
        return QByteArray("note ") + seed.markdown.toUtf8();
    }
    mutable std::vector<CanvasDocumentSeed> canvases;
    mutable std::vector<NoteDocumentSeed> notes;
    bool failCanvas = false;
};

class VaultDocumentSeederTests : public testing::CanvasStateManagerFixture {
protected:
    std::expected<void, VaultError> seed() {
        return testing::run(VaultDocumentSeeder::seedVault(
            QStringLiteral("W"), *manager, schemas,
            [this](const QString& id, const QByteArray& bytes) -> std::expected<void, QString> {
                if (failStore)
                    return std::unexpected(QStringLiteral("store full"));
                stored.emplace_back(id, bytes);
                return {};
            },
            [this](const QString& id, const QByteArray& bytes) -> std::expected<void, QString> {
                stored.emplace_back(id, bytes);
                return {};
            },
            [this](WorkspaceIndexSeed seeded) -> QCoro::Task<std::expected<void, QString>> {
                index_ = std::move(seeded);
                co_return std::expected<void, QString>{};
            },
            recognizer, aiRecognition, coordinator));
    }
    QString idOf(const QUrl& canvas) const {
        return manager->canvasIdentity(canvas).value().toString(QUuid::WithoutBraces).toLower();
    }

    RecordingSchemas schemas;
    bool failStore = false;
    std::vector<std::pair<QString, QByteArray>> stored;
    std::optional<WorkspaceIndexSeed> index_;
};

TEST_F(VaultDocumentSeederTests, AnEmptyVaultCommitsAnEmptyIndex) {
    ASSERT_TRUE(seed());
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(index_, WorkspaceIndexSeed{});
}

TEST_F(VaultDocumentSeederTests, EveryCanvasAndNoteIsStoredThenListedInTheIndex) {
    const NoteNode a = testing::makeNode(QStringLiteral("A"), Rect(0, 0, 100, 50));
    const NoteNode b = testing::makeNode(QStringLiteral("B"), Rect(300, 0, 100, 50));
    const QUrl board = storageURL("Board.json");
    const InkStroke ink = testing::penStroke("ink", {10, 200}, {80, 210});
    ASSERT_TRUE(QCoro::waitFor(manager->saveCanvas({{a, b},
                                                    {testing::makeLink(a.id, b.id)},
                                                    {},
                                                    {},
                                                    CanvasMarks{},
                                                    std::vector<InkStroke>{ink},
                                                    std::nullopt,
                                                    board})));
    QDir().mkpath(vaultFile("Notes"));
    testing::writeFile(vaultFile("Notes/Idea.md"), "# Idea\nwrite it down");
    testing::writeFile(vaultFile("Plan.md"), "plan");

    ASSERT_TRUE(seed());
    const QString canvasID = idOf(board);
    ASSERT_EQ(schemas.canvases.size(), 1u);
    const CanvasDocumentSeed& canvas = schemas.canvases[0];
    EXPECT_EQ(canvas.workspaceId, "W");
    EXPECT_EQ(canvas.canvasLogicalId, canvasID);
    EXPECT_EQ(canvas.canonicalCanvasPath, "Canvases/Board.json");
    EXPECT_EQ(canvas.title, "Board");
    EXPECT_EQ(canvas.nodes.size(), 2u);
    EXPECT_EQ(canvas.links.size(), 1u);
    ASSERT_EQ(canvas.inkStrokes.size(), 1u);
    EXPECT_EQ(canvas.inkStrokes[0].id, "ink");
    // A seeded canvas starts at the viewport of a fresh canvas.
    EXPECT_DOUBLE_EQ(canvas.zoomScale, 1);
    EXPECT_EQ(canvas.panOffset, Size{});

    ASSERT_EQ(schemas.notes.size(), 2u);
    std::map<QString, NoteDocumentSeed> notes;
    for (const NoteDocumentSeed& note : schemas.notes)
        notes.emplace(note.canonicalRefPath, note);
    ASSERT_TRUE(notes.contains("Notes/Idea.md"));
    EXPECT_EQ(notes["Notes/Idea.md"].markdown, "# Idea\nwrite it down");
    EXPECT_EQ(notes["Notes/Idea.md"].title, "Idea");
    EXPECT_EQ(notes["Plan.md"].markdown, "plan");

    std::vector<QString> ids;
    for (const auto& [id, bytes] : stored)
        ids.push_back(id);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], "canvas:W:" + canvasID);
    EXPECT_EQ(stored[0].second, "canvas Board");
    for (std::size_t i = 1; i < ids.size(); ++i)
        EXPECT_TRUE(ids[i].startsWith("note:W:")) << ids[i].toStdString();

    ASSERT_TRUE(index_);
    EXPECT_EQ(index_->canvases,
              (std::vector<WorkspaceIndexSeed::Entry>{{canvasID, "Canvases/Board.json", "Board", false}}));
    ASSERT_EQ(index_->notes.size(), 2u);
    for (const auto& entry : index_->notes) {
        EXPECT_EQ(entry.logicalId, notes[entry.canonicalPath].noteLogicalId);
        EXPECT_EQ(entry.logicalId, entry.logicalId.toLower());
    }
}

TEST_F(VaultDocumentSeederTests, TheFirstFailureEndsTheSeedingWithoutAnIndex) {
    // A canvas the workspace index does not know.
    testing::writeFile(storageFile("Stray.json"), R"({"nodes":[]})");
    auto unknown = seed();
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(),
              VaultError::operationFailed("Canvas identity is missing for Canvases/Stray.json"));
    EXPECT_FALSE(index_);
    QFile::remove(storageFile("Stray.json"));

    ASSERT_TRUE(QCoro::waitFor(manager->saveCanvas(
        {{}, {}, {}, {}, CanvasMarks{}, std::vector<InkStroke>{}, std::nullopt, storageURL("Board.json")})));
    struct Row {
        const char* name;
        bool failEncoder, failStore;
        QString message;
    };
    for (const Row& row : {Row{"encoder", true, false, QStringLiteral("encoder broke")},
                           Row{"store", false, true, QStringLiteral("store full")}}) {
        SCOPED_TRACE(row.name);
        schemas.failCanvas = row.failEncoder;
        failStore = row.failStore;
        auto failed = seed();
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), VaultError::operationFailed(row.message));
        EXPECT_FALSE(index_);
    }
}

} // namespace
} // namespace vorn
