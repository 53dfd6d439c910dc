#pragma once

// What the reference rewriter did for one rename, move or deletion of a note:
// the canvases it changed and how many node references it rewrote or marked
// broken. The Vault file operations read only updatedNodeCount, the number of
// updatedCanvases and resolvedViaIndex. A plain value.

#include <QUrl>
#include <iosfwd>
#include <vector>

namespace vorn {

struct RefactorResult {
    QUrl oldPath;
    QUrl newPath; // the deleted file itself for a deletion
    std::vector<QUrl> updatedCanvases;
    int updatedNodeCount = 0;
    double duration = 0;           // seconds
    bool resolvedViaIndex = false; // the old path was found through the workspace index

    friend bool operator==(const RefactorResult&, const RefactorResult&) = default;
};

std::ostream& operator<<(std::ostream& os, const RefactorResult& r);

} // namespace vorn
