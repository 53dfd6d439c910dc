#include "Vorn/Vault/Services/CanvasDocuments/FileDropIntent.h"

#include "VaultManagerFixture.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::LogLines;

class FileDropIntentTests : public testing::VaultManagerFixture {
protected:
    void SetUp() override { openOrFail(); }
    VaultEntryTransferable entry(const QString& relative, bool isFolder = false) const {
        return {QFileInfo(relative).fileName(), root().resolved(QUrl(relative)), isFolder};
    }
    QUrl rootFile(const QString& relative) const { return QUrl::fromLocalFile(vaultFile(relative)); }
    static NoteNode nodeWithRef(const QString& title, std::optional<QString> ref) {
        NoteNode node = NoteNode::make(QUuid::createUuid(), title, Rect(0, 0, 100, 50));
        node.ref = std::move(ref);
        return node;
    }
};

TEST_F(FileDropIntentTests, FoldersAreRejectedBeforeTheCanvasIsRead) {
    LogLines log;
    FileDropHandler handler(*manager);
    const std::vector<NoteNode> nodes{nodeWithRef("A", "Notes")};
    const auto intent = handler.validateDrop({"Notes", rootFile("Notes"), true}, nodes, Point{1, 2});
    EXPECT_EQ(intent, FileDropIntent::rejected("Folders can't be dropped"));
    EXPECT_TRUE(log.contains("🚫 FileDropHandler: Folder drops rejected"));
    EXPECT_FALSE(log.contains("Duplicate check START"));
}

TEST_F(FileDropIntentTests, AFileOfTheVaultBecomesANodeIntentAndASecondDropWarns) {
    testing::writeFile(vaultFile("Notes/Idea.md"), "# Idea");
    FileDropHandler handler(*manager);
    std::vector<NoteNode> nodes;
    LogLines log;
    const auto first =
        handler.validateDrop({"Idea.md", rootFile("Notes/Idea.md"), false}, nodes, Point{500, 300});
    ASSERT_TRUE(first.asCreateNode()) << first;
    EXPECT_EQ(*first.asCreateNode(),
              (FileDropIntent::CreateNode{rootFile("Notes/Idea.md"), FileType::note, "Idea", "Notes/Idea.md",
                                          Point{500, 300}, std::nullopt}));
    EXPECT_TRUE(log.contains("   - Existing refs on canvas: []"));
    EXPECT_TRUE(log.contains("✅ FileDropHandler: No duplicate found for 'Notes/Idea.md'"));
    EXPECT_TRUE(
        log.contains("✅ FileDropHandler: Validated drop for 'Idea.md' at world position (500.0, 300.0), "
                     "relativePath: 'Notes/Idea.md'"));

    nodes.push_back(nodeWithRef("Other", std::nullopt));
    nodes.push_back(nodeWithRef("Idea", "Notes/Idea.md"));
    const auto second =
        handler.validateDrop({"Idea.md", rootFile("Notes/Idea.md"), false}, nodes, Point{1, 1});
    ASSERT_TRUE(second.asCreateNode());
    EXPECT_EQ(second.asCreateNode()->warning, QString("Already on canvas"));
    EXPECT_TRUE(
        log.contains("⚠️ FileDropHandler: DUPLICATE DETECTED - 'Notes/Idea.md' matches node 'Idea'"));
    EXPECT_TRUE(log.contains("   - Node count: 2"));
}

TEST_F(FileDropIntentTests, DuplicateTestIsCaseSensitiveButCanonicallyEquivalent) {
    FileDropHandler handler(*manager);
    const QString decomposed = QString("Cafe") + QChar(0x0301) + ".md"; // e + combining acute
    const QString composed = QString("Caf") + QChar(0x00E9) + ".md";
    testing::writeFile(vaultFile(composed), "x");
    struct Row {
        QString existingRef;
        bool duplicate;
    };
    for (const Row& row : {Row{composed.toUpper(), false}, Row{composed.toLower(), false},
                           Row{decomposed, true}, Row{composed, true}}) {
        const std::vector<NoteNode> nodes{nodeWithRef("N", row.existingRef)};
        const auto intent = handler.validateDrop({composed, rootFile(composed), false}, nodes, Point{});
        ASSERT_TRUE(intent.asCreateNode());
        EXPECT_EQ(intent.asCreateNode()->warning.has_value(), row.duplicate) << row.existingRef.toStdString();
    }
}

