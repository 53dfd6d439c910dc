#include "Vorn/Platform/VaultFolderPanel.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(VaultFolderPanelTests, SuggestedNamesBecomeOneSafeFolderName) {
    struct Case {
        QString suggested, expected;
    };
    for (const Case& c : std::vector<Case>{{"Work", "Work"},
                                           {"../../etc", ".. .. etc"},
                                           {"..", "Vault"},
                                           {" / ", "Vault"},
                                           {"a:b\\c\nd", "a b c d"},
                                           {QString(300, QLatin1Char('x')), QString(255, QLatin1Char('x'))}})
        EXPECT_EQ(safeFolderName(c.suggested), c.expected) << c.suggested.toStdString();
}

TEST(VaultFolderPanelTests, ThePanelIsTitledAfterWhatItIsFor) {
    EXPECT_EQ(vaultFolderPanelTexts(true, QString(" Team ")),
              (VaultFolderPanelTexts{
                  "Download “Team”", "Download Here",
                  "Choose an empty folder for “Team” on this Mac, or make one with New Folder."}));
    EXPECT_EQ(vaultFolderPanelTexts(true, QString("  ")),
              (VaultFolderPanelTexts{"Create a Vault", "Choose",
                                     "Choose the folder for your Vault, or make one with New Folder."}));
    EXPECT_EQ(vaultFolderPanelTexts(false, std::nullopt),
              (VaultFolderPanelTexts{"Locate Vault Folder", "Open", ""}));
}

TEST(VaultFolderPanelTests, CreatingAFolderRefusesPathsAndExistingNames) {
    QTemporaryDir dir;
    const QUrl parent = QUrl::fromLocalFile(dir.path());
    QUrl created;
    EXPECT_EQ(createNamedFolder(parent, "../escape", &created),
              "Operation failed: Names cannot contain slashes, colons, or control characters.");
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath("../escape")));
    EXPECT_EQ(createNamedFolder(parent, "Team", &created), std::nullopt);
    EXPECT_EQ(created, QUrl::fromLocalFile(QDir(dir.path()).filePath("Team")));
    EXPECT_TRUE(QFileInfo(created.toLocalFile()).isDir());
    EXPECT_EQ(createNamedFolder(parent, "Team", &created), "A folder named “Team” already exists there.");
}

} // namespace
} // namespace vorn
