#include "Vorn/Window/TopBar/CanvasTabDropDelegate.h"

#include "Vorn/Canvas/Tabs/CanvasTabsController.h"

#include <QMimeData>
#include <algorithm>

namespace vorn {

QMimeData* makeCanvasTabDragData(const QUuid& tabID) {
    auto* data = new QMimeData;
    data->setData(canvasTabMimeType, tabID.toString(QUuid::WithoutBraces).toUpper().toUtf8());
    return data;
}

bool CanvasTabDropDelegate::validateDrop(const QMimeData& data) const {
    return data.hasFormat(canvasTabMimeType);
}

bool CanvasTabDropDelegate::performDrop() {
    draggedTabID.set(std::nullopt);
    return true;
}

void CanvasTabDropDelegate::dropEntered() {
    const std::optional<QUuid> dragged = draggedTabID.get();
    if (!dragged || *dragged == tabID)
        return;
    const auto& list = tabs.strip().tabs;
    const auto target =
        std::find_if(list.begin(), list.end(), [&](const CanvasTab& t) { return t.id == tabID; });
    if (target == list.end() || tabs.isSwitching())
        return;
    tabs.moveTab(*dragged, static_cast<std::int64_t>(target - list.begin()));
    tabs.persist();
}

} // namespace vorn
