#include "Vorn/Vault/Services/Manager/VaultItem.h"
#include "Vorn/Vault/Services/Manager/VaultItemRepair.h"
#include "Vorn/Vault/Services/Manager/VaultItemTransferable.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorn;

namespace {

QUrl makeFile(const QTemporaryDir& dir, const QString& relative, const QByteArray& content = "x") {
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return QUrl::fromLocalFile(path);
}

QUrl makeFolder(const QTemporaryDir& dir, const QString& relative) {
    EXPECT_TRUE(QDir().mkpath(dir.filePath(relative)));
    return QUrl::fromLocalFile(dir.filePath(relative));
}

FileItem fileRow(const QString& name, qint64 size = 0, QDateTime modified = {}) {
    FileItem item;
    item.id = QUuid::createUuid();
    item.name = name;
    item.path = QUrl::fromLocalFile(QStringLiteral("/v/") + name);
    item.size = size;
    item.dateModified = modified;
    item.dateCreated = modified;
    return item;
}

FolderItem folderRow(const QString& name) {
    FolderItem item;
    item.name = name;
    item.path = QUrl::fromLocalFile(QStringLiteral("/v/") + name);
    return item;
}

QStringList entryNames(const std::vector<VaultEntry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << e.name();
    return out;
}

} // namespace

TEST(VaultItemTests, ClassifiesExtensions) {
    const struct {
        const char* extension;
        FileType type;
    } table[] = {{"MD", FileType::note},     {"markdown", FileType::note},     {"txt", FileType::note},
                 {"Json", FileType::canvas}, {"VORNCANVAS", FileType::canvas}, {"jpeg", FileType::asset},
                 {"HEIC", FileType::asset},  {"mov", FileType::asset},         {"pdf", FileType::asset},
                 {"webp", FileType::other},  {"doc", FileType::other},         {"", FileType::other},
                 {"folder", FileType::other}};
    for (const auto& row : table)
        EXPECT_EQ(fileTypeFromExtension(QString::fromUtf8(row.extension)), row.type) << row.extension;
}

TEST(VaultItemTests, RawValuesRoundTrip) {
    for (auto type : allFileTypes)
        EXPECT_EQ(fileTypeFromRawValue(rawValue(type)), type);
    for (auto option : allSortOptions)
        EXPECT_EQ(sortOptionFromRawValue(rawValue(option)), option);
    for (auto filter : allFileTypeFilters)
        EXPECT_EQ(fileTypeFilterFromRawValue(rawValue(filter)), filter);
    for (auto section : allVaultSections)
        EXPECT_EQ(vaultSectionFromRawValue(rawValue(section)), section);
    EXPECT_EQ(rawValue(FileTypeFilter::notesOnly), "notes");
    EXPECT_EQ(rawValue(FileTypeFilter::assetsOnly), "assets");
    EXPECT_FALSE(fileTypeFromRawValue("Note"));
}

TEST(VaultItemTests, DirectoriesAreCanvasesOnlyByCanvasExtension) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        FileType type;
    } table[] = {{"Plan.vorncanvas", FileType::canvas},
                 {"Photos", FileType::folder},
                 {"Archive.json", FileType::canvas},
                 {"notes.md", FileType::folder}};
    for (const auto& row : table) {
        auto item = FileItem::fromURL(makeFolder(dir, QString::fromUtf8(row.name)));
        ASSERT_TRUE(item) << row.name;
        EXPECT_EQ(item->type, row.type) << row.name;
    }
}

