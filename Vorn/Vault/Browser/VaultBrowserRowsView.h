#pragma once

// The scrolling rows of a browser section, painted lazily: only the rows on
// screen are drawn, 44 points each (plus a location line while filtering).
// It owns the row events: a click selects (a folder's chevron toggles it), a
// secondary click opens the entry's menu, a drag carries the entry (our
// private list and the public JSON type), a drop of our own entries on a
// folder row moves them, and the inline rename field stands over the row's
// name. GUI thread only; the list owns it.

#include "Vorn/Vault/Browser/VaultEntryRow.h"
#include "Vorn/Vault/Services/Manager/VaultItem.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <optional>
#include <vector>

class QLineEdit;
class QMenu;

namespace vorn {

class VaultBrowserList;
class VornModal;

class VaultBrowserRowsView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    struct Row {
        Row(VaultEntry entry, QString displayName, int depth = 0, bool isExpanded = false)
            : entry(std::move(entry)), displayName(std::move(displayName)), depth(depth),
              isExpanded(isExpanded) {}

        VaultEntry entry;
        QString displayName;
        int depth = 0;
        bool isExpanded = false;
        // The created-elsewhere notice: a row that a filter hides, shown
        // first with its caption above and a divider below.
        bool isNotice = false;
        QString noticeCaption;
    };

    explicit VaultBrowserRowsView(VaultBrowserList& list);

    void setRows(std::vector<Row> rows, bool filtering, QString emptyText);
    // Every row, the notice first when there is one.
    const std::vector<Row>& rows() const { return rows_; }
    bool hasNotice() const { return !rows_.empty() && rows_.front().isNotice; }
    double rowHeight() const;
    // The top of a row in content coordinates.
    double rowTop(int row) const;

    // The decoded thumbnail of a canvas row (loaded when the row is first
    // drawn), or null; and whether its load is still running.
    const QImage* thumbnail(const QString& path) const;
    bool isLoadingThumbnail(const QString& path) const { return thumbnailLoads_.contains(path); }
    // Scrolls so the row with this anchor (an entry URL's path) is on top.
    void scrollToAnchor(const QString& anchor);

    // The menu of a row, built as a secondary click builds it.
    QMenu* buildMenu(int row);
    void beginRename(int row);
    void commitRename();
    void cancelRename();
    QLineEdit* renameField() const { return renameField_; }
    // The delete confirmation of a row, presented over the window.
    void confirmDelete(int row);
    VornModal* deleteModal() const;

    int rowAt(QPoint viewportPoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollRange();
    QRectF rowRect(int row) const;
    double indentation(const Row& row) const;
    void startDrag(int row);
    int dropFolderRow(const QDropEvent& event) const;
    void performMenuAction(int row, VaultEntryRow::MenuAction action);

    VaultBrowserList& list_;
    std::vector<Row> rows_;
    bool filtering_ = false;
    QString emptyText_;
    std::optional<QPoint> pressPoint_;
    int pressRow_ = -1;
    std::optional<QPointF> hoverPoint_;
    int dropRow_ = -1;
    int renameRow_ = -1;
    std::optional<VaultEntry> renaming_;
    QLineEdit* renameField_ = nullptr;
    QPointer<VornModal> deleteModal_;
    QHash<QString, QImage> thumbnails_;
    QSet<QString> thumbnailLoads_;
    QSet<QString> thumbnailRequested_;

    void requestThumbnail(const FileItem& file);
    double noticeExtra() const { return hasNotice() ? 16 + 9 : 0; }
};

} // namespace vorn
