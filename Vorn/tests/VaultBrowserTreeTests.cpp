// The browser's folder views (the expandable container and the plain
// disclosure tree), the rows' thumbnails, the created-elsewhere notice and
// the docking sidebar, on a real temporary Vault.

#include "Vorn/Canvas/Presentation/CanvasDropPayload.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Browser/CanvasFilter.h"
#include "Vorn/Vault/Browser/ExpandableFolderContainer.h"
#include "Vorn/Vault/Browser/FolderView.h"
#include "Vorn/Vault/Browser/VaultBrowserList.h"
#include "Vorn/Vault/Browser/VaultBrowserRowsView.h"
#include "Vorn/Vault/Browser/VaultBrowserView.h"
#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"
#include "Vorn/Vault/Browser/VaultEntryDrop.h"
#include "Vorn/Vault/Browser/VaultSectionPicker.h"
#include "Vorn/Vault/Browser/VaultSidebar.h"
#include "Vorn/Vault/Screens/VaultChromeTheme.h"
#include "Vorn/Vault/Screens/VaultMenuButton.h"
#include "Vorn/Vault/Services/Manager/VaultDirectory.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/sync/CanvasCloudServices.h"
#include "Vorn/views/VornModal.h"

#include "CanvasStateManagerTestSupport.h"
#include "KitTestSupport.h"
#include "VaultRenderSupport.h"

#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QtTest/QTest>
#include <unistd.h>

