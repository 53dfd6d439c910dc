#include "Vorn/Vault/Browser/ExpandableFolderContainer.h"

#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Browser/CanvasFilter.h"
#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"
#include "Vorn/Vault/Browser/VaultEntryDrop.h"
#include "Vorn/Vault/Browser/VaultEntryRow.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "VornCore/Base/Log.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

namespace vorn {

namespace folder_container {

constexpr int rowHeight = static_cast<int>(VaultEntryRow::height);

// A file under an expanded folder: its entry row, indented, and the tap.
class FolderFileRow final : public QWidget {
public:
    FolderFileRow(FileItem file, double indentation, ThemeManager& theme, std::function<void()> onTap,
                  QWidget* parent)
        : QWidget(parent), file_(std::move(file)), indentation_(indentation), theme_(theme),
          onTap_(std::move(onTap)) {
        setFixedHeight(rowHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        VaultEntryRowLook look;
        look.indentation = indentation_;
        VaultEntryRow::paint(painter, QRectF(rect()), VaultEntry(file_), file_.displayName(), look,
                             theme_.selectedTheme());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    FileItem file_;
    double indentation_;
    ThemeManager& theme_;
    std::function<void()> onTap_;
};

} // namespace folder_container

ExpandableFolderContainer::ExpandableFolderContainer(FolderItem folder, int depth, double indentationPerLevel,
                                                     VaultBrowserViewModel& viewModel,
                                                     VaultCoordinator& coordinator, CanvasState& canvasState,
                                                     CanvasFilter& filter, ThemeManager& theme,
                                                     QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)), depth_(depth), indentationPerLevel_(indentationPerLevel),
      viewModel_(viewModel), coordinator_(coordinator), canvasState_(canvasState), filter_(filter),
      theme_(theme), lastSection_(coordinator.currentSection()) {
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, folder_container::rowHeight, 0, 0);
    column->setSpacing(0);
    spinner_ = new QProgressBar(this);
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedHeight(6);
    spinner_->hide();
    column->addWidget(spinner_);
    children_ = new QVBoxLayout;
    children_->setContentsMargins(0, 0, 0, 0);
    children_->setSpacing(0);
    column->addLayout(children_);
    wasExpanded_ = isExpanded();

