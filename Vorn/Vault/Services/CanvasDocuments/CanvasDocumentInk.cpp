#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentInk.h"

#include <QSet>
#include <algorithm>

namespace vorn::CanvasDocumentInk {

StrokePayload strokePayload(const InkStroke& stroke) {
    StrokePayload payload;
    payload.id = stroke.id;
    payload.toolType = stroke.toolType;
    payload.color = {stroke.color.r, stroke.color.g, stroke.color.b, stroke.color.a};
    payload.width = stroke.width;
    payload.createdAtMs = stroke.createdAtMs;
    std::int64_t running = 0;
    payload.points.reserve(stroke.samples.size());
    for (const auto& sample : stroke.samples) {
        if (sample.tMs && *sample.tMs > running)
            running = *sample.tMs;
        StrokePointPayload point;
        point.x = sample.point.x;
        point.y = sample.point.y;
        point.tMs = running;
        point.pressure = static_cast<double>(sample.pressure);
        point.azimuth = sample.azimuth;
        point.altitude = sample.altitude;
        payload.points.push_back(point);
    }
    payload.deleted = false;
    return payload;
}

InkStroke inkStroke(const StrokePayload& payload) {
    InkStroke stroke;
    stroke.id = payload.id;
    stroke.toolType = payload.toolType;
    stroke.width = payload.width;
    stroke.createdAtMs = payload.createdAtMs;
    stroke.color = {payload.color.r, payload.color.g, payload.color.b, payload.color.a};
    stroke.samples.reserve(payload.points.size());
    for (const auto& point : payload.points) {
        StrokeGeometry::Sample sample;
        sample.point = {point.x, point.y};
        sample.pressure = point.pressure ? static_cast<float>(*point.pressure) : 0.5f;
        sample.tMs = point.tMs;
        sample.azimuth = point.azimuth;
        sample.altitude = point.altitude;
        stroke.samples.push_back(sample);
    }
    return stroke;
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
