#include "Vorn/Vault/Browser/VaultBrowserRowsView.h"

#include "Vorn/Vault/Browser/VaultBrowserFields.h"

#include "Vorn/Canvas/Presentation/CanvasDropPayload.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Browser/VaultBrowserList.h"
#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"
#include "Vorn/Vault/Browser/VaultEntryDrop.h"
#include "Vorn/Vault/Screens/VaultChromeTheme.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/views/VornDialog.h"
#include "Vorn/views/VornInlineField.h"
#include "Vorn/views/VornModal.h"
#include "VornCore/Vault/PathUtils.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDrag>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace vorn {

VaultBrowserRowsView::VaultBrowserRowsView(VaultBrowserList& list) : QAbstractScrollArea(&list), list_(list) {
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(22);
}

VornModal* VaultBrowserRowsView::deleteModal() const {
    return deleteModal_.data();
}

double VaultBrowserRowsView::rowHeight() const {
    return VaultEntryRow::height + 4 + (filtering_ ? 16 : 0);
}

void VaultBrowserRowsView::setRows(std::vector<Row> rows, bool filtering, QString emptyText) {
    if (renaming_) {
        // A rename stays on its entry while the rows around it change.
        renameRow_ = -1;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].entry.path() == renaming_->path())
                renameRow_ = static_cast<int>(i);
        if (renameRow_ < 0)
            cancelRename();
    }
    rows_ = std::move(rows);
    filtering_ = filtering;
    // A row's thumbnail lives as long as a row of its path does.
    QSet<QString> present;
    for (const Row& row : rows_)
        present.insert(row.entry.path().path());
    for (auto it = thumbnails_.begin(); it != thumbnails_.end();)
        it = present.contains(it.key()) ? std::next(it) : thumbnails_.erase(it);
    for (auto it = thumbnailRequested_.begin(); it != thumbnailRequested_.end();)
        it = present.contains(*it) ? std::next(it) : thumbnailRequested_.erase(it);
    emptyText_ = std::move(emptyText);
    updateScrollRange();
    if (renameField_ && renameRow_ >= 0)
        renameField_->setGeometry(
            VaultEntryRow::nameRect(rowRect(renameRow_), indentation(rows_[renameRow_])).toAlignedRect());
    viewport()->update();
}

void VaultBrowserRowsView::updateScrollRange() {
    const int content = static_cast<int>(rowHeight() * static_cast<double>(rows_.size()) + noticeExtra());
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void VaultBrowserRowsView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void VaultBrowserRowsView::scrollContentsBy(int, int) {
    if (renameField_ && renameRow_ >= 0)
        renameField_->setGeometry(
            VaultEntryRow::nameRect(rowRect(renameRow_), indentation(rows_[renameRow_])).toAlignedRect());
    viewport()->update();
}

double VaultBrowserRowsView::rowTop(int row) const {
    const double top = row * rowHeight();
    if (!hasNotice())
        return top;
    return row == 0 ? 16 : top + noticeExtra();
}

QRectF VaultBrowserRowsView::rowRect(int row) const {
    return {0, rowTop(row) - verticalScrollBar()->value(), static_cast<double>(viewport()->width()),
            VaultEntryRow::height};
}

const QImage* VaultBrowserRowsView::thumbnail(const QString& path) const {
    const auto it = thumbnails_.constFind(path);
    return it == thumbnails_.constEnd() ? nullptr : &it.value();
}

void VaultBrowserRowsView::requestThumbnail(const FileItem& file) {
    const QString key = file.path.path();
    if (!file.thumbnailPath || thumbnailRequested_.contains(key))
        return;
    thumbnailRequested_.insert(key);
    thumbnailLoads_.insert(key);
    // Read and decoded in its own turn of the event loop, not inside the
    // paint that asked for it.
    QTimer::singleShot(0, this, [this, key, url = *file.thumbnailPath] {
        QImage image = VaultEntryRow::loadThumbnail(url);
        thumbnailLoads_.remove(key);
        if (!image.isNull() && thumbnailRequested_.contains(key))
            thumbnails_.insert(key, std::move(image));
        viewport()->update();
    });
}

double VaultBrowserRowsView::indentation(const Row& row) const {
    return filtering_ ? 0 : 16.0 * row.depth;
}

int VaultBrowserRowsView::rowAt(QPoint point) const {
    double y = point.y() + verticalScrollBar()->value();
    if (y < 0)
        return -1;
    if (hasNotice()) {
        if (y < 16)
            return -1; // the notice's caption
        if (y < 16 + rowHeight())
            return 0;
        if (y < rowHeight() + noticeExtra())
            return -1; // the divider
        y -= noticeExtra();
    }
    const int row = static_cast<int>(y / rowHeight());
    return row < static_cast<int>(rows_.size()) ? row : -1;
}

void VaultBrowserRowsView::scrollToAnchor(const QString& anchor) {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].entry.path().path() == anchor) {
            const int row = static_cast<int>(i);
            verticalScrollBar()->setValue(row == 0 ? 0 : static_cast<int>(rowTop(row)));
            return;
        }
    if (anchor == QStringLiteral("creation"))
        verticalScrollBar()->setValue(0);
}

