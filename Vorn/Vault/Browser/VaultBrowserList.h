#pragma once

// The body of one browser section (canvases or files): a header with the
// search field, the New button and the list options; the inline creation
// row; and the scrolling rows of the section, a tree of the expanded folders
// while browsing or a flat filtered list (with each entry's location) while
// searching or showing only items on the open canvas.
//
// Entries load through a VaultSectionLoader (the walk off the GUI thread,
// cancellable); the model's change announcements reload it 100 ms after they
// settle, and a change of the section root, of the canvas save counter or a
// refresh reloads it at once. Rows are painted lazily (only those on screen)
// by VaultBrowserRowsView. Failed operations of the model surface in the
// "Cannot complete action" dialog.
//
// Drops: entries dragged from this application's browser (our private MIME
// type, a drag of this process) can be dropped on a folder row; the model
// moves each one that lies inside the open Vault. Nothing else is accepted.
//
// GUI thread only; the model, coordinator, canvas state, theme and filter
// must outlive the list.

#include "Vorn/Theme/Theme.h"
#include "Vorn/Vault/Browser/VaultSectionLoader.h"
#include "Vorn/Vault/Services/Manager/VaultItem.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QMenu;

namespace vorn {

class CanvasFilter;
class CanvasState;
class ThemeManager;
class VaultBrowserRowsView;
class VaultBrowserViewModel;
class VaultCoordinator;
class VaultSectionBrowsingState;
class VornModal;

class VaultBrowserList final : public QWidget {
    Q_OBJECT

public:
    VaultBrowserList(VaultSection tab, VaultBrowserViewModel& viewModel, VaultCoordinator& coordinator,
                     CanvasState& canvasState, ThemeManager& theme, CanvasFilter& filter,
                     QWidget* parent = nullptr);
    ~VaultBrowserList() override;

    VaultSection tab() const { return tab_; }
    VaultSectionBrowsingState& state() const;
    VaultBrowserViewModel& viewModel() const { return viewModel_; }
    CanvasState& canvasState() const { return canvasState_; }
    VaultCoordinator& coordinator() const { return coordinator_; }
    ThemeManager& themeManager() const { return themeManager_; }
    const ThemeProtocol& theme() const;
    void setChromeTheme(std::optional<ThemeProtocol> theme);

    std::optional<QUrl> sectionRoot() const { return loader_.sectionRoot(); }
    bool isFiltering() const;
    VaultSectionLoader& loader() { return loader_; }

    // The rows as entries, in their order.
    std::vector<VaultEntry> displayedEntries() const;
    QString emptyStateText() const;
    // "New Note"/"New Canvas"/... in "<destination folder>" or "Vault".
    QString creationCaption() const;
    QString searchPlaceholder() const;
    // "Created in <location>" above a created item the filter hides.
    QString noticeCaption(const QUrl& url) const;
    // The notice's entry while it is shown.
    std::optional<VaultEntry> createdElsewhereNotice() const;

    // Depth below the section root (its children: 0) and the location line.
    int depth(const QUrl& url) const;
    QString locationLabel(const QUrl& url) const;

    QCoro::Task<> loadEntries();

    // Inline creation.
    void beginCreation(FileType kind, std::optional<QUrl> destination);
    void cancelCreation();
    // Creates what the field names; resolves when the creation task ended.
    QCoro::Task<> commitCreation();
    std::optional<FileType> creation() const { return creation_; }
    const std::optional<QUrl>& revealed() const { return revealed_; }
    QLineEdit* creationField() const { return creationField_; }
    QLineEdit* searchField() const { return searchField_; }
    QToolButton* newButton() const { return newButton_; }
    QMenu* optionsMenu() const { return optionsMenu_; }
    VaultBrowserRowsView* rowsView() const { return rows_; }
    VornModal* errorModal() const;

    // Selecting a row, as a click does.
    void select(const VaultEntry& entry);
    void toggleExpansion(const QUrl& folder);
    // The Refresh command: a new ordering, a cloud sync, a load.
    QCoro::Task<> refresh();

signals:
    void rowsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();
    void applyTheme();
    void syncErrorDialog();
    void startLoad();

    VaultSection tab_;
    VaultBrowserViewModel& viewModel_;
    VaultCoordinator& coordinator_;
    CanvasState& canvasState_;
    ThemeManager& themeManager_;
    CanvasFilter& filter_;
    std::optional<ThemeProtocol> chromeTheme_;
    VaultSectionLoader loader_;
    std::optional<QUrl> lastRoot_;

    std::optional<FileType> creation_;
    std::optional<QUrl> destination_;
    std::optional<QUrl> revealed_;

    QLineEdit* searchField_ = nullptr;
    QToolButton* clearButton_ = nullptr;
    QToolButton* newButton_ = nullptr;
    QToolButton* optionsButton_ = nullptr;
    QMenu* optionsMenu_ = nullptr;
    QLabel* loadErrorLabel_ = nullptr;
    QPushButton* retryButton_ = nullptr;
    QWidget* creationRow_ = nullptr;
    QLabel* creationCaption_ = nullptr;
    QLineEdit* creationField_ = nullptr;
    QToolButton* creationCancel_ = nullptr;
    VaultBrowserRowsView* rows_ = nullptr;
    QPointer<VornModal> errorModal_;
};

} // namespace vorn