namespace vorn {
namespace {

using testing::CanvasStateManagerFixture;
using testing::waitUntil;
using testing::writeFile;

class OpeningCoordinator final : public VaultCoordinator {
public:
    std::vector<QString> opened;
    QCoro::Task<> openFile(FileItem file, QPointer<CanvasState>) override {
        opened.push_back(file.path.toLocalFile());
        co_return;
    }
};

class VaultBrowserTreeTests : public CanvasStateManagerFixture {
protected:
    void SetUp() override {
        CanvasStateManagerFixture::SetUp();
        model = std::make_unique<VaultBrowserViewModel>(*manager, *csm, cloud);
        filter = std::make_unique<CanvasFilter>(*manager);
    }
    FolderItem folderItem(const QString& relative) {
        auto item = FolderItem::fromURL(QUrl::fromLocalFile(vaultFile(relative)));
        EXPECT_TRUE(item);
        return item ? *item : FolderItem{};
    }
    static QStringList names(const std::vector<VaultEntry>& entries) {
        QStringList out;
        for (const VaultEntry& entry : entries)
            out << entry.name();
        return out;
    }
    CanvasCloudServices cloud;
    std::unique_ptr<VaultBrowserViewModel> model;
    std::unique_ptr<CanvasFilter> filter;
    OpeningCoordinator coordinator;
    ThemeManager theme;
    VaultDirectory directory;
    AuthState auth;
};

TEST_F(VaultBrowserTreeTests, ContainerListsItsSectionsChildrenOnceExpandedAndDropsStaleLoads) {
    writeFile(vaultFile("Projects/b.md"), "b");
    writeFile(vaultFile("Projects/A.md"), "a");
    writeFile(vaultFile("Projects/photo.png"), "p");
    writeFile(vaultFile("Projects/Sub/deep.md"), "d");
    coordinator.setCurrentSection(VaultSection::files);
    const FolderItem projects = folderItem("Projects");
    ExpandableFolderContainer container(projects, 3, 24, *model, coordinator, *state, *filter, theme);
    container.resize(320, 400);
    container.show();
    EXPECT_DOUBLE_EQ(container.rowIndentation(), 72);
    EXPECT_FALSE(container.isLoading()); // nothing listed until expanded
    model->toggleFolderExpansion(projects);
    ASSERT_TRUE(waitUntil([&] { return container.hasLoadedOnce(); }));
    // Folders first, then the notes, each by name; the image is no note.
    EXPECT_EQ(names(container.childEntries()), (QStringList{"Sub", "A.md", "b.md"}));
    ASSERT_EQ(container.childContainers().size(), 1u);
    EXPECT_EQ(container.childContainers()[0]->depth(), 4);
    EXPECT_FALSE(container.shouldShowSpinner());

    struct Row {
        FileTypeFilter filter;
        QStringList shown;
    };
    for (const Row& row : {Row{FileTypeFilter::assetsOnly, {"Sub"}},
                           Row{FileTypeFilter::notesOnly, {"Sub", "A.md", "b.md"}}}) {
        coordinator.setFileTypeFilter(row.filter);
        EXPECT_EQ(names(container.childEntries()), row.shown);
    }

    // A section switch drops what was listed and lists the other kind.
    coordinator.setCurrentSection(VaultSection::canvases);
    ASSERT_TRUE(waitUntil([&] { return container.hasLoadedOnce() && container.childEntries().size() == 1; }));
    EXPECT_EQ(names(container.childEntries()), (QStringList{"Sub"}));

    // Collapsing keeps the lists; a load that a hide overtook is dropped.
    model->toggleFolderExpansion(projects);
    EXPECT_TRUE(container.hasLoadedOnce());
    EXPECT_TRUE(container.childContainers().empty());
}

TEST_F(VaultBrowserTreeTests, ContainerLogsAFailedLoadAndShowsNothing) {
    // A listing fails only where the folder cannot be read, which the
    // superuser always can.
    if (::geteuid() == 0)
        GTEST_SKIP() << "every folder is readable to the superuser";
    testing::LogLines log;
    coordinator.setCurrentSection(VaultSection::files);
    writeFile(vaultFile("Locked/inside.md"), "i");
    QFile::setPermissions(vaultFile("Locked"), QFileDevice::WriteOwner);
    FolderItem locked = folderItem("Locked");
    ExpandableFolderContainer container(locked, 0, 24, *model, coordinator, *state, *filter, theme);
    container.show();
    model->toggleFolderExpansion(locked);
    const bool logged =
        waitUntil([&] { return log.contains("❌ ExpandableFolderContainer: Failed to load Locked - "); });
    QFile::setPermissions(vaultFile("Locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(logged);
    ASSERT_TRUE(waitUntil([&] { return !container.isLoading(); }));
    EXPECT_FALSE(container.hasLoadedOnce());
    EXPECT_TRUE(container.childEntries().empty());
    EXPECT_FALSE(model->showErrorAlert());
}

TEST_F(VaultBrowserTreeTests, OnlyThisApplicationsOwnEntryDragsMoveAnything) {
    writeFile(vaultFile("Inbox/todo.md"), "t");
    writeFile(vaultFile("Archive/keep.md"), "k");
    const VaultEntryTransferable todo{"todo.md", QUrl::fromLocalFile(vaultFile("Inbox/todo.md")), false};
    QMimeData ours;
    CanvasDropPayload::writeVaultEntries(ours, {todo});
    QMimeData publicOnly;
    publicOnly.setData(QString::fromLatin1(CanvasDropPayload::publicJSONType), todo.toJSON());
    QObject source;
    // Entries are read only from a drag of this process carrying our own type.
    EXPECT_EQ(droppedVaultEntries(ours, &source), std::vector<VaultEntryTransferable>{todo});
    EXPECT_TRUE(droppedVaultEntries(ours, nullptr).empty());
    EXPECT_TRUE(droppedVaultEntries(publicOnly, &source).empty());

    // A drop from another program (it has no source here) on a folder row is refused.
    coordinator.setCurrentSection(VaultSection::files);
    VaultBrowserList list(VaultSection::files, *model, coordinator, *state, theme, *filter);
    list.resize(300, 500);
    list.show();
    ASSERT_TRUE(waitUntil([&] { return list.displayedEntries().size() == 2; }));
    VaultBrowserRowsView& rows = *list.rowsView();
    std::optional<QPoint> archiveRow;
    for (int y = 0; y < rows.viewport()->height() && !archiveRow; y += 4) {
        const int row = rows.rowAt(QPoint(100, y));
        if (row >= 0 && rows.rows()[static_cast<std::size_t>(row)].entry.name() == "Archive")
            archiveRow = QPoint(100, y + 8);
    }
    ASSERT_TRUE(archiveRow);
    for (QMimeData* mime : {&ours, &publicOnly}) {
        QDropEvent drop(*archiveRow, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(rows.viewport(), &drop);
        EXPECT_FALSE(drop.isAccepted());
    }
    // The folder container's row refuses it too, and an empty drop.
    ExpandableFolderContainer container(folderItem("Archive"), 0, 24, *model, coordinator, *state, *filter,
                                        theme);
    container.resize(300, 200);
    container.show();
    QDropEvent drop(QPointF(100, 20), Qt::MoveAction, &ours, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&container, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_FALSE(container.handleDrop({}));
    EXPECT_TRUE(QFileInfo::exists(vaultFile("Inbox/todo.md")));
    EXPECT_FALSE(QFileInfo::exists(vaultFile("Archive/todo.md")));
}

TEST_F(VaultBrowserTreeTests, FolderViewListsEveryKindOnceAndSaysEmpty) {
    writeFile(vaultFile("Mixed/Inner/x.md"), "x");
    writeFile(vaultFile("Mixed/clip.MOV"), "m");
    writeFile(vaultFile("Mixed/data.xyz"), "d");
    QDir().mkpath(vaultFile("Hollow"));
    FolderView mixed(folderItem("Mixed"), *manager, theme);
    mixed.resize(300, 300);
    mixed.show();
    mixed.setExpanded(true);
    EXPECT_TRUE(mixed.isLoading());
    ASSERT_TRUE(waitUntil([&] { return !mixed.isLoading(); }));
    ASSERT_EQ(mixed.subFolders().size(), 1u);
    QStringList files;
    for (const FileItem& file : mixed.files())
        files << file.name + " " + FileRowView::iconName(file);
    EXPECT_EQ(files, (QStringList{"clip.MOV film", "data.xyz doc"}));
    EXPECT_FALSE(mixed.showsEmpty());

    FolderView hollow(folderItem("Hollow"), *manager, theme);
    hollow.show();
    hollow.setExpanded(true);
    ASSERT_TRUE(waitUntil([&] { return !hollow.isLoading(); }));
    EXPECT_TRUE(hollow.showsEmpty());
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        theme.setColorScheme(scheme);
        mixed.resize(300, mixed.sizeHint().height());
        const QImage image = testing::renderWidget(mixed, 2.0, theme.selectedTheme().canvasBgColor);
        testing::keepVaultRender(image, "vault-folderview", scheme);
        EXPECT_GT(
            testing::countNear(image, QRectF(40, 0, 120, 32), theme.selectedTheme().nodeTitleTextColor, 60),
            0);
    }
}

TEST(FileRowViewTests, IconsFollowTypeAndExtensionWithoutCase) {
    struct Row {
        FileType type;
        const char* file;
        const char* icon;
    };
    const Row rows[] = {
        {FileType::canvas, "a.json", "scribble.variable"},
        {FileType::note, "a.md", "doc.text"},
        {FileType::asset, "a.JPEG", "photo"},
        {FileType::asset, "a.pdf", "doc.text.fill"},
        {FileType::asset, "a.mp4", "film"},
        {FileType::asset, "a.M4A", "waveform"},
        {FileType::asset, "a.tiff", "photo.on.rectangle"},
        {FileType::folder, "a", "folder.fill"},
        {FileType::other, "a.bin", "doc"},
    };
    for (const Row& row : rows) {
        FileItem file;
        file.type = row.type;
        file.name = row.file;
        file.path = QUrl::fromLocalFile(QStringLiteral("/v/") + row.file);
        EXPECT_EQ(FileRowView::iconName(file), row.icon) << row.file;
    }
}

TEST_F(VaultBrowserTreeTests, CanvasRowsShowTheirThumbnailOnceRead) {
    const QString thumb = vaultFile("thumb.png");
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(QColor(220, 30, 30));
    ASSERT_TRUE(red.save(thumb));
    VaultBrowserList list(VaultSection::canvases, *model, coordinator, *state, theme, *filter);
    list.resize(300, 300);
    list.show();
    // The list's own load ends first, so the rows below stay.
    ASSERT_TRUE(waitUntil([&] { return !list.loader().isLoading() && !list.loader().hasPendingReload(); }));
    FileItem canvas;
    canvas.name = "Plan.json";
    canvas.type = FileType::canvas;
    canvas.path = storageURL("Plan.json");
    canvas.thumbnailPath = QUrl::fromLocalFile(thumb);
    FileItem broken = canvas;
    broken.name = "Other.json";
    broken.path = storageURL("Other.json");
    broken.thumbnailPath = QUrl::fromLocalFile(vaultFile("missing.png"));
    VaultBrowserRowsView& rows = *list.rowsView();
    rows.setRows({{canvas, "Plan", 0, false}, {broken, "Other", 0, false}}, false, QString());
    rows.viewport()->repaint();
    ASSERT_TRUE(waitUntil([&] { return rows.thumbnail(canvas.path.path()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !rows.isLoadingThumbnail(broken.path.path()); }));
    EXPECT_EQ(rows.thumbnail(broken.path.path()), nullptr);
    const QImage image = testing::renderWidget(*rows.viewport(), 2.0);
    // The tile (24 points in, 32 wide) is filled by the image.
    EXPECT_TRUE(testing::near(testing::pixelAt(image, {40, 22}), QColor(220, 30, 30)));
    EXPECT_FALSE(testing::near(testing::pixelAt(image, {40, 22 + rows.rowHeight()}), QColor(220, 30, 30)));
}

TEST_F(VaultBrowserTreeTests, ACreatedNoteTheSearchHidesIsShownWithWhereItWent) {
    writeFile(vaultFile("Ideas.md"), "i");
    VaultBrowserList list(VaultSection::files, *model, coordinator, *state, theme, *filter);
    list.resize(300, 500);
    list.show();
    ASSERT_TRUE(waitUntil([&] { return list.displayedEntries().size() == 1; }));
    list.searchField()->setText("Ideas");
    QDir().mkpath(vaultFile("Later"));
    list.beginCreation(FileType::note, QUrl::fromLocalFile(vaultFile("Later")));
    list.creationField()->setText("Plan");
    QCoro::waitFor(list.commitCreation());
    ASSERT_TRUE(list.createdElsewhereNotice());
    EXPECT_EQ(list.createdElsewhereNotice()->path().toLocalFile(), vaultFile("Later/Plan.md"));
    EXPECT_EQ(list.rowsView()->rows().front().noticeCaption, "Created in Later");
    EXPECT_EQ(names(list.displayedEntries()), (QStringList{"Ideas.md"}));
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        theme.setColorScheme(scheme);
        // As inside the sidebar, on its chrome palette.
        list.setChromeTheme(makeVaultChromeTheme(theme.selectedTheme()));
        const QImage image = testing::renderWidget(list, 2.0, theme.selectedTheme().windowBarColor);
        testing::keepVaultRender(image, "vault-notice", scheme);
    }
    // Changing the search takes the notice away.
    list.searchField()->setText("Idea");
    EXPECT_FALSE(list.createdElsewhereNotice());
}

TEST_F(VaultBrowserTreeTests, SidebarResizesWithinItsBoundsAndCollapses) {
    QWidget window;
    window.resize(1000, 700);
    VaultSidebar sidebar(*model, coordinator, *state, theme, *filter, directory, auth, &window);
    sidebar.setGeometry(window.rect());
    std::vector<double> reported;
    sidebar.onWidthChanged = [&](double width) { reported.push_back(width); };
    window.show();
    EXPECT_DOUBLE_EQ(sidebar.visibleWidth(), VaultSidebar::defaultWidth);
    struct Row {
        double asked;
        double width;
    };
    for (const Row& row : {Row{400, 400}, Row{100, 240}, Row{2000, 480}}) {
        sidebar.setPanelWidth(row.asked);
        EXPECT_DOUBLE_EQ(sidebar.panelWidth(), row.width);
        EXPECT_DOUBLE_EQ(reported.back(), row.width);
        // Only the panel and its grip take input; the rest lets it through.
        EXPECT_TRUE(sidebar.mask().contains(QPoint(int(row.width) - 1, 300)));
        EXPECT_FALSE(sidebar.mask().contains(QPoint(int(row.width) + 10, 300)));
    }
    coordinator.toggleVaultBrowser();
    ASSERT_TRUE(waitUntil([&] { return sidebar.visibleWidth() == 0; }));
    EXPECT_TRUE(sidebar.isCollapsed());
    EXPECT_DOUBLE_EQ(reported.back(), 0);
    EXPECT_FALSE(sidebar.browser()->isVisible());
    coordinator.toggleVaultBrowser();
    ASSERT_TRUE(waitUntil([&] { return sidebar.visibleWidth() == 480; }));
    EXPECT_TRUE(sidebar.browser()->isVisible());
}

TEST_F(VaultBrowserTreeTests, SidebarRendersWithTheWholeVaultName) {
    writeFile(vaultFile("Projects/Roadmap.md"), "r");
    writeFile(vaultFile("Ideas.md"), "i");
    ASSERT_TRUE(manager->setDisplayName("Research Notes"));
    coordinator.setCurrentSection(VaultSection::files);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        theme.setColorScheme(scheme);
        model->noteBrowsing().setExpanded({});
        VaultBrowserView view(*model, coordinator, *state, theme, *filter, directory, auth);
        view.resize(320, 420);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.list()->displayedEntries().size() >= 2; }));
        EXPECT_EQ(view.menuButton()->shownName(), "Research Notes");
        const QImage image = testing::renderWidget(view, 2.0);
        testing::keepVaultRender(image, "vault-sidebar-full", scheme);
        EXPECT_EQ(testing::pixelAt(image, {4, 300}), theme.selectedTheme().windowBarColor);
    }
}

TEST_F(VaultBrowserTreeTests, SectionPickerSetsTheCoordinatorsSection) {
    VaultSectionPicker picker(coordinator, theme);
    picker.resize(288, 40);
    picker.show();
    EXPECT_EQ(VaultSectionPicker::label(VaultSection::canvases), "Canvases");
    EXPECT_EQ(VaultSectionPicker::label(VaultSection::files), "Files");
    int changes = 0;
    QObject::connect(&coordinator, &VaultCoordinator::changed, &picker, [&] { ++changes; });
    for (const VaultSection section : {VaultSection::files, VaultSection::files, VaultSection::canvases}) {
        QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(section).center().toPoint());
        EXPECT_EQ(coordinator.currentSection(), section);
    }
    EXPECT_EQ(changes, 2); // the selected segment again changes nothing
}

