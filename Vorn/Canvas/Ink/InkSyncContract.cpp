#include "Vorn/Canvas/Ink/InkSyncContract.h"

namespace vorn {

InkSyncContract InkSyncContract::fromSnapshot(const std::vector<InkStroke>& snapshot) {
    InkSyncContract contract;
    for (const InkStroke& stroke : snapshot) {
        if (!contract.strokes.contains(stroke.id))
            contract.strokeOrder.push_back(stroke.id);
        contract.strokes[stroke.id] = stroke;
    }
    return contract;
}

std::vector<InkStroke> InkSyncContract::inkStrokes() const {
    std::vector<InkStroke> live;
    live.reserve(strokeOrder.size());
    for (const QString& id : strokeOrder) {
        if (tombstones.contains(id))
            continue;
        const auto found = strokes.find(id);
        if (found != strokes.end())
            live.push_back(found->second);
    }
    return live;
}

} // namespace vorn