void VaultBrowserRowsView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const ThemeProtocol& theme = list_.theme();
    if (rows_.empty()) {
        painter.setFont(vaultChromeFont());
        painter.setPen(theme.mutedTextColor);
        painter.drawText(QRectF(0, 24, viewport()->width(), 40),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, emptyText_);
        return;
    }
    const double h = rowHeight();
    const double scrolled = verticalScrollBar()->value();
    const int first = std::max(0, static_cast<int>((scrolled - noticeExtra()) / h) - 1);
    const int last = std::min(static_cast<int>(rows_.size()) - 1,
                              static_cast<int>((scrolled + viewport()->height()) / h) + 1);
    const CanvasState& state = list_.canvasState();
    const std::optional<FileItem>& selectedFile = list_.coordinator().selectedFile();
    for (int i = first; i <= last; ++i) {
        const Row& row = rows_[static_cast<std::size_t>(i)];
        const QRectF rect = rowRect(i);
        if (rect.bottom() + h < 0 || rect.top() > viewport()->height())
            continue;
        VaultEntryRowLook look;
        look.indentation = indentation(row);
        look.isExpanded = row.isExpanded;
        look.isSelected = (state.currentCanvasPath() && *state.currentCanvasPath() == row.entry.path()) ||
                          (selectedFile && selectedFile->path == row.entry.path());
        look.isDropTarget = i == dropRow_;
        look.isRenaming = i == renameRow_;
        const FileItem* file = row.entry.file();
        if (file && file->type == FileType::canvas && file->thumbnailPath) {
            requestThumbnail(*file);
            look.thumbnail = thumbnail(file->path.path());
            look.isLoadingThumbnail = isLoadingThumbnail(file->path.path());
        }
        look.isOpenInTab = file && file->type == FileType::canvas &&
                           const_cast<CanvasState&>(state).canvasTabs().openCanvasURLs().contains(
                               QUrl::fromLocalFile(PathUtils::standardizedPath(file->path)));
        if (row.isNotice) {
            painter.setFont(vaultCaptionFont());
            painter.setPen(theme.mutedTextColor);
            painter.drawText(
                QRectF(0, rect.top() - 16, viewport()->width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                painter.fontMetrics().elidedText(row.noticeCaption, Qt::ElideMiddle, viewport()->width()));
            const double dividerY = rect.top() + h + 4.5;
            painter.setPen(QPen(theme.nodeBorderColor, 1));
            painter.drawLine(QPointF(0, dividerY), QPointF(viewport()->width(), dividerY));
        }
        VaultEntryRow::paint(painter, rect, row.entry, row.displayName, look, theme);
        if (filtering_) {
            painter.setFont(vaultCaptionFont());
            painter.setPen(theme.mutedTextColor);
            painter.drawText(QRectF(24, rect.bottom(), viewport()->width() - 32, 16),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(list_.locationLabel(row.entry.path()),
                                                              Qt::ElideMiddle, viewport()->width() - 32));
        }
    }
}

void VaultBrowserRowsView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    pressRow_ = rowAt(event->position().toPoint());
    pressPoint_ = event->position().toPoint();
}