TEST_F(VaultBrowserTreeTests, CanvasFilterCollectsEachReferencedFileOnce) {
    NoteNode blank, note, again, portal;
    blank.ref = QString();
    note.ref = QStringLiteral("Projects/Ideas.md");
    again.ref = QStringLiteral("Projects/./Ideas.md");
    portal.subcanvasRef = QStringLiteral("Canvases/Plan.json");
    const std::vector<NoteNode> nodes{blank, note, again, portal};
    const QSet<QUrl> referenced = filter->referencedFileURLs(nodes);
    EXPECT_EQ(referenced,
              (QSet<QUrl>{QUrl::fromLocalFile(vaultFile("Projects/Ideas.md")), storageURL("Plan.json")}));

    FileItem ideas, other;
    ideas.path = QUrl::fromLocalFile(vaultFile("Projects/Ideas.md"));
    other.path = QUrl::fromLocalFile(vaultFile("Other.md"));
    const std::vector<FileItem> files{other, ideas};
    struct Row {
        bool enabled;
        QSet<QUrl> set;
        std::size_t kept;
    };
    for (const Row& row : {Row{false, {}, 2}, Row{true, referenced, 1}, Row{true, {}, 0}}) {
        filter->setIsEnabled(row.enabled);
        EXPECT_EQ(filter->filter(files, row.set).size(), row.kept);
    }
    manager->reset();
    EXPECT_TRUE(filter->referencedFileURLs(nodes).isEmpty()); // no Vault open
}

} // namespace
} // namespace vorn
