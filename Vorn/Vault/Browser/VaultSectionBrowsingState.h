#pragma once

// The browsing state of one browser section: search text, sort key and
// direction, the "only items on this canvas" switch, the expanded folders,
// the two scroll anchors, and a stable ordering of the entries shown.
//
// Rows: `visibleIndexes` turns a section's prepared entries into the rows the
// list shows, a depth-first tree of the expanded folders while browsing, or a
// flat list while searching or filtering by canvas. Each entry keeps the
// place it had when first shown (its ordering index); new entries follow all
// ordered ones, in natural order among themselves. A real change of sort or
// direction, of the section root, or an explicit reset starts a new ordering.
//
// Renames: `applyRename` maps the ordering, the expanded folders and the
// anchors through the rename (old path -> new path, and everything below),
// keeps the old folders open until the listing shows the new paths, and
// returns a snapshot that `restore` puts back exactly when the rename fails.
//
// Paths in the ordering and the pending sets are standardised path texts;
// `expanded` holds folder URLs as the list stored them. Scroll anchors are
// row identifiers: an entry URL's path, or "creation" for the inline creation
// row. Nothing is persisted.
//
// Cost: after the first call for a set of entries the ordering is only
// pruned and extended again when the entries, the root or the pending sets
// changed, so a keystroke costs one pass over the folded names and one sort
// of the kept rows by integer index.
//
// GUI thread only. The observable fields signal `changed` when set; the
// ordering and pending sets change silently (`visibleIndexes` updates them
// while the list computes its rows).

#include "Vorn/Vault/Browser/VaultSectionEntries.h"
#include "Vorn/Vault/Services/Manager/VaultItem.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorn {

class VaultSectionBrowsingState final : public QObject {
    Q_OBJECT

public:
    struct RenameSnapshot {
        QHash<QString, qint64> ordering;
        QSet<QString> pendingRenamePaths;
        QSet<QString> pendingExpandedPaths;
        QSet<QUrl> expanded;
        std::optional<QString> browsingPosition;
        std::optional<QString> searchPosition;

        friend bool operator==(const RenameSnapshot&, const RenameSnapshot&) = default;
    };

    static inline const QString creationAnchor = QStringLiteral("creation");

    explicit VaultSectionBrowsingState(QObject* parent = nullptr);

    const QString& search() const { return search_; }
    void setSearch(QString search);
    SortOption sort() const { return sort_; }
    void setSort(SortOption sort);
    bool ascending() const { return ascending_; }
    void setAscending(bool ascending);
    bool onlyOnCanvas() const { return onlyOnCanvas_; }
    void setOnlyOnCanvas(bool onlyOnCanvas);
    const QSet<QUrl>& expanded() const { return expanded_; }
    void setExpanded(QSet<QUrl> expanded);
    // Removes the URL when present, inserts it otherwise.
    void toggleExpanded(const QUrl& folder);
    const std::optional<QString>& browsingPosition() const { return browsingPosition_; }
    void setBrowsingPosition(std::optional<QString> position);
    const std::optional<QString>& searchPosition() const { return searchPosition_; }
    void setSearchPosition(std::optional<QString> position);

    // A search of any length above zero, or the canvas switch.
    bool isFiltering() const { return !search_.isEmpty() || onlyOnCanvas_; }
    // The anchor of the mode on screen.
    const std::optional<QString>& activePosition() const {
        return isFiltering() ? searchPosition_ : browsingPosition_;
    }
    void setActivePosition(std::optional<QString> position);

    const std::optional<QString>& orderingRoot() const { return orderingRoot_; }
    const QHash<QString, qint64>& ordering() const { return ordering_; }
    const QSet<QString>& pendingRenamePaths() const { return pendingRenamePaths_; }
    const QSet<QString>& pendingExpandedPaths() const { return pendingExpandedPaths_; }

    // Empties the ordering and both pending sets; the rest stays.
    void resetOrdering();

    // The rows of the section, as indexes into `entries`. `root` is the
    // section root (none without a Vault); `canvasPaths` the standardised
    // paths the open canvas refers to, read only while `onlyOnCanvas`.
    std::vector<int> visibleIndexes(const VaultSectionEntries& entries, const std::optional<QUrl>& root,
                                    const QSet<QString>& canvasPaths);
    // The same over plain entries, as copies.
    std::vector<VaultEntry> visibleEntries(const std::vector<VaultEntry>& entries,
                                           const std::optional<QUrl>& root, const QSet<QString>& canvasPaths);

    // Whether a folder row is shown open.
    bool isOpen(const VaultSectionEntry& folder) const;

    // Natural order of two entries under the current sort: folders first,
    // then the key in the chosen direction, then the path ascending.
    bool naturalOrder(const VaultSectionEntry& a, const VaultSectionEntry& b) const;

    RenameSnapshot applyRename(const QUrl& from, const QUrl& to);
    void restore(const RenameSnapshot& snapshot);

    // The rename mapping of a path text, for `oldPath` renamed to `newPath`.
    static QString renamedPath(const QString& path, const QString& oldPath, const QString& newPath);

signals:
    void changed();

private:
    void prepare(const VaultSectionEntries& entries);
    void appendTree(const VaultSectionEntries& entries, const QString& parent, std::vector<int>& out) const;
    void sortByStableOrder(const VaultSectionEntries& entries, std::vector<int>& indexes) const;

    QString search_;
    SortOption sort_ = SortOption::dateModified;
    bool ascending_ = false;
    bool onlyOnCanvas_ = false;
    QSet<QUrl> expanded_;
    std::optional<QString> browsingPosition_;
    std::optional<QString> searchPosition_;

    std::optional<QString> orderingRoot_;
    QHash<QString, qint64> ordering_;
    QSet<QString> pendingRenamePaths_;
    QSet<QString> pendingExpandedPaths_;

    // Caches of the last prepared entries: their generation, the ordering
    // index of each entry, and the search folded once per search text.
    std::uint64_t preparedGeneration_ = 0;
    bool orderingDirty_ = true;
    std::vector<qint64> indexOfEntry_;
    QString foldedSearchFor_;
    QString foldedSearch_;
};

} // namespace vorn