TEST_F(FileDropIntentTests, AFileOutsideTheVaultIsRefusedInsteadOfGettingABareName) {
    // Formerly the bare file name became the reference: it would name the
    // Vault's own "Plan.md", a different file.
    testing::writeFile(vaultFile("Plan.md"), "inside");
    testing::writeFile(folder.path("Elsewhere/Plan.md"), "outside");
    FileDropHandler handler(*manager);
    const std::vector<NoteNode> nodes{nodeWithRef("Plan", "Plan.md")};
    const auto intent =
        handler.validateDrop({"Plan.md", folder.url("Elsewhere/Plan.md"), false}, nodes, Point{});
    EXPECT_EQ(intent, FileDropIntent::rejected(FileDropHandler::outsideVaultRejection));

    // A link inside the Vault that leads outside is refused too.
    ASSERT_TRUE(QFile::link(folder.path("Elsewhere/Plan.md"), vaultFile("Linked.md")));
    EXPECT_TRUE(
        handler.validateDrop({"Linked.md", rootFile("Linked.md"), false}, nodes, Point{}).asRejected());
    // ".." cannot climb out either.
    EXPECT_TRUE(handler.validateDrop({"Plan.md", rootFile("../Elsewhere/Plan.md"), false}, nodes, Point{})
                    .asRejected());
}

TEST_F(FileDropIntentTests, WithoutAnOpenVaultEveryFileIsRefused) {
    testing::writeFile(folder.path("Loose/a.md"), "x");
    manager->reset();
    FileDropHandler handler(*manager);
    EXPECT_EQ(
        handler.validateDrop({"a.md", folder.url("Loose/a.md"), false}, std::vector<NoteNode>{}, Point{}),
        FileDropIntent::rejected(FileDropHandler::outsideVaultRejection));
}

TEST_F(FileDropIntentTests, ACanvasOfTheCanvasStorageIsReferencedThroughTheStoragePrefix) {
    const QUrl canvas = storageURL("Plan.json");
    testing::writeFile(canvas.toLocalFile(), "{}");
    FileDropHandler handler(*manager);
    const auto intent = handler.validateDrop({"Plan.json", canvas, false}, std::vector<NoteNode>{}, Point{});
    ASSERT_TRUE(intent.asCreateNode()) << intent;
    EXPECT_EQ(intent.asCreateNode()->relativePath, "Canvases/Plan.json");
    EXPECT_EQ(intent.asCreateNode()->fileType, FileType::canvas);
}

TEST_F(FileDropIntentTests, EmbedTextByFileType) {
    struct Row {
        FileType type;
        QString relative;
        QString text;
    };
    const std::vector<Row> rows{
        {FileType::canvas, "Plan.json", "![[Canvas: Plan.json]]"},
        {FileType::note, "Notes/Idea.md", "[[Idea]]"},
        {FileType::asset, "img/Photo.PNG", "![Photo](img/Photo.PNG)"},
        {FileType::asset, "a b/pic.heic", "![pic](a b/pic.heic)"},
        {FileType::asset, "docs/Spec.pdf", "[Spec.pdf](docs/Spec.pdf)"},
        {FileType::other, "x/data.csv", "[data.csv](x/data.csv)"},
        {FileType::folder, "x/y", "[y](x/y)"},
    };
    for (const Row& row : rows) {
        const QFileInfo info(row.relative);
        EXPECT_EQ(
            FileDropHandler::embedText(row.type, info.completeBaseName(), row.relative, info.fileName()),
            row.text)
            << row.relative.toStdString();
    }
}

} // namespace
} // namespace vorn
