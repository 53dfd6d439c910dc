#include "VornCore/Document/NoteNode.h"
#include "VornCore/Vault/LocalPathName.h"
#include "VornCore/Vault/NoteNaming.h"
#include "VornCore/Vault/PathUtils.h"
#include "VornCore/Vault/VaultError.h"
#include "VornCore/Vault/VaultIgnoreRules.h"

#include "VaultTestSupport.h"

#include <QFile>

using namespace vorn;
using vorn::testing::TempTree;

namespace {

QUrl fileURL(const char* path) {
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

std::vector<QString> relativePaths(const std::vector<QUrl>& urls, const TempTree& tree) {
    std::vector<QString> out;
    for (const QUrl& u : urls)
        out.push_back(u.toLocalFile().mid(tree.root().size() + 1));
    return out;
}

} // namespace

TEST(VaultErrorTests, DescriptionsOfEveryCase) {
    struct Row {
        VaultError error;
        const char* description;
    };
    const Row rows[] = {
        {VaultError::keyFolderMissing("Canvases"), "Key folder 'Canvases' is missing"},
        {VaultError::keyFolderProtected("Files"), "Key folder 'Files' cannot be renamed or deleted"},
        {VaultError::fileNotFound("a.md"), "File not found: a.md"},
        {VaultError::fileAlreadyExists("'b'"), "File already exists: 'b'"},
        {VaultError::operationFailed("Enter a name."), "Operation failed: Enter a name."},
        {VaultError::invalidPath("x"), "Invalid path: x"},
        {VaultError::permissionDenied("y"), "Permission denied: y"},
        {VaultError::invalidLocation("z"), "Invalid location: z"},
        {VaultError::vaultNotInitialized(), "Vault has not been initialized"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.error.errorDescription().toStdString(), row.description);
}

TEST(VaultIgnoreRulesTests, SkipsByLastComponentOnly) {
    struct Row {
        const char* path;
        bool skipsDirectory;
        bool skipsFile;
    };
    const Row rows[] = {
        {"/v/.git", true, true},         {"/v/a/node_modules", true, false},
        {"/v/DerivedData", true, false}, {"/v/Node_Modules", false, false},
        {"/v/builds", false, false},     {"/v/build/x", false, false},
        {"/v/deep/build", true, false},  {"/v/.draft.md", true, true},
        {"/v/__pycache__", true, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(VaultIgnoreRules::skipsDirectory(fileURL(row.path)), row.skipsDirectory) << row.path;
        EXPECT_EQ(VaultIgnoreRules::skipsFile(fileURL(row.path)), row.skipsFile) << row.path;
    }
    EXPECT_EQ(VaultIgnoreRules::ignoredDirectoryNames().size(), 12);
}

TEST(VaultIgnoreRulesTests, ListingFiltersAndSorts) {
    TempTree tree;
    for (const char* f : {"b/a.md", "a/z.md", "a/Upper.MD", "a/.draft.md", "a/note.txt", "node_modules/x.md",
                          ".hidden/y.md", "skipme/s.md", "a/build/q.md", "top.md", "a/deeper/n.markdown"})
        tree.file(QString::fromUtf8(f));
    const auto listed = VaultIgnoreRules::files(tree.rootURL(), {QStringLiteral("md")}, {tree.url("skipme")});
    const std::vector<QString> expected{"a/Upper.MD", "a/z.md", "b/a.md", "top.md"};
    EXPECT_EQ(relativePaths(listed, tree), expected);

    const auto two = VaultIgnoreRules::files(tree.rootURL(), {"md", "markdown"});
    EXPECT_EQ(two.size(), 6u);
    EXPECT_TRUE(VaultIgnoreRules::files(tree.rootURL(), {}).empty());
    EXPECT_TRUE(VaultIgnoreRules::files(tree.url("missing"), {"md"}).empty());
}

TEST(PathUtilsTests, Normalisation) {
    EXPECT_TRUE(PathUtils::pathsAreEqual(fileURL("/private/var/mobile/Vault/a.md"),
                                         fileURL("/var/mobile/Vault/a.md")));
    EXPECT_FALSE(PathUtils::pathsAreEqual(fileURL("/private/tmp/a"), fileURL("/tmp/a")));
    EXPECT_TRUE(PathUtils::pathsAreEqual(fileURL("/v/x/../a.md"), fileURL("/v/./a.md")));
    // The alias is a whole component.
    EXPECT_EQ(PathUtils::canonicalVaultPath(fileURL("/private/variant/x")), "/private/variant/x");
    EXPECT_EQ(PathUtils::canonicalVaultPath(QStringLiteral("/private/variant/x")), "/private/variant/x");
    EXPECT_EQ(PathUtils::canonicalVaultPath(QStringLiteral("/private/var")), "/var");
    EXPECT_EQ(PathUtils::canonicalVaultPath(QStringLiteral("/private/var/x/../y")), "/var/x/../y");
    EXPECT_EQ(PathUtils::canonicalVaultPath(fileURL("/private/var/x/")), "/var/x");
}

TEST(PathUtilsTests, ContainmentAndRelativePaths) {
    EXPECT_TRUE(PathUtils::isPath(fileURL("/v/notes/a.md"), fileURL("/v/notes")));
    EXPECT_TRUE(PathUtils::isPath(fileURL("/v/notes"), fileURL("/v/notes")));
    EXPECT_FALSE(PathUtils::isPath(fileURL("/v/notes2/a.md"), fileURL("/v/notes")));
    EXPECT_FALSE(PathUtils::isPath(fileURL("/v/ab"), fileURL("/v/a")));

    EXPECT_EQ(
        PathUtils::makeVaultRelativePath(fileURL("/private/var/x/Vault/Notes/a.md"), fileURL("/var/x/Vault")),
        std::optional<QString>("Notes/a.md"));
    EXPECT_EQ(PathUtils::makeVaultRelativePath(fileURL("/var/x/Vault"), fileURL("/var/x/Vault")),
              std::nullopt);
    EXPECT_EQ(PathUtils::makeVaultRelativePath(fileURL("/var/x/Vault2/a"), fileURL("/var/x/Vault")),
              std::nullopt);
    EXPECT_EQ(PathUtils::resolveVaultRelativePath("Notes/a.md", fileURL("/v")).toLocalFile(),
              "/v/Notes/a.md");
}

TEST(LocalPathNameTests, NameRules) {
    const QString dots = QStringLiteral("Choose a name other than “.” or “..”.");
    const QString slashes = QStringLiteral("Names cannot contain slashes, colons, or control characters.");
    const QString tooLong = QStringLiteral("This name is too long for a local file or folder.");
    struct Row {
        QString name;
        std::optional<QString> message;
    };
    const std::vector<Row> rows{
        {"", "Enter a name."},
        {"  \n\t ", "Enter a name."},
        {".", dots},
        {"..", dots},
        {" . ", std::nullopt},
        {"a:b", slashes},
        {"a/b", slashes},
        {"a\tb", slashes},
        {QString("a") + QChar(0x7F), slashes},
        {QString("a") + QChar(0x85), std::nullopt},
        {" spaced ", std::nullopt},
        {QString(255, 'a'), std::nullopt},
        {QString(256, 'a'), tooLong},
        {QString(127, QChar(0xE9)) + "a", std::nullopt}, // 255 bytes
        {QString(128, QChar(0xE9)), tooLong},            // 256 bytes
    };
    for (const Row& row : rows) {
        const auto result = LocalPathName::validate(row.name);
        if (!row.message) {
            EXPECT_TRUE(result.has_value()) << row.name.toStdString();
        } else {
            ASSERT_FALSE(result.has_value()) << row.name.toStdString();
            EXPECT_EQ(result.error(), VaultError::operationFailed(*row.message));
        }
    }
}

TEST(LocalPathNameTests, DestinationRules) {
    TempTree tree;
    tree.folder("Vault/Exists");
    tree.folder("Vault2");
    tree.folder("Outside");
    QFile::link(tree.path("Outside"), tree.path("Vault/Link"));
    const std::vector<QUrl> roots{tree.url("Vault")};
    const auto location = VaultError::invalidLocation("The destination must stay inside the Vault.");

    EXPECT_TRUE(LocalPathName::validateDestination(tree.url("Vault/New/Sub/x.md"), roots).has_value());
    EXPECT_TRUE(LocalPathName::validateDestination(tree.url("Vault/Exists/x.md"), roots).has_value());
    EXPECT_EQ(LocalPathName::validateDestination(tree.url("Vault/Ne:w/x.md"), roots).error(),
              VaultError::operationFailed("Names cannot contain slashes, colons, or control characters."));
    EXPECT_EQ(LocalPathName::validateDestination(tree.url("Vault"), roots).error(), location);
    EXPECT_EQ(LocalPathName::validateDestination(tree.url("Vault2/x.md"), roots).error(), location);
    EXPECT_EQ(LocalPathName::validateDestination(tree.url("Vault/Link/x.md"), roots).error(), location);
    EXPECT_EQ(LocalPathName::validateDestination(QUrl("https://example.invalid/x"), roots).error(), location);
    EXPECT_EQ(LocalPathName::validateDestination(tree.url("Vault/x.md"), {}).error(), location);
    // "..", given literally, is a name to validate.
    EXPECT_EQ(LocalPathName::validateDestination(QUrl::fromLocalFile(tree.path("Vault") + "/../x.md"), roots)
                  .error(),
              VaultError::operationFailed(QStringLiteral("Choose a name other than “.” or “..”.")));
    // A second root is used when the first does not hold the destination.
    EXPECT_TRUE(
        LocalPathName::validateDestination(tree.url("Outside/y.md"), {tree.url("Vault"), tree.url("Outside")})
            .has_value());
}

TEST(NoteNamingTests, UniqueTitles) {
    EXPECT_EQ(NoteNaming::uniqueTitle("Idea", {"idea"}), "Idea 1");
    EXPECT_EQ(NoteNaming::uniqueTitle("Idea", {"idea", "idea 1"}), "Idea 2");
    EXPECT_EQ(NoteNaming::uniqueTitle("Idea", {}), "Idea");
    EXPECT_EQ(NoteNaming::uniqueTitle("a/b", {}), "a-b");
    EXPECT_EQ(NoteNaming::uniqueTitle("   ", {}), "untitled");
    EXPECT_EQ(NoteNaming::uniqueTitle("   ", {"untitled"}), "untitled 1");
    EXPECT_EQ(NoteNaming::uniqueTitle(" a:*?\"<>|b ", {}), "a-------b");
}

TEST(NoteNamingTests, FileNameFormReplacesReservedCharactersAndTrimsSpacesAndTabs) {
    const struct {
        QString title;
        QString expected;
    } rows[] = {
        {"Plain", "Plain"},
        {"a/b:c*d?e\"f<g>h|i", "a-b-c-d-e-f-g-h-i"},
        {" \t Idea \t ", "Idea"},
        {"", "untitled"},
        {" \t", "untitled"},
        {"//", "--"},
        // Only U+0020 and the tab are trimmed; other white space is kept.
        {"\nIdea\n", "\nIdea\n"},
        {QStringLiteral(u"\u00A0Idea"), QStringLiteral(u"\u00A0Idea")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(NoteNaming::fileNameForm(row.title), row.expected) << row.title.toStdString();
        EXPECT_EQ(NoteNode::sanitizeTitle(row.title), row.expected) << row.title.toStdString();
    }
}

TEST(NoteNamingTests, AnOutsideTitleBecomesOneFileNameComponent) {
    const struct {
        QString title;
        QString expected;
    } rows[] = {
        {QStringLiteral("../../etc/passwd"), QStringLiteral("-..-etc-passwd")},
        {QStringLiteral(".."), QString()},
        {QStringLiteral(" .hidden"), QStringLiteral("hidden")},
        {QStringLiteral("a\\b/c"), QStringLiteral("a-b-c")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("byte"), QStringLiteral("nul-byte")},
        {QStringLiteral("line\nbreak"), QStringLiteral("line-break")},
        {QStringLiteral("v1.2 notes "), QStringLiteral("v1.2 notes")},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NoteNaming::fileNameComponent(row.title), row.expected) << row.title.toStdString();
}

TEST(NoteNamingTests, TakenTitles) {
    TempTree tree;
    for (const char* f :
         {"Notes/.hidden.md", "Notes/A.MD", "node_modules/n.md", "Skip/s.md", "Notes/b.txt", "c.md"})
        tree.file(QString::fromUtf8(f));
    EXPECT_EQ(NoteNaming::takenTitles(tree.rootURL(), {tree.url("Skip")}), (QSet<QString>{"a", "c"}));
    EXPECT_TRUE(NoteNaming::takenTitles(tree.url("nothing")).isEmpty());
}
