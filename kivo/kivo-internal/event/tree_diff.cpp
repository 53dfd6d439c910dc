#include "kivo-internal/event/diff.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace kivo {

TreeDiff& TreeDiff::extend(TreeDiff other) {
    items.insert(items.end(), std::make_move_iterator(other.items.begin()),
                 std::make_move_iterator(other.items.end()));
    return *this;
}

void TreeDiff::transform(const TreeDiff& other, bool left_prior) {
    if (left_prior || items.empty() || other.items.empty()) {
        return;
    }
    // Walking from the back, the first item met for a target is its last.
    std::unordered_set<TreeID> seen;
    std::vector<bool> keep(items.size(), false);
    for (std::size_t i = items.size(); i-- > 0;) {
        keep[i] = seen.insert(items[i].target).second;
    }
    std::unordered_set<TreeID> touched;
    for (const TreeDiffItem& item : other.items) {
        touched.insert(item.target);
    }
    std::vector<TreeDiffItem> out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (keep[i] && !touched.contains(items[i].target)) {
            out.push_back(std::move(items[i]));
        }
    }
    items = std::move(out);
}

} // namespace kivo
