#include "Vorn/Vault/Browser/VaultSectionEntries.h"

#include "Vorn/Vault/Browser/DiacriticFolding.h"
#include "VornCore/Vault/PathUtils.h"

#include <atomic>

namespace vorn {

namespace {

std::uint64_t nextSectionEntriesGeneration() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

QString parentOfStandardPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}

} // namespace

VaultSectionEntries::VaultSectionEntries() : generation_(nextSectionEntriesGeneration()) {}

VaultSectionEntries::VaultSectionEntries(std::vector<VaultEntry> entries)
    : generation_(nextSectionEntriesGeneration()) {
    items_.reserve(entries.size());
    byPath_.reserve(static_cast<qsizetype>(entries.size()));
    for (VaultEntry& entry : entries) {
        VaultSectionEntry item{std::move(entry), {}, {}, {}, {}};
        item.path = PathUtils::standardizedPath(item.entry.path());
        item.parentPath = parentOfStandardPath(item.path);
        item.displayName = displayName(item.entry);
        item.foldedName = foldedForSearch(item.displayName);
        const int index = static_cast<int>(items_.size());
        children_[item.parentPath].push_back(index);
        byPath_.insert(item.path, index);
        items_.push_back(std::move(item));
    }
}

const std::vector<int>& VaultSectionEntries::childrenOf(const QString& folderPath) const {
    static const std::vector<int> none;
    const auto it = children_.constFind(folderPath);
    return it == children_.constEnd() ? none : *it;
}

int VaultSectionEntries::indexOf(const QString& path) const {
    return byPath_.value(path, -1);
}

QString VaultSectionEntries::displayName(const VaultEntry& entry) {
    if (const FolderItem* folder = entry.folder())
        return folder->name;
    return entry.file()->displayName();
}

} // namespace vorn