TEST(VaultItemTests, FileRowReadsTheDisk) {
    QTemporaryDir dir;
    const QUrl url = makeFile(dir, "Plan.md", "hello");
    auto item = FileItem::fromURL(url);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name, "Plan.md");
    EXPECT_EQ(item->type, FileType::note);
    EXPECT_EQ(item->size, 5);
    EXPECT_EQ(item->path, url);
    EXPECT_TRUE(item->dateModified.isValid());
    EXPECT_TRUE(item->dateCreated.isValid());
    EXPECT_FALSE(item->isOutOfSync);
    EXPECT_FALSE(item->canvasTitle);
    EXPECT_FALSE(item->thumbnailPath);

    auto again = FileItem::fromURL(url);
    ASSERT_TRUE(again);
    EXPECT_NE(item->id, again->id);
    EXPECT_NE(*item, *again);
    EXPECT_NE(VaultEntry(*item).id(), VaultEntry(*again).id());
    EXPECT_EQ(VaultEntry(*item).id(), "file-" + item->id.toString(QUuid::WithoutBraces).toUpper());

    EXPECT_FALSE(FileItem::fromURL(QUrl::fromLocalFile(dir.filePath("missing.md"))));
}

TEST(VaultItemTests, CanvasPackageThumbnail) {
    QTemporaryDir dir;
    const QUrl package = makeFolder(dir, "Board.vorncanvas");
    makeFile(dir, "Board.vorncanvas/canvas_preview.jpg");
    auto item = FileItem::fromURL(package);
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->thumbnailPath);
    EXPECT_EQ(item->thumbnailPath->toLocalFile(), dir.filePath("Board.vorncanvas/canvas_preview.jpg"));

    auto file = FileItem::fromURL(makeFile(dir, "Flat.json", "{}"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->type, FileType::canvas);
    EXPECT_FALSE(file->thumbnailPath);
}

TEST(VaultItemTests, FolderRowCountsHiddenChildrenAndIsIdentifiedByPath) {
    QTemporaryDir dir;
    const QUrl url = makeFolder(dir, "Notes");
    makeFile(dir, "Notes/a.md");
    makeFile(dir, "Notes/.hidden");
    auto first = FolderItem::fromURL(url);
    auto second = FolderItem::fromURL(url);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->childCount, 2);
    EXPECT_EQ(*first, *second);
    EXPECT_FALSE(first->isRootFolder);
    EXPECT_EQ(VaultEntry(*first).id(), "folder-" + url.toString());
    makeFile(dir, "Notes/b.md");
    auto third = FolderItem::fromURL(url);
    ASSERT_TRUE(third);
    EXPECT_NE(*first, *third);
    EXPECT_FALSE(FolderItem::fromURL(QUrl::fromLocalFile(dir.filePath("gone"))));
}

TEST(VaultItemTests, KeyFoldersAndIcons) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        bool key;
    } table[] = {{"Canvases", true}, {"Files", true}, {"canvases", false}, {"Files2", false}};
    for (const auto& row : table) {
        auto item = FolderItem::fromURL(makeFolder(dir, QString::fromUtf8(row.name)));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->isKeyFolder, row.key) << row.name;
        EXPECT_EQ(VaultEntry(*item).iconName(), row.key ? "folder.badge.gearshape" : "folder.fill");
    }
    const struct {
        FileType type;
        const char* icon;
    } icons[] = {{FileType::canvas, "square.on.square"},
                 {FileType::note, "doc.text"},
                 {FileType::asset, "photo"},
                 {FileType::folder, "folder"},
                 {FileType::other, "doc"}};
    for (const auto& row : icons) {
        FileItem item = fileRow("x");
        item.type = row.type;
        EXPECT_EQ(VaultEntry(item).iconName(), row.icon);
    }
}

TEST(VaultItemTests, DisplayName) {
    FileItem canvas = fileRow("Roadmap.json");
    canvas.type = FileType::canvas;
    canvas.canvasTitle = QStringLiteral("Roadmap Q3");
    EXPECT_EQ(canvas.displayName(), "Roadmap Q3");
    canvas.canvasTitle = QString();
    EXPECT_EQ(canvas.displayName(), "Roadmap");
    FileItem folder = fileRow("Plan.vorncanvas");
    folder.type = FileType::folder;
    EXPECT_EQ(folder.displayName(), "Plan.vorncanvas");
    EXPECT_EQ(fileRow("plan.tar.gz").displayName(), "plan.tar");
    EXPECT_EQ(fileRow("README").displayName(), "README");
}

