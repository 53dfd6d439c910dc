#include "Vorn/Vault/Browser/VaultSectionBrowsingState.h"

#include "Vorn/Vault/Browser/DiacriticFolding.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <algorithm>
#include <limits>

namespace vorn {

namespace {

constexpr qint64 unorderedIndex = std::numeric_limits<qint64>::max();

QString standardPathText(const QUrl& url) {
    return PathUtils::standardizedPath(url);
}

int compareDates(const QDateTime& a, const QDateTime& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

VaultSectionBrowsingState::VaultSectionBrowsingState(QObject* parent) : QObject(parent) {}

void VaultSectionBrowsingState::setSearch(QString search) {
    if (search == search_)
        return;
    search_ = std::move(search);
    emit changed();
}

void VaultSectionBrowsingState::setSort(SortOption sort) {
    if (sort == sort_)
        return;
    sort_ = sort;
    resetOrdering();
    emit changed();
}

void VaultSectionBrowsingState::setAscending(bool ascending) {
    if (ascending == ascending_)
        return;
    ascending_ = ascending;
    resetOrdering();
    emit changed();
}

void VaultSectionBrowsingState::setOnlyOnCanvas(bool onlyOnCanvas) {
    if (onlyOnCanvas == onlyOnCanvas_)
        return;
    onlyOnCanvas_ = onlyOnCanvas;
    emit changed();
}

void VaultSectionBrowsingState::setExpanded(QSet<QUrl> expanded) {
    expanded_ = std::move(expanded);
    emit changed();
}

void VaultSectionBrowsingState::toggleExpanded(const QUrl& folder) {
    if (!expanded_.remove(folder))
        expanded_.insert(folder);
    emit changed();
}

void VaultSectionBrowsingState::setBrowsingPosition(std::optional<QString> position) {
    browsingPosition_ = std::move(position);
    emit changed();
}

void VaultSectionBrowsingState::setSearchPosition(std::optional<QString> position) {
    searchPosition_ = std::move(position);
    emit changed();
}

void VaultSectionBrowsingState::setActivePosition(std::optional<QString> position) {
    if (isFiltering())
        setSearchPosition(std::move(position));
    else
        setBrowsingPosition(std::move(position));
}

void VaultSectionBrowsingState::resetOrdering() {
    ordering_.clear();
    pendingRenamePaths_.clear();
    pendingExpandedPaths_.clear();
    orderingDirty_ = true;
}

bool VaultSectionBrowsingState::naturalOrder(const VaultSectionEntry& a, const VaultSectionEntry& b) const {
    const bool folderA = a.entry.isFolder(), folderB = b.entry.isFolder();
    if (folderA != folderB)
        return folderA;
    int order = 0;
    switch (sort_) {
    case SortOption::dateModified:
        order =
            compareDates(a.entry.folder() ? a.entry.folder()->dateModified : a.entry.file()->dateModified,
                         b.entry.folder() ? b.entry.folder()->dateModified : b.entry.file()->dateModified);
        break;
    case SortOption::dateCreated:
        order = compareDates(a.entry.folder() ? a.entry.folder()->dateCreated : a.entry.file()->dateCreated,
                             b.entry.folder() ? b.entry.folder()->dateCreated : b.entry.file()->dateCreated);
        break;
    case SortOption::name:
    case SortOption::size:
        order = compareNamesForBrowsing(a.displayName, b.displayName);
        break;
    }
    if (order != 0)
        return ascending_ ? order < 0 : order > 0;
    return a.path < b.path;
}

void VaultSectionBrowsingState::prepare(const VaultSectionEntries& entries) {
    if (!orderingDirty_ && preparedGeneration_ == entries.generation() &&
        indexOfEntry_.size() == entries.size())
        return;
    // Pruning: only what the listing shows, or what a rename is about to show.
    pendingExpandedPaths_.removeIf([&](const QString& path) { return entries.indexOf(path) < 0; });
    pendingRenamePaths_.removeIf([&](const QString& path) { return entries.indexOf(path) >= 0; });
    ordering_.removeIf([&](const QHash<QString, qint64>::iterator it) {
        return entries.indexOf(it.key()) < 0 && !pendingRenamePaths_.contains(it.key());
    });
    // Extension: new entries after every ordered one, in natural order.
    qint64 next = 0;
    for (auto it = ordering_.cbegin(); it != ordering_.cend(); ++it)
        next = std::max(next, it.value() + 1);
    std::vector<int> fresh;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!ordering_.contains(entries[i].path))
            fresh.push_back(static_cast<int>(i));
    std::stable_sort(fresh.begin(), fresh.end(),
                     [&](int a, int b) { return naturalOrder(entries[a], entries[b]); });
    for (const int i : fresh)
        ordering_.insert(entries[i].path, next++);
    indexOfEntry_.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        indexOfEntry_[i] = ordering_.value(entries[i].path, unorderedIndex);
    preparedGeneration_ = entries.generation();
    orderingDirty_ = false;
}

void VaultSectionBrowsingState::sortByStableOrder(const VaultSectionEntries& entries,
                                                  std::vector<int>& indexes) const {
    std::stable_sort(indexes.begin(), indexes.end(), [&](int a, int b) {
        const qint64 ia = indexOfEntry_[a], ib = indexOfEntry_[b];
        if (ia != ib)
            return ia < ib;
        return naturalOrder(entries[a], entries[b]);
    });
}

bool VaultSectionBrowsingState::isOpen(const VaultSectionEntry& folder) const {
    return folder.entry.isFolder() &&
           (expanded_.contains(folder.entry.path()) || pendingExpandedPaths_.contains(folder.path));
}

void VaultSectionBrowsingState::appendTree(const VaultSectionEntries& entries, const QString& parent,
                                           std::vector<int>& out) const {
    std::vector<int> children = entries.childrenOf(parent);
    sortByStableOrder(entries, children);
    for (const int child : children) {
        out.push_back(child);
        if (isOpen(entries[child]))
            appendTree(entries, entries[child].path, out);
    }
}

std::vector<int> VaultSectionBrowsingState::visibleIndexes(const VaultSectionEntries& entries,
                                                           const std::optional<QUrl>& root,
                                                           const QSet<QString>& canvasPaths) {
    const std::optional<QString> newRoot = root ? std::optional(standardPathText(*root)) : std::nullopt;
    if (newRoot != orderingRoot_) {
        orderingRoot_ = newRoot;
        resetOrdering();
    }
    prepare(entries);

    std::vector<int> rows;
    if (search_.isEmpty() && !onlyOnCanvas_) {
        if (newRoot)
            appendTree(entries, *newRoot, rows);
        return rows;
    }
    if (foldedSearchFor_ != search_ || (foldedSearch_.isEmpty() && !search_.isEmpty())) {
        foldedSearchFor_ = search_;
        foldedSearch_ = foldedForSearch(search_);
    }
    rows.reserve(entries.size() / 4);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const VaultSectionEntry& item = entries[i];
        if (!search_.isEmpty() && !foldedContains(item.foldedName, foldedSearch_))
            continue;
        if (onlyOnCanvas_ && (item.entry.isFolder() || !canvasPaths.contains(item.path)))
            continue;
        rows.push_back(static_cast<int>(i));
    }
    sortByStableOrder(entries, rows);
    return rows;
}

std::vector<VaultEntry> VaultSectionBrowsingState::visibleEntries(const std::vector<VaultEntry>& entries,
                                                                  const std::optional<QUrl>& root,
                                                                  const QSet<QString>& canvasPaths) {
    const VaultSectionEntries prepared(entries);
    std::vector<VaultEntry> rows;
    for (const int i : visibleIndexes(prepared, root, canvasPaths))
        rows.push_back(prepared[i].entry);
    return rows;
}

QString VaultSectionBrowsingState::renamedPath(const QString& path, const QString& oldPath,
                                               const QString& newPath) {
    if (path == oldPath)
        return newPath;
    if (path.size() > oldPath.size() && path.startsWith(oldPath) && path[oldPath.size()] == QLatin1Char('/'))
        return newPath + path.mid(oldPath.size());
    return path;
}

VaultSectionBrowsingState::RenameSnapshot VaultSectionBrowsingState::applyRename(const QUrl& from,
                                                                                 const QUrl& to) {
    RenameSnapshot snapshot{ordering_, pendingRenamePaths_, pendingExpandedPaths_,
                            expanded_, browsingPosition_,   searchPosition_};
    const QString oldPath = standardPathText(from), newPath = standardPathText(to);
    const auto affected = [&](const QString& path) { return renamedPath(path, oldPath, newPath) != path; };

    pendingRenamePaths_.removeIf(affected);
    for (auto it = snapshot.ordering.cbegin(); it != snapshot.ordering.cend(); ++it) {
        const QString mapped = renamedPath(it.key(), oldPath, newPath);
        if (mapped == it.key())
            continue;
        const QString key = QDir::cleanPath(mapped);
        ordering_.insert(key, it.value());
        pendingRenamePaths_.insert(key);
    }
    QSet<QUrl> expanded;
    for (const QUrl& folder : std::as_const(expanded_)) {
        const QString path = standardPathText(folder);
        if (affected(path))
            pendingExpandedPaths_.insert(path);
        expanded.insert(QUrl::fromLocalFile(renamedPath(path, oldPath, newPath)));
    }
    expanded_ = std::move(expanded);
    if (browsingPosition_)
        browsingPosition_ = renamedPath(*browsingPosition_, oldPath, newPath);
    if (searchPosition_)
        searchPosition_ = renamedPath(*searchPosition_, oldPath, newPath);
    orderingDirty_ = true;
    emit changed();
    return snapshot;
}

void VaultSectionBrowsingState::restore(const RenameSnapshot& snapshot) {
    ordering_ = snapshot.ordering;
    pendingRenamePaths_ = snapshot.pendingRenamePaths;
    pendingExpandedPaths_ = snapshot.pendingExpandedPaths;
    orderingDirty_ = true;
    expanded_ = snapshot.expanded;
    browsingPosition_ = snapshot.browsingPosition;
    searchPosition_ = snapshot.searchPosition;
    emit changed();
}

} // namespace vorn
