#include "Vorn/Vault/Browser/FolderView.h"

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/views/SymbolImage.h"
#include "VornCore/Base/Log.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vorn {

namespace folder_view {
constexpr int headerHeight = 32; // 24-point line with 4 points above and below
constexpr int fileRowHeight = 32;
} // namespace folder_view

FileRowView::FileRowView(FileItem file, ThemeManager& theme, QWidget* parent)
    : QWidget(parent), file_(std::move(file)), theme_(theme) {
    setFixedHeight(folder_view::fileRowHeight);
    if (file_.isOutOfSync)
        setToolTip(QStringLiteral("File modified externally"));
}

QString FileRowView::iconName(const FileItem& file) {
    switch (file.type) {
    case FileType::canvas:
        return QStringLiteral("scribble.variable");
    case FileType::note:
        return QStringLiteral("doc.text");
    case FileType::asset: {
        const QString extension = QFileInfo(file.path.toLocalFile()).suffix().toLower();
        if (QStringList{"jpg", "jpeg", "png", "gif", "heic"}.contains(extension))
            return QStringLiteral("photo");
        if (extension == QStringLiteral("pdf"))
            return QStringLiteral("doc.text.fill");
        if (extension == QStringLiteral("mp4") || extension == QStringLiteral("mov"))
            return QStringLiteral("film");
        if (QStringList{"mp3", "wav", "m4a"}.contains(extension))
            return QStringLiteral("waveform");
        return QStringLiteral("photo.on.rectangle");
    }
    case FileType::folder:
        return QStringLiteral("folder.fill");
    case FileType::other:
        break;
    }
    return QStringLiteral("doc");
}

QSize FileRowView::sizeHint() const {
    return {240, folder_view::fileRowHeight};
}

void FileRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeProtocol& palette = theme_.selectedTheme();
    painter.setOpacity(file_.isOutOfSync ? 0.7 : 1.0);
    const double midY = height() / 2.0;
    paintSymbol(painter, QRectF(0, midY - 8, 16, 16), iconName(file_), palette.mutedTextColor);
    painter.setFont(bodyFont());
    painter.setPen(palette.nodeTitleTextColor);
    const double badge = file_.isOutOfSync ? 20 : 0;
    const QFontMetricsF metrics(painter.font());
    painter.drawText(QRectF(24, 0, width() - 24 - badge, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(file_.name, Qt::ElideRight, width() - 24 - badge));
    if (file_.isOutOfSync)
        paintSymbol(painter, QRectF(width() - 14, midY - 6, 12, 12),
                    QStringLiteral("exclamationmark.triangle.fill"), palette.errorTextColor);
}

void FileRowView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Log::print("Opened file: " + file_.name.toStdString());
}

FolderView::FolderView(FolderItem folder, VaultManager& vault, ThemeManager& theme, QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)), vault_(vault), theme_(theme) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, folder_view::headerHeight, 0, 0);
    column->setSpacing(0);
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    column->addLayout(content_);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    empty_ = new QLabel(QStringLiteral("Empty"), this);
    empty_->setFont(captionFont());
    empty_->setContentsMargins(16, 4, 0, 4);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, [this] {
        empty_->setStyleSheet(
            QStringLiteral("color: %1;").arg(theme_.selectedTheme().mutedTextColor.name(QColor::HexArgb)));
        update();
    });
    rebuild();
}

bool FolderView::showsEmpty() const {
    return isExpanded_ && !isLoading_ && subFolders_.empty() && files_.empty();
}

void FolderView::setExpanded(bool expanded) {
    if (expanded == isExpanded_)
        return;
    isExpanded_ = expanded;
    // Only a folder with nothing listed loads (again) when it opens.
    if (expanded && subFolders_.empty() && files_.empty()) {
        isLoading_ = true;
        QTimer::singleShot(0, this, [this] {
            auto task = loadContents();
            (void)task;
        });
    }
    rebuild();
}

QCoro::Task<> FolderView::loadContents() {
    QPointer<FolderView> self(this);
    auto folders = co_await vault_.loadFolders(folder_.path, SortOption::name, true);
    if (!self)
        co_return;
    auto files = co_await vault_.loadFiles(folder_.path, FileType::other, SortOption::name, true);
    if (!self)
        co_return;
    if (!folders || !files) {
        const VaultError& error = !folders ? folders.error() : files.error();
        Log::print("Error loading contents for " + folder_.name.toStdString() + ": " +
                   error.errorDescription().toStdString());
        isLoading_ = false;
        rebuild();
        co_return;
    }
    subFolders_ = std::move(*folders);
    files_ = std::move(*files);
    isLoading_ = false;
    rebuild();
}

void FolderView::rebuild() {
    while (QLayoutItem* item = content_->takeAt(0)) {
        if (item->widget() != progress_ && item->widget() != empty_)
            delete item->widget();
        delete item;
    }
    progress_->hide();
    empty_->hide();
    empty_->setStyleSheet(
        QStringLiteral("color: %1;").arg(theme_.selectedTheme().mutedTextColor.name(QColor::HexArgb)));
    if (isExpanded_) {
        if (isLoading_) {
            content_->addWidget(progress_);
            progress_->show();
        } else {
            for (const FolderItem& folder : subFolders_)
                content_->addWidget(new FolderView(folder, vault_, theme_, this));
            for (const FileItem& file : files_) {
                auto* row = new FileRowView(file, theme_, this);
                auto* indent = new QWidget(this);
                auto* line = new QHBoxLayout(indent);
                line->setContentsMargins(16, 0, 0, 0);
                line->addWidget(row);
                content_->addWidget(indent);
            }
            if (subFolders_.empty() && files_.empty()) {
                content_->addWidget(empty_);
                empty_->show();
            }
        }
    }
    updateGeometry();
    update();
}

void FolderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeProtocol& palette = theme_.selectedTheme();
    const double midY = folder_view::headerHeight / 2.0;
    paintSymbol(painter, QRectF(0, midY - 5, 10, 10),
                isExpanded_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                palette.mutedTextColor);
    paintSymbol(painter, QRectF(16, midY - 8, 16, 16), QStringLiteral("folder.fill"), palette.mutedTextColor);
    painter.setFont(bodyFont());
    painter.setPen(palette.nodeTitleTextColor);
    painter.drawText(QRectF(40, 4, width() - 40, folder_view::headerHeight - 8),
                     Qt::AlignLeft | Qt::AlignVCenter, folder_.name);
}

void FolderView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->position().y() < folder_view::headerHeight)
        setExpanded(!isExpanded_);
}

} // namespace vorn