TEST(VaultItemTests, SortedEntriesMixFoldersAndFilesAlphabetically) {
    const auto entries = VaultEntry::sortedEntries({folderRow("beta"), folderRow("Alpha")},
                                                   {fileRow("alpha.md"), fileRow("Beta.md")});
    EXPECT_EQ(entryNames(entries), (QStringList{"Alpha", "alpha.md", "beta", "Beta.md"}));

    const auto tie = VaultEntry::sortedEntries({folderRow("Notes")}, {fileRow("notes")});
    ASSERT_EQ(tie.size(), 2u);
    EXPECT_TRUE(tie[0].isFolder());
    EXPECT_FALSE(tie[1].isFolder());
}

TEST(VaultItemTests, RowOrderIsDescendingAndNumeric) {
    EXPECT_TRUE(FileItem::sortsBefore(fileRow("File 10"), fileRow("File 2"), SortOption::name));
    EXPECT_FALSE(FileItem::sortsBefore(fileRow("File 2"), fileRow("File 10"), SortOption::name));
    EXPECT_FALSE(FileItem::sortsBefore(fileRow("abc"), fileRow("ABC"), SortOption::name));
    EXPECT_FALSE(FileItem::sortsBefore(fileRow("ABC"), fileRow("abc"), SortOption::name));
    EXPECT_TRUE(FileItem::sortsBefore(fileRow("a", 10), fileRow("b", 2), SortOption::size));
    const QDateTime early = QDateTime::fromSecsSinceEpoch(1000);
    const QDateTime late = QDateTime::fromSecsSinceEpoch(2000);
    EXPECT_TRUE(
        FileItem::sortsBefore(fileRow("a", 0, late), fileRow("b", 0, early), SortOption::dateModified));
    EXPECT_TRUE(
        FileItem::sortsBefore(fileRow("a", 0, late), fileRow("b", 0, early), SortOption::dateCreated));
    FolderItem many = folderRow("a"), few = folderRow("b");
    many.childCount = 5;
    few.childCount = 1;
    EXPECT_TRUE(FolderItem::sortsBefore(many, few, SortOption::size));
    EXPECT_TRUE(FolderItem::sortsBefore(folderRow("Zed"), folderRow("alpha"), SortOption::name));
}

TEST(VaultItemTests, SectionMembership) {
    const QUrl root = QUrl::fromLocalFile("/var/vault");
    const struct {
        const char* path;
        bool inCanvases;
    } table[] = {{"/var/vault/Canvases", true},
                 {"/var/vault/Canvases/", true},
                 {"/var/vault/Canvases/a/b.json", true},
                 {"/private/var/vault/Canvases/x.json", true},
                 {"/var/vault/Canvases2", false},
                 {"/var/vault/Notes/Canvases", false},
                 {"/var/vault", false},
                 {"/var/other/Canvases", false}};
    for (const auto& row : table)
        EXPECT_EQ(sectionContains(VaultSection::canvases, QUrl::fromLocalFile(row.path), root),
                  row.inCanvases)
            << row.path;
    EXPECT_TRUE(sectionContains(VaultSection::files, QUrl::fromLocalFile("/var/vault/Files/a.png"), root));
    EXPECT_FALSE(sectionContains(VaultSection::files, QUrl::fromLocalFile("/var/vault/Canvases/a"), root));
}