    connect(&viewModel_, &VaultBrowserViewModel::objectWillChange, this, [this] {
        // An announced change reloads an expanded folder; a change of the
        // expansion set may also have opened or closed this one.
        onExpansionMaybeChanged();
        if (isExpanded())
            startLoad();
    });
    connect(&coordinator_, &VaultCoordinator::changed, this, [this] {
        if (coordinator_.currentSection() == lastSection_) {
            rebuildChildren();
            return;
        }
        lastSection_ = coordinator_.currentSection();
        loadGeneration_ = QUuid::createUuid();
        hasLoadedOnce_ = false;
        subFolders_.clear();
        files_.clear();
        rebuildChildren();
        if (isExpanded())
            startLoad();
    });
    connect(&filter_, &CanvasFilter::isEnabledChanged, this, &ExpandableFolderContainer::rebuildChildren);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
    rebuildChildren();
}

ExpandableFolderContainer::~ExpandableFolderContainer() = default;

bool ExpandableFolderContainer::isExpanded() const {
    return viewModel_.expandedFolders().contains(folder_.path);
}

void ExpandableFolderContainer::onExpansionMaybeChanged() {
    const bool expanded = isExpanded();
    if (expanded == wasExpanded_)
        return;
    wasExpanded_ = expanded;
    // Collapsing keeps the lists; expanding shows them at once.
    rebuildChildren();
    if (expanded && !hasLoadedOnce_)
        startLoad();
}

std::vector<VaultEntry> ExpandableFolderContainer::childEntries() const {
    std::vector<FileItem> files;
    const VaultSection section = coordinator_.currentSection();
    const FileTypeFilter typeFilter = coordinator_.fileTypeFilter();
    for (const FileItem& file : files_) {
        bool keep = false;
        if (section == VaultSection::canvases)
            keep = file.type == FileType::canvas;
        else if (typeFilter == FileTypeFilter::notesOnly)
            keep = file.type == FileType::note;
        else if (typeFilter == FileTypeFilter::assetsOnly)
            keep = file.type == FileType::asset;
        else
            keep = true;
        if (keep)
            files.push_back(file);
    }
    if (filter_.isEnabled())
        files = filter_.filter(files, filter_.referencedFileURLs(canvasState_.canvasNodes()));
    std::vector<VaultEntry> entries;
    entries.reserve(subFolders_.size() + files.size());
    for (const FolderItem& folder : subFolders_)
        entries.emplace_back(folder);
    for (FileItem& file : files)
        entries.emplace_back(std::move(file));
    return entries;
}

std::vector<ExpandableFolderContainer*> ExpandableFolderContainer::childContainers() const {
    std::vector<ExpandableFolderContainer*> out;
    for (int i = 0; i < children_->count(); ++i)
        if (auto* child = qobject_cast<ExpandableFolderContainer*>(children_->itemAt(i)->widget()))
            out.push_back(child);
    return out;
}

void ExpandableFolderContainer::rebuildChildren() {
    while (QLayoutItem* item = children_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool expanded = isExpanded();
    spinner_->setVisible(expanded && shouldShowSpinner_ && !hasLoadedOnce_);
    if (expanded && !spinner_->isVisible()) {
        for (const VaultEntry& entry : childEntries()) {
            if (const FolderItem* folder = entry.folder()) {
                children_->addWidget(new ExpandableFolderContainer(
                    *folder, depth_ + 1, 24, viewModel_, coordinator_, canvasState_, filter_, theme_, this));
                continue;
            }
            const FileItem file = *entry.file();
            QPointer<ExpandableFolderContainer> self(this);
            children_->addWidget(new folder_container::FolderFileRow(
                file, (depth_ + 1) * indentationPerLevel_, theme_,
                [self, file] {
                    if (self)
                        self->viewModel_.selectEntry(VaultEntry(file), self->canvasState_);
                },
                this));
        }
    }
    updateGeometry();
    update();
}

void ExpandableFolderContainer::startLoad() {
    auto task = loadChildren();
    (void)task;
}

QCoro::Task<> ExpandableFolderContainer::loadChildren() {
    const QUuid generation = QUuid::createUuid();
    loadGeneration_ = generation;
    const VaultSection section = coordinator_.currentSection();
    isLoading_ = true;
    shouldShowSpinner_ = false;
    QPointer<ExpandableFolderContainer> self(this);
    QTimer::singleShot(spinnerDelay_, this, [this, generation, section] {
        if (loadGeneration_ == generation && coordinator_.currentSection() == section && isLoading_ &&
            !hasLoadedOnce_) {
            shouldShowSpinner_ = true;
            rebuildChildren();
        }
    });
    VaultManager& vault = viewModel_.vaultManager();
    // Two plain awaits: an await inside a conditional expression is not
    // safe with this compiler's coroutines.
    std::expected<std::vector<FolderItem>, VaultError> folders;
    if (section == VaultSection::files)
        folders = co_await viewModel_.loadFolders(folder_.path, SortOption::name, true);
    else
        folders = co_await vault.loadFolders(folder_.path, SortOption::name, true);
    if (!self)
        co_return;
    auto files = co_await vault.loadFiles(folder_.path,
                                          section == VaultSection::files ? FileType::note : FileType::canvas,
                                          SortOption::name, true);
    if (!self)
        co_return;
    const bool current = loadGeneration_ == generation && coordinator_.currentSection() == section;
    if (!folders || !files) {
        const VaultError& error = !folders ? folders.error() : files.error();
        Log::print("❌ ExpandableFolderContainer: Failed to load " + folder_.name.toStdString() + " - " +
                   error.errorDescription().toStdString());
        if (current) {
            isLoading_ = false;
            shouldShowSpinner_ = false;
            rebuildChildren();
        }
        co_return;
    }
    if (!current)
        co_return;
    subFolders_ = std::move(*folders);
    files_ = std::move(*files);
    isLoading_ = false;
    hasLoadedOnce_ = true;
    shouldShowSpinner_ = false;
    rebuildChildren();
}

bool ExpandableFolderContainer::handleDrop(std::vector<VaultEntryTransferable> entries) {
    if (entries.empty())
        return false;
    QTimer::singleShot(0, this, [this, entries = std::move(entries)]() mutable {
        auto task = viewModel_.moveEntries(std::move(entries), folder_);
        (void)task;
    });
    return true;
}

void ExpandableFolderContainer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    wasExpanded_ = isExpanded();
    rebuildChildren();
    if (wasExpanded_ && !hasLoadedOnce_)
        startLoad();
}

void ExpandableFolderContainer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A load that is still running is dropped when it ends.
    loadGeneration_ = QUuid::createUuid();
}

void ExpandableFolderContainer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    VaultEntryRowLook look;
    look.indentation = rowIndentation();
    look.isExpanded = isExpanded();
    look.isDropTarget = isDropTarget_;
    VaultEntryRow::paint(painter, QRectF(0, 0, width(), VaultEntryRow::height), VaultEntry(folder_),
                         folder_.name, look, theme_.selectedTheme());
}

void ExpandableFolderContainer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QRectF row(0, 0, width(), VaultEntryRow::height);
    if (VaultEntryRow::chevronRect(row, rowIndentation()).contains(event->position()))
        viewModel_.toggleFolderExpansion(folder_);
}

void ExpandableFolderContainer::dragEnterEvent(QDragEnterEvent* event) {
    if (!carriesOwnVaultEntries(*event->mimeData(), event->source()) ||
        event->position().y() >= VaultEntryRow::height) {
        event->ignore();
        return;
    }
    isDropTarget_ = true;
    update();
    event->acceptProposedAction();
}

void ExpandableFolderContainer::dragLeaveEvent(QDragLeaveEvent*) {
    isDropTarget_ = false;
    update();
}

void ExpandableFolderContainer::dropEvent(QDropEvent* event) {
    isDropTarget_ = false;
    update();
    if (handleDrop(droppedVaultEntries(*event->mimeData(), event->source())))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace vorn
