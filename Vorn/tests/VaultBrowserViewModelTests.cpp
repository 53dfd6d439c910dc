#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/sync/CanvasCloudServices.h"

#include "CanvasStateManagerTestSupport.h"

#include <QDir>
#include <QFileInfo>

namespace vorn {
namespace {

using testing::CanvasStateManagerFixture;
using testing::LogLines;
using testing::TempFolder;
using testing::writeFile;

class RecordingCloud : public CanvasCloudServices {
public:
    std::vector<std::string> calls;
    QCoro::Task<int> registerCanvases(QString, bool, bool) override {
        calls.push_back("register");
        co_return 1;
    }
    QCoro::Task<> renameCanvas(QUrl, QString title, QString) override {
        calls.push_back("rename " + title.toStdString());
        co_return;
    }
};

class RecordingDelegate : public VaultBrowserViewModelDelegate {
public:
    std::vector<QString> opened;
    QCoro::Task<> openCanvas(FileItem file, QPointer<CanvasState>) override {
        opened.push_back("canvas " + file.name);
        co_return;
    }
    QCoro::Task<> openFile(FileItem file, QPointer<CanvasState>) override {
        opened.push_back("file " + file.name);
        co_return;
    }
    void toggleVaultBrowser() override {}
};

class VaultBrowserViewModelTests : public CanvasStateManagerFixture {
protected:
    void SetUp() override {
        CanvasStateManagerFixture::SetUp();
        model = std::make_unique<VaultBrowserViewModel>(*manager, *csm, cloud);
        model->setDelegate(&delegate);
    }
    template <typename T>
    T run(QCoro::Task<T> task) {
        return QCoro::waitFor(std::move(task));
    }
    QStringList vaultNames() const {
        return QDir(root().toLocalFile()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }
    FileItem item(const QString& path) const { return FileItem::fromURL(QUrl::fromLocalFile(path)).value(); }

    RecordingCloud cloud;
    RecordingDelegate delegate;
    std::unique_ptr<VaultBrowserViewModel> model;
};

TEST_F(VaultBrowserViewModelTests, CreatingANoteInTheFilesSectionWritesItInTheVaultRoot) {
    LogLines log;
    const CRUDResult result = run(model->createFile("  Ideas ", std::nullopt, VaultSection::files));
    EXPECT_EQ(result, CRUDResult::success("Created 'Ideas.md'"));
    EXPECT_TRUE(QFileInfo::exists(vaultFile("Ideas.md")));
    EXPECT_EQ(model->lastOperationResult(), result);
    EXPECT_FALSE(model->isOperationInProgress());
    EXPECT_TRUE(log.contains("✅ VaultBrowserViewModel: Created new file 'Ideas.md'"));
    // A parent given in the canvases section is ignored; ".md" is not doubled.
    EXPECT_TRUE(
        run(model->createFile("Plan.md", root().resolved(QUrl("Sub")), VaultSection::canvases)).isSuccess());
    EXPECT_TRUE(QFileInfo::exists(vaultFile("Plan.md")));
}

TEST_F(VaultBrowserViewModelTests, RefusedNamesWriteNothing) {
    struct Case {
        QString name;
        bool alert;
        QString expected;
    };
    const std::vector<Case> cases{
        {"a/b", true, "Operation failed: Names cannot contain slashes, colons, or control characters."},
        {"x:y", true, "Operation failed: Names cannot contain slashes, colons, or control characters."},
        {"..", true, "Operation failed: Choose a name other than “.” or “..”."},
        {"   ", false, "Operation failed: File name cannot be empty"},
    };
    const QStringList before = vaultNames();
    for (const Case& c : cases) {
        model->setShowErrorAlert(false);
        model->setErrorMessage({});
        const CRUDResult result = run(model->createFile(c.name, std::nullopt, VaultSection::files));
        ASSERT_TRUE(result.error) << c.name.toStdString();
        EXPECT_EQ(result.error->errorDescription(), c.expected);
        EXPECT_EQ(model->showErrorAlert(), c.alert) << c.name.toStdString();
        EXPECT_EQ(model->errorMessage(), c.alert ? c.expected : QString());
        EXPECT_FALSE(model->isOperationInProgress());
    }
    EXPECT_EQ(vaultNames(), before);
}

TEST_F(VaultBrowserViewModelTests, FoldersAndCanvasesValidateTheirNamesToo) {
    for (const QString& bad : {QStringLiteral("a/b"), QStringLiteral("a:b")}) {
        EXPECT_FALSE(run(model->createFolder(bad, std::nullopt, VaultSection::files)).isSuccess());
        auto [canvasResult, url] = run(model->createCanvas(bad, std::nullopt, VaultSection::canvases));
        EXPECT_FALSE(canvasResult.isSuccess());
        EXPECT_FALSE(url);
        EXPECT_EQ(model->errorMessage(),
                  "Operation failed: Names cannot contain slashes, colons, or control characters.");
    }
    EXPECT_TRUE(QDir(storageFile("")).entryList({"*.json"}).isEmpty());
}

TEST_F(VaultBrowserViewModelTests, UntitledCanvasesTakeTheNextFreeNumber) {
    EXPECT_EQ(run(model->createUntitledCanvas()), QUrl::fromLocalFile(storageFile("Untitled Canvas.json")));
    EXPECT_EQ(run(model->createUntitledCanvas()), QUrl::fromLocalFile(storageFile("Untitled Canvas 2.json")));
    const auto third = run(model->createUntitledCanvas());
    EXPECT_EQ(third, QUrl::fromLocalFile(storageFile("Untitled Canvas 3.json")));
    EXPECT_TRUE(QFileInfo::exists(storageFile("Untitled Canvas 3.json")));
    // Signed out: no registration call.
    EXPECT_TRUE(cloud.calls.empty());
}

TEST_F(VaultBrowserViewModelTests, AnExistingCanvasNameRaisesTheAlert) {
    writeCanvas("Plan");
    auto [result, url] = run(model->createCanvas("Plan", std::nullopt, VaultSection::canvases));
    EXPECT_EQ(result, CRUDResult::failure(VaultError::fileAlreadyExists("Plan.json")));
    EXPECT_FALSE(url);
    EXPECT_EQ(model->errorMessage(), "A file with the name 'Plan.json' already exists.");
}

TEST_F(VaultBrowserViewModelTests, SignedInCanvasCreationRegistersWithTheCloud) {
    AuthState auth;
    auth.setSession(
        Session{"token", std::nullopt, QDateTime::currentDateTimeUtc().addSecs(3600), "u", "email"});
    model->setAuthState(&auth);
    auto [result, url] = run(model->createCanvas("Cloudy", std::nullopt, VaultSection::canvases));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_TRUE(testing::waitUntil([&] { return cloud.calls.size() == 1; }));
    EXPECT_EQ(cloud.calls, std::vector<std::string>{"register"});
}

TEST_F(VaultBrowserViewModelTests, RenamingToTheSameNameIsANoOpSuccess) {
    writeFile(vaultFile("notes.md"), "x");
    writeFile(vaultFile("Folder/keep.md"), "k");
    const FileItem note = item(vaultFile("notes.md"));
    EXPECT_EQ(run(model->renameFile(note, " notes ", state.get())),
              CRUDResult::success("Renamed to 'notes.md'"));
    EXPECT_FALSE(model->showErrorAlert());
    const FolderItem folder = FolderItem::fromURL(QUrl::fromLocalFile(vaultFile("Folder"))).value();
    EXPECT_EQ(run(model->renameFolder(folder, "Folder")), CRUDResult::success("Renamed to 'Folder'"));
    EXPECT_FALSE(model->showErrorAlert());
    EXPECT_FALSE(model->isOperationInProgress());
}

TEST_F(VaultBrowserViewModelTests, RenamesKeepOrAddTheExtension) {
    writeFile(vaultFile("notes.md"), "x");
    const int saves = csm->saveCount();
    EXPECT_EQ(run(model->renameFile(item(vaultFile("notes.md")), "ideas", state.get())),
              CRUDResult::success("Renamed to 'ideas.md'"));
    EXPECT_TRUE(QFileInfo::exists(vaultFile("ideas.md")));
    EXPECT_EQ(run(model->renameFile(item(vaultFile("ideas.md")), "plan.md", state.get())),
              CRUDResult::success("Renamed to 'plan.md'"));
    EXPECT_EQ(csm->saveCount(), saves + 2);
    // A folder name is validated like a file name: nothing moves.
    writeFile(vaultFile("F/a.md"), "a");
    const FolderItem folder = FolderItem::fromURL(QUrl::fromLocalFile(vaultFile("F"))).value();
    EXPECT_FALSE(run(model->renameFolder(folder, "x/y")).isSuccess());
    EXPECT_TRUE(model->showErrorAlert());
    EXPECT_TRUE(QFileInfo::exists(vaultFile("F/a.md")));
}

TEST_F(VaultBrowserViewModelTests, AFailedFolderRenameRestoresTheBrowsingState) {
    writeFile(vaultFile("A/x.md"), "x");
    writeFile(vaultFile("B/y.md"), "y"); // the target exists: the rename fails
    model->noteBrowsing().setExpanded({QUrl::fromLocalFile(vaultFile("A"))});
    model->noteBrowsing().setBrowsingPosition(vaultFile("A/x.md"));
    const FolderItem folder = FolderItem::fromURL(QUrl::fromLocalFile(vaultFile("A"))).value();
    EXPECT_FALSE(run(model->renameFolder(folder, "B")).isSuccess());
    EXPECT_TRUE(model->showErrorAlert());
    EXPECT_EQ(model->noteBrowsing().expanded(), QSet<QUrl>{QUrl::fromLocalFile(vaultFile("A"))});
    EXPECT_EQ(model->noteBrowsing().browsingPosition(), vaultFile("A/x.md"));
    EXPECT_TRUE(model->noteBrowsing().pendingExpandedPaths().isEmpty());
}

TEST_F(VaultBrowserViewModelTests, KeyFoldersAreRefusedWithoutAnAlert) {
    FolderItem key;
    key.name = "Canvases";
    key.path = *manager->canvasesDirectory();
    key.isKeyFolder = true;
    const bool existed = QFileInfo(key.path.toLocalFile()).isDir();
    EXPECT_EQ(run(model->renameFolder(key, "Other")),
              CRUDResult::failure(VaultError::keyFolderProtected("Canvases")));
    EXPECT_EQ(run(model->deleteFolder(key)), CRUDResult::failure(VaultError::keyFolderProtected("Canvases")));
    EXPECT_FALSE(model->showErrorAlert());
    EXPECT_EQ(QFileInfo(key.path.toLocalFile()).isDir(), existed);
    EXPECT_FALSE(QFileInfo::exists(vaultFile("Other")));
}

TEST_F(VaultBrowserViewModelTests, DeletingTheNoteInTheEditorClosesItAndAFailureReopensIt) {
    writeFile(vaultFile("Shown.md"), "text");
    const FileItem shown = item(vaultFile("Shown.md"));
    NoteNode node = NoteNode::fromRef("Shown.md", {0, 0, 100, 100});
    state->editSession().setEditingNode(node);
    state->editSession().setIsMarkdownEditorOpen(true);

    // The file goes away behind the browser's back: the deletion fails and
    // the editor it closed comes back.
    QFile::remove(vaultFile("Shown.md"));
    EXPECT_FALSE(run(model->deleteFile(shown, state.get())).isSuccess());
    EXPECT_EQ(state->editSession().editingNode(), node);
    EXPECT_TRUE(state->editSession().isMarkdownEditorOpen());

    writeFile(vaultFile("Shown.md"), "text");
    EXPECT_EQ(run(model->deleteFile(item(vaultFile("Shown.md")), state.get())),
              CRUDResult::success("Deleted 'Shown.md'"));
    EXPECT_FALSE(state->editSession().editingNode());
    EXPECT_FALSE(state->editSession().isMarkdownEditorOpen());
    EXPECT_FALSE(QFileInfo::exists(vaultFile("Shown.md")));
}

TEST_F(VaultBrowserViewModelTests, DeletingTheOpenCanvasEmptiesItAndAFailureReopensIt) {
    const QUrl plan = writeCanvas("Plan", {NoteNode::fromRef("n.md", {0, 0, 100, 100})});
    ASSERT_TRUE(run(csm->switchCanvas(plan, *state, false)));
    ASSERT_EQ(state->content().nodes().size(), 1u);
    const QString storage = storageFile("");
    // The canvas storage refuses removals: the deletion fails.
    QFile::setPermissions(storage, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFileInfo(storage).isWritable()) {
        QFile::setPermissions(storage,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "permissions are not enforced (running as root)";
    }
    const CRUDResult failed = run(model->deleteFile(item(plan.toLocalFile()), state.get()));
    QFile::setPermissions(storage, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(failed.isSuccess());
    EXPECT_TRUE(model->showErrorAlert());
    // What the deletion closed beforehand is shown again.
    EXPECT_EQ(state->currentCanvasPath(), plan);
    EXPECT_FALSE(state->isCanvasClosed());
    EXPECT_EQ(state->content().nodes().size(), 1u);
    EXPECT_NE(csm->currentCanvasName(), "Untitled");

    EXPECT_TRUE(run(model->deleteFile(item(plan.toLocalFile()), state.get())).isSuccess());
    EXPECT_FALSE(state->currentCanvasPath());
    EXPECT_TRUE(state->isCanvasClosed());
    EXPECT_TRUE(state->content().nodes().empty());
    EXPECT_EQ(csm->currentCanvasName(), "Untitled");
    EXPECT_FALSE(QFileInfo::exists(plan.toLocalFile()));
}

TEST_F(VaultBrowserViewModelTests, MovesRefuseItselfItsSubtreeAndPathsOutsideTheVault) {
    writeFile(vaultFile("A/B/b.md"), "b");
    writeFile(vaultFile("AB/keep.md"), "k");
    writeFile(vaultFile("loose.md"), "l");
    TempFolder outside;
    outside.write("secret.md", "s");
    const auto entry = [](const QString& path, bool isFolder) {
        return VaultEntryTransferable{QFileInfo(path).fileName(), QUrl::fromLocalFile(path), isFolder};
    };
    const FolderItem a = FolderItem::fromURL(QUrl::fromLocalFile(vaultFile("A"))).value();
    const FolderItem ab = FolderItem::fromURL(QUrl::fromLocalFile(vaultFile("A/B"))).value();
    LogLines log;
    run(model->moveEntries({entry(vaultFile("A"), true)}, a));
    run(model->moveEntries({entry(vaultFile("A"), true)}, ab));
    // A payload that names a file outside, or lies about being a file, moves nothing.
    run(model->moveEntries({entry(outside.path("secret.md"), false), entry(vaultFile("A"), false)}, ab));
    run(model->moveEntries({entry(vaultFile("loose.md"), false)}, a));
    EXPECT_TRUE(log.contains("⚠️ VaultBrowserViewModel: Cannot move entry into itself"));
    EXPECT_EQ(log.count("⚠️ VaultBrowserViewModel: Cannot move folder into its own subdirectory"), 2);
    EXPECT_TRUE(log.contains("⚠️ VaultBrowserViewModel: Cannot move an entry from outside the Vault"));
    EXPECT_TRUE(QFileInfo::exists(outside.path("secret.md")));
    EXPECT_TRUE(QFileInfo::exists(vaultFile("A/B/b.md")));
    EXPECT_TRUE(QFileInfo::exists(vaultFile("A/loose.md")));
    EXPECT_TRUE(log.contains("✅ VaultBrowserViewModel: Moved loose.md to A"));
}

TEST_F(VaultBrowserViewModelTests, SelectionOpensThroughTheDelegateUnlessAlreadyOpen) {
    writeFile(vaultFile("n.md"), "n");
    const QUrl canvas = writeCanvas("Open");
    state->setCurrentCanvasPath(canvas);
    model->selectEntry(VaultEntry(item(canvas.toLocalFile())), *state);
    model->selectEntry(VaultEntry(item(vaultFile("n.md"))), *state);
    writeCanvas("Other");
    model->selectEntry(VaultEntry(item(storageFile("Other.json"))), *state);
    EXPECT_TRUE(testing::waitUntil([&] { return delegate.opened.size() == 2; }));
    EXPECT_EQ(delegate.opened, (std::vector<QString>{"file n.md", "canvas Other.json"}));
    const FolderItem folder = FolderItem::fromURL(root()).value();
    model->selectEntry(VaultEntry(folder), *state);
    EXPECT_TRUE(model->expandedFolders().contains(root()));
}

} // namespace
} // namespace vorn