TEST(VaultItemTests, TransferableRoundTripsAndRejectsIncompletePayloads) {
    FolderItem folder = folderRow("Projects");
    const auto payload = VaultEntryTransferable::fromEntry(VaultEntry(folder));
    EXPECT_EQ(payload.name, "Projects");
    EXPECT_TRUE(payload.isFolder);
    EXPECT_EQ(payload.toJSON(), R"({"isFolder":true,"name":"Projects","path":"file:\/\/\/v\/Projects"})");
    auto back = VaultEntryTransferable::fromJSON(payload.toJSON());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, payload);

    QMimeData mime;
    payload.writeTo(mime);
    auto read = VaultEntryTransferable::readFrom(mime);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, payload);

    const char* bad[] = {R"({"name":"a","path":"file:///a"})",
                         R"({"name":"a","isFolder":false})",
                         R"({"path":"file:///a","isFolder":false})",
                         R"({"name":1,"path":"file:///a","isFolder":false})",
                         R"({"name":"a","path":"file:///a","isFolder":"no"})",
                         R"([])",
                         R"(not json)",
                         ""};
    for (const char* text : bad)
        EXPECT_FALSE(VaultEntryTransferable::fromJSON(text)) << text;
    QMimeData empty;
    EXPECT_FALSE(VaultEntryTransferable::readFrom(empty));
}

TEST(VaultItemTests, TransferableSurvivesMutatedPayloads) {
    const QByteArray seed = VaultEntryTransferable{"a", QUrl::fromLocalFile("/a b"), false}.toJSON();
    const QStringList namedErrors = {
        QStringLiteral("The drag payload is not a JSON object"),
        QStringLiteral("The drag payload has no \"name\" string"),
        QStringLiteral("The drag payload has no \"path\" string"),
        QStringLiteral("The drag payload has no \"isFolder\" Boolean"),
        QStringLiteral("The drag payload's \"path\" is not a URL"),
    };
    std::uint32_t state = 12345;
    for (int round = 0; round < 2000; ++round) {
        QByteArray mutated = seed;
        state = state * 1664525u + 1013904223u;
        const int pos = static_cast<int>(state % static_cast<std::uint32_t>(mutated.size()));
        mutated[pos] = static_cast<char>(state >> 24);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + mutated.toStdString());
        const auto decoded = VaultEntryTransferable::fromJSON(mutated);
        if (!decoded) {
            EXPECT_TRUE(namedErrors.contains(decoded.error())) << decoded.error().toStdString();
            continue;
        }
        // What decodes re-encodes to the same entry.
        const auto again = VaultEntryTransferable::fromJSON(decoded->toJSON());
        ASSERT_TRUE(again) << again.error().toStdString();
        EXPECT_EQ(again->name, decoded->name);
        EXPECT_EQ(again->path, decoded->path);
        EXPECT_EQ(again->isFolder, decoded->isFolder);
    }
}

TEST(VaultItemTests, RepairTexts) {
    using K = RepairError::Kind;
    EXPECT_EQ(RepairError{K::canvasNotFound}.errorDescription(), "Canvas file not found");
    EXPECT_EQ(RepairError{K::nodeNotFound}.errorDescription(), "Node not found in canvas");
    EXPECT_EQ(RepairError{K::fileCreationFailed}.errorDescription(), "Failed to create file");
    EXPECT_EQ(RepairError{K::referenceUpdateFailed}.errorDescription(), "Failed to update reference");
    EXPECT_EQ(RepairError{K::invalidRepairOption}.errorDescription(), "Invalid repair option");

    CrossCanvasRepairResult result;
    EXPECT_EQ(result.summary(), "Reference restored.");
    result.repairedCount = 1;
    EXPECT_EQ(result.summary(), "Reference restored.");
    result.repairedCount = 2;
    result.canvasesUpdated = {QUrl::fromLocalFile("/a.json")};
    EXPECT_EQ(result.summary(), "Restored 2 references across 1 canvas.");
    result.repairedCount = 3;
    result.canvasesUpdated.push_back(QUrl::fromLocalFile("/b.json"));
    EXPECT_EQ(result.summary(), "Restored 3 references across 2 canvases.");
}
