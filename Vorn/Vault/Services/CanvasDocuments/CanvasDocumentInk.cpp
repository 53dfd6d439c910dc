#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentInk.h"

#include "VornCore/CRDT/CanvasKivoAdapter.h"

#include <QSet>
#include <algorithm>

namespace vorn::CanvasDocumentInk {

// The synced canvas carries strokes in the same form; one conversion serves both.
StrokePayload strokePayload(const InkStroke& stroke) {
    return CanvasKivoAdapter::strokePayload(stroke);
}

InkStroke inkStroke(const StrokePayload& payload) {
    return CanvasKivoAdapter::inkStroke(payload);
}

std::vector<InkStroke> inkStrokes(const std::map<QString, StrokePayload>& strokes,
                                  const QStringList& strokeOrder) {
    QStringList candidates = strokeOrder;
    const QSet<QString> ordered(strokeOrder.begin(), strokeOrder.end());
    for (const auto& [key, _] : strokes) // std::map: ascending order
        if (!ordered.contains(key))
            candidates.push_back(key);
    std::vector<InkStroke> out;
    QSet<QString> seen;
    for (const auto& id : candidates) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        const auto it = strokes.find(id);
        if (it == strokes.end() || it->second.deleted || it->second.points.size() < 2)
            continue;
        out.push_back(inkStroke(it->second));
    }
    return out;
}

} // namespace vorn::CanvasDocumentInk
