#pragma once

// Everything one browser section loaded, prepared once per load so that the
// rows can be recomputed on every keystroke: each entry with its
// standardised path, its standardised parent folder, its display name and
// that name folded for search, and the children of every folder.
//
// A value that is immutable once made; `generation` is unique per instance
// (process-wide counter), so a browsing state can tell that it has seen
// exactly these entries before. Made on any thread; read on the GUI thread.

#include "Vorn/Vault/Services/Manager/VaultItem.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

namespace vorn {

struct VaultSectionEntry {
    VaultEntry entry;
    QString path;       // standardised path text of the entry's URL
    QString parentPath; // standardised path text of its folder
    QString displayName;
    QString foldedName; // displayName folded for search
};

class VaultSectionEntries {
public:
    VaultSectionEntries();
    explicit VaultSectionEntries(std::vector<VaultEntry> entries);

    const std::vector<VaultSectionEntry>& items() const { return items_; }
    std::size_t size() const { return items_.size(); }
    const VaultSectionEntry& operator[](std::size_t i) const { return items_[i]; }
    std::uint64_t generation() const { return generation_; }

    // Indexes of the entries directly in the folder with this standardised path.
    const std::vector<int>& childrenOf(const QString& folderPath) const;
    // The index of the entry with this standardised path, or -1.
    int indexOf(const QString& path) const;

    // The display name the browser shows and searches: a folder's name, a
    // file's `FileItem::displayName`.
    static QString displayName(const VaultEntry& entry);

private:
    std::vector<VaultSectionEntry> items_;
    QHash<QString, std::vector<int>> children_;
    QHash<QString, int> byPath_;
    std::uint64_t generation_;
};

} // namespace vorn
