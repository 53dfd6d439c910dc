#include "Vorn/Window/WindowLayerStack.h"

#include <algorithm>

namespace vorn {

void WindowLayerStack::add(QWidget* layer, int zIndex) {
    entries_.push_back({layer, zIndex, int(entries_.size())});
}

std::vector<QWidget*> WindowLayerStack::orderedLayers() const {
    std::vector<Entry> sorted = entries_;
    std::ranges::stable_sort(sorted, {}, &Entry::zIndex);
    std::vector<QWidget*> layers;
    for (const Entry& entry : sorted)
        if (entry.widget)
            layers.push_back(entry.widget.data());
    return layers;
}

void WindowLayerStack::restack() const {
    for (QWidget* layer : orderedLayers())
        layer->raise();
}

} // namespace vorn
