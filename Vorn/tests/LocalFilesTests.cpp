// The file layer's calls on real temporary folders, with the steps of a move
// swapped to stage a move across volumes.

#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"
#include "Vorn/Vault/Services/detail/LocalFiles.h"

#include "VaultSidecarTestSupport.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using detail::MoveSteps;
using testing::TempFolder;

// The system's steps, except that a rename answers "cross-device link" and
// the copy or the removal of the source may fail.
MoveSteps acrossVolumes(bool copyFails, bool sourceRemovalFails, std::vector<QString>& removed) {
    const MoveSteps& system = MoveSteps::system();
    return MoveSteps{
        [](const QString&, const QString&) { return std::make_error_code(std::errc::cross_device_link); },
        [system, copyFails](const QString& from, const QString& to) {
            if (copyFails) {
                (void)system.copy(from, to); // a copy that breaks off half-way
                return std::make_error_code(std::errc::no_space_on_device);
            }
            return system.copy(from, to);
        },
        [system, sourceRemovalFails, &removed](const QString& path) {
            removed.push_back(path);
            if (sourceRemovalFails && !path.endsWith(QStringLiteral("to")))
                return std::make_error_code(std::errc::permission_denied);
            return system.remove(path);
        },
    };
}

TEST(LocalFilesTests, AMoveAcrossVolumesCopiesThenRemovesAndNeverLosesTheOnlyWholeCopy) {
    struct Row {
        const char* name;
        bool copyFails;
        bool sourceRemovalFails;
        std::optional<FileError::Operation> failure;
        QString reason;
    };
    const std::vector<Row> rows = {
        {"both steps succeed", false, false, std::nullopt, {}},
        {"the copy fails", true, false, FileError::Operation::copyTo,
         QString::fromStdString(std::make_error_code(std::errc::no_space_on_device).message())},
        {"the source cannot be removed", false, true, FileError::Operation::remove,
         QString::fromStdString(std::make_error_code(std::errc::permission_denied).message())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder temp;
        temp.write(QStringLiteral("from/a.md"), "a");
        temp.write(QStringLiteral("from/sub/b.md"), "b");
        std::vector<QString> removed;
        const auto moved =
            detail::moveLocalItem(temp.path(QStringLiteral("from")), temp.path(QStringLiteral("to")),
                                  acrossVolumes(row.copyFails, row.sourceRemovalFails, removed));
        if (!row.failure) {
            ASSERT_TRUE(moved);
            EXPECT_EQ(temp.read(QStringLiteral("to/sub/b.md")), "b");
            EXPECT_FALSE(temp.exists(QStringLiteral("from")));
            continue;
        }
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().operation, *row.failure);
        EXPECT_EQ(moved.error().reason, row.reason);
        // The source stays whole.
        EXPECT_EQ(temp.read(QStringLiteral("from/a.md")), "a");
        EXPECT_EQ(temp.read(QStringLiteral("from/sub/b.md")), "b");
        if (row.copyFails) {
            // The partial copy is gone.
            EXPECT_FALSE(temp.exists(QStringLiteral("to")));
            EXPECT_EQ(removed.back(), temp.path(QStringLiteral("to")));
        } else {
            // A removal that failed part-way may have taken files from the
            // source: the complete copy is kept, so nothing is lost.
            EXPECT_EQ(temp.read(QStringLiteral("to/a.md")), "a");
            EXPECT_EQ(temp.read(QStringLiteral("to/sub/b.md")), "b");
            EXPECT_EQ(removed, std::vector<QString>{temp.path(QStringLiteral("from"))});
        }
    }
}

// The real error of the system, not a guessed one, for each failing call.
TEST(LocalFilesTests, FailuresCarryTheOperationThePathAndTheSystemsReason) {
    TempFolder temp;
    temp.write(QStringLiteral("file"), "x");
    const QString below = temp.path(QStringLiteral("file/below"));
    const SidecarFileSystem& fs = SidecarFileSystem::standard();
    const QString notADirectory =
        QString::fromStdString(std::make_error_code(std::errc::not_a_directory).message());

    const auto folder = fs.createDirectories(below);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), (FileError{FileError::Operation::createFolder, below, notADirectory}));
    EXPECT_EQ(toVaultError(folder.error()).errorDescription(),
              QStringLiteral("Operation failed: Cannot create the folder \u201C%1\u201D: %2")
                  .arg(below, notADirectory));

    const auto moved = detail::moveLocalItem(temp.path(QStringLiteral("file")), below + QStringLiteral("/x"));
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(),
              (FileError{FileError::Operation::move, temp.path(QStringLiteral("file")), notADirectory}));

    const auto removed = detail::removeLocalItem(below + QStringLiteral("/x"));
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(),
              (FileError{FileError::Operation::remove, below + QStringLiteral("/x"), notADirectory}));

    const auto read = fs.readAll(temp.root());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().description(),
              QStringLiteral("Cannot read \u201C%1\u201D: it is a folder").arg(temp.root()));

    const auto written = fs.writeAtomically(below, "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().operation, FileError::Operation::write);
    EXPECT_FALSE(written.error().reason.isEmpty());
    EXPECT_EQ(temp.read(QStringLiteral("file")), "x");
}

} // namespace
} // namespace vorn