void VaultBrowserRowsView::mouseMoveEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    if (row >= 0)
        hoverPoint_ = event->position() - rowRect(row).topLeft();
    if (pressPoint_ && pressRow_ >= 0 && pressRow_ != renameRow_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
        const int dragged = pressRow_;
        pressPoint_.reset();
        pressRow_ = -1;
        startDrag(dragged);
    }
}

void VaultBrowserRowsView::mouseReleaseEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    const bool click = pressPoint_ && row == pressRow_ && row >= 0;
    pressPoint_.reset();
    pressRow_ = -1;
    if (!click || row == renameRow_)
        return;
    const Row& hit = rows_[static_cast<std::size_t>(row)];
    if (hit.entry.isFolder() &&
        VaultEntryRow::chevronRect(rowRect(row), indentation(hit)).contains(event->position())) {
        list_.toggleExpansion(hit.entry.path());
        return;
    }
    if (event->modifiers() & Qt::ControlModifier && hit.entry.file() &&
        hit.entry.file()->type == FileType::canvas) {
        performMenuAction(row, VaultEntryRow::MenuAction::openInNewTab);
        return;
    }
    const VaultEntry entry = hit.entry;
    list_.select(entry);
}

void VaultBrowserRowsView::startDrag(int row) {
    const Row& dragged = rows_[static_cast<std::size_t>(row)];
    auto* mime = new QMimeData;
    CanvasDropPayload::writeVaultEntries(*mime, {VaultEntryTransferable::fromEntry(dragged.entry)});
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const double dpr = devicePixelRatioF();
    const QImage card =
        VaultEntryRow::dragPreviewCard(dragged.entry, dragged.displayName, list_.theme(), dpr);
    drag->setPixmap(QPixmap::fromImage(card));
    // The card sits beside the grab point: 7 points right of it and 7 above.
    drag->setHotSpot(QPoint(-7 + 12, static_cast<int>(card.deviceIndependentSize().height()) + 7 - 12));
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

int VaultBrowserRowsView::dropFolderRow(const QDropEvent& event) const {
    if (!carriesOwnVaultEntries(*event.mimeData(), event.source()))
        return -1;
    const int row = rowAt(event.position().toPoint());
    if (row < 0 || !rows_[static_cast<std::size_t>(row)].entry.isFolder())
        return -1;
    return row;
}

void VaultBrowserRowsView::dragEnterEvent(QDragEnterEvent* event) {
    if (carriesOwnVaultEntries(*event->mimeData(), event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VaultBrowserRowsView::dragMoveEvent(QDragMoveEvent* event) {
    const int row = dropFolderRow(*event);
    if (row != dropRow_) {
        dropRow_ = row;
        viewport()->update();
    }
    if (row >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void VaultBrowserRowsView::dragLeaveEvent(QDragLeaveEvent*) {
    dropRow_ = -1;
    viewport()->update();
}

void VaultBrowserRowsView::dropEvent(QDropEvent* event) {
    const int row = dropFolderRow(*event);
    dropRow_ = -1;
    viewport()->update();
    if (row < 0) {
        event->ignore();
        return;
    }
    std::vector<VaultEntryTransferable> entries = droppedVaultEntries(*event->mimeData(), event->source());
    if (entries.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const FolderItem folder = *rows_[static_cast<std::size_t>(row)].entry.folder();
    auto task = list_.viewModel().moveEntries(std::move(entries), folder);
    (void)task;
}

QMenu* VaultBrowserRowsView::buildMenu(int row) {
    const Row& target = rows_[static_cast<std::size_t>(row)];
    const FileType creationType = list_.tab() == VaultSection::canvases ? FileType::canvas : FileType::note;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const ThemeProtocol& theme = list_.theme();
    styleVaultMenu(*menu, theme);
    for (const VaultEntryRow::MenuItem& item : VaultEntryRow::menuItems(target.entry, true, creationType)) {
        QAction* action = menu->addAction(
            vaultSymbolIcon(item.symbol, item.destructive ? theme.errorTextColor : theme.nodeTitleTextColor),
            item.title);
        const VaultEntryRow::MenuAction kind = item.action;
        connect(action, &QAction::triggered, this, [this, row, kind] { performMenuAction(row, kind); });
        if (item.dividerAfter)
            menu->addSeparator();
    }
    return menu;
}

void VaultBrowserRowsView::performMenuAction(int row, VaultEntryRow::MenuAction action) {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    const VaultEntry entry = rows_[static_cast<std::size_t>(row)].entry;
    using enum VaultEntryRow::MenuAction;
    switch (action) {
    case openInNewTab: {
        CanvasState& state = list_.canvasState();
        list_.coordinator().bindCanvasState(state);
        auto task = state.canvasTabs().openCanvas(entry.path(), true);
        (void)task;
        break;
    }
    case create:
        list_.beginCreation(list_.tab() == VaultSection::canvases ? FileType::canvas : FileType::note,
                            entry.path());
        break;
    case newFolder:
        list_.beginCreation(FileType::folder, entry.path());
        break;
    case showInFiles:
        QDesktopServices::openUrl(entry.path());
        break;
    case rename:
        beginRename(row);
        break;
    case remove:
        confirmDelete(row);
        break;
    }
}

void VaultBrowserRowsView::contextMenuEvent(QContextMenuEvent* event) {
    const int row = rowAt(event->pos());
    if (row < 0)
        return;
    buildMenu(row)->popup(event->globalPos());
}

void VaultBrowserRowsView::beginRename(int row) {
    cancelRename();
    const Row& target = rows_[static_cast<std::size_t>(row)];
    renameRow_ = row;
    renaming_ = target.entry;
    auto* field = new EscapeCancellingField(viewport());
    field->setPlaceholderText(QStringLiteral("Name"));
    field->setText(target.displayName);
    applyVornInlineField(*field, list_.themeManager());
    field->setGeometry(VaultEntryRow::nameRect(rowRect(row), indentation(target)).toAlignedRect());
    field->onEscape = [this] { cancelRename(); };
    connect(field, &QLineEdit::returnPressed, this, &VaultBrowserRowsView::commitRename);
    renameField_ = field;
    field->show();
    field->setFocus();
    viewport()->update();
}

void VaultBrowserRowsView::commitRename() {
    if (!renameField_ || !renaming_)
        return;
    const QString trimmed = renameField_->text().trimmed();
    if (trimmed.isEmpty())
        return; // the field stays open with its text
    const VaultEntry entry = *renaming_;
    cancelRename();
    VaultBrowserViewModel& model = list_.viewModel();
    if (const FolderItem* folder = entry.folder()) {
        auto task = model.renameFolder(*folder, trimmed);
        (void)task;
    } else {
        auto task = model.renameFile(*entry.file(), trimmed, &list_.canvasState());
        (void)task;
    }
}

void VaultBrowserRowsView::cancelRename() {
    if (renameField_)
        renameField_->deleteLater();
    renameField_ = nullptr;
    renameRow_ = -1;
    renaming_.reset();
    viewport()->update();
}

void VaultBrowserRowsView::confirmDelete(int row) {
    const Row target = rows_[static_cast<std::size_t>(row)];
    QWidget* host = window();
    delete deleteModal_.data();
    VaultBrowserList* list = &list_;
    const VaultEntry entry = target.entry;
    auto* modal = new VornModal(
        host, 440, false,
        [list, entry, name = target.displayName, this]() -> QWidget* {
            std::vector<VornDialogAction> actions{
                {QStringLiteral("Cancel"), VornButtonRole::cancel, true, false, [] {}},
                {QStringLiteral("Delete"), VornButtonRole::destructive, true, false,
                 [list, entry] {
                     VaultBrowserViewModel& model = list->viewModel();
                     if (const FolderItem* folder = entry.folder()) {
                         auto task = model.deleteFolder(*folder);
                         (void)task;
                     } else {
                         auto task = model.deleteFile(*entry.file(), &list->canvasState());
                         (void)task;
                     }
                 }},
            };
            return new VornDialog(
                QStringLiteral("Delete"), VaultEntryRow::deleteMessage(name), std::nullopt, QString(),
                std::move(actions),
                [this] {
                    if (deleteModal_)
                        deleteModal_->setPresented(false);
                },
                list->themeManager());
        },
        list_.themeManager());
    deleteModal_ = modal;
    modal->setPresented(true);
}

} // namespace vorn
