#pragma once

// A self-contained folder of the browser: the folder's row and, while the
// browser model's `expandedFolders` holds the folder, its subfolders (each
// again a container, one level deeper, indented 24 points per level) and
// its files below it. Children are listed the first time the folder is
// expanded and again on every change the model announces while expanded;
// in the files section only notes (narrowed by the type filter), in the
// canvases section only canvases, and only the files the open canvas refers
// to while the canvas filter is enabled. Subfolders always come first.
//
// Every load carries a generation token and the section it was made for; a
// result that a newer load, a section switch or the container's
// disappearance overtook is dropped. A spinner appears only when a first
// load runs longer than a second. The folder row takes entries dragged from
// this application's browser and hands them to the model, which moves them
// into the folder. GUI thread only; every collaborator outlives it.

#include "Vorn/Vault/Services/Manager/VaultItem.h"
#include "Vorn/Vault/Services/Manager/VaultItemTransferable.h"

#include <QUuid>
#include <QWidget>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QProgressBar;
class QVBoxLayout;

namespace vorn {

class CanvasFilter;
class CanvasState;
class ThemeManager;
class VaultBrowserViewModel;
class VaultCoordinator;

class ExpandableFolderContainer final : public QWidget {
    Q_OBJECT

public:
    ExpandableFolderContainer(FolderItem folder, int depth, double indentationPerLevel,
                              VaultBrowserViewModel& viewModel, VaultCoordinator& coordinator,
                              CanvasState& canvasState, CanvasFilter& filter, ThemeManager& theme,
                              QWidget* parent = nullptr);
    ~ExpandableFolderContainer() override;

    const FolderItem& folder() const { return folder_; }
    int depth() const { return depth_; }
    bool isExpanded() const;
    bool isLoading() const { return isLoading_; }
    bool hasLoadedOnce() const { return hasLoadedOnce_; }
    bool shouldShowSpinner() const { return shouldShowSpinner_; }
    bool isDropTarget() const { return isDropTarget_; }
    // The entries shown under the expanded folder: folders, then files.
    std::vector<VaultEntry> childEntries() const;
    // The nested containers and file rows as built now.
    std::vector<ExpandableFolderContainer*> childContainers() const;
    double rowIndentation() const { return depth_ * indentationPerLevel_; }
    // Tests shorten the one second before the spinner shows.
    void setSpinnerDelay(std::chrono::milliseconds delay) { spinnerDelay_ = delay; }

    QCoro::Task<> loadChildren();
    // Dropped entries: moved into the folder by the model; false when the
    // drop carries none.
    bool handleDrop(std::vector<VaultEntryTransferable> entries);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuildChildren();
    void onExpansionMaybeChanged();
    void startLoad();

    FolderItem folder_;
    int depth_;
    double indentationPerLevel_;
    VaultBrowserViewModel& viewModel_;
    VaultCoordinator& coordinator_;
    CanvasState& canvasState_;
    CanvasFilter& filter_;
    ThemeManager& theme_;
    std::vector<FolderItem> subFolders_;
    std::vector<FileItem> files_;
    bool isLoading_ = false;
    bool hasLoadedOnce_ = false;
    bool isDropTarget_ = false;
    QUuid loadGeneration_ = QUuid::createUuid();
    bool shouldShowSpinner_ = false;
    bool wasExpanded_ = false;
    VaultSection lastSection_;
    std::chrono::milliseconds spinnerDelay_{1000};
    QVBoxLayout* children_ = nullptr;
    QProgressBar* spinner_ = nullptr;
};

} // namespace vorn
