#pragma once

// A plain disclosure tree of one Vault folder: `FolderView` shows the
// folder's icon and name and, the first time it is expanded, lists every
// subfolder (a nested FolderView) and every file of any kind (a
// FileRowView) from disk, or "Empty". Expansion is its own; there is no
// section or canvas filtering, no generation check and no drop target, and
// a tap on a file only writes "Opened file: <name>". GUI thread only.

#include "Vorn/Vault/Services/Manager/VaultItem.h"

#include <QWidget>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace vorn {

class ThemeManager;
class VaultManager;

class FileRowView final : public QWidget {
    Q_OBJECT

public:
    FileRowView(FileItem file, ThemeManager& theme, QWidget* parent = nullptr);

    const FileItem& file() const { return file_; }
    // The symbol of a file by its type and, for assets, its extension.
    static QString iconName(const FileItem& file);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FileItem file_;
    ThemeManager& theme_;
};

class FolderView final : public QWidget {
    Q_OBJECT

public:
    FolderView(FolderItem folder, VaultManager& vault, ThemeManager& theme, QWidget* parent = nullptr);

    const FolderItem& folder() const { return folder_; }
    bool isExpanded() const { return isExpanded_; }
    void setExpanded(bool expanded);
    bool isLoading() const { return isLoading_; }
    const std::vector<FolderItem>& subFolders() const { return subFolders_; }
    const std::vector<FileItem>& files() const { return files_; }
    // Whether "Empty" is shown under the expanded folder.
    bool showsEmpty() const;

    QCoro::Task<> loadContents();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuild();

    FolderItem folder_;
    VaultManager& vault_;
    ThemeManager& theme_;
    bool isExpanded_ = false;
    std::vector<FolderItem> subFolders_;
    std::vector<FileItem> files_;
    bool isLoading_ = false;
    QVBoxLayout* content_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* empty_ = nullptr;
};

} // namespace vorn
