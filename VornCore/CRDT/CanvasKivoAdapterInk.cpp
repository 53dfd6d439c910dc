#include "VornCore/Base/UUIDText.h"
#include "VornCore/CRDT/CanvasKivoAdapter.h"
#include "VornCore/JSON/RawEnum.h"

#include <algorithm>
#include <set>

namespace vorn::CanvasKivoAdapter {

namespace {

QString inkMapRawText(auto value) {
    return QString::fromLatin1(rawValue(value));
}

template <class E>
std::optional<E> inkMapParse(const QString& text) {
    return fromRawValue<E>(text.toStdString());
}

} // namespace

MarkPayload markPayload(const Mark& m) {
    MarkPayload p;
    p.id = UUIDText::upperCase(m.id);
    p.kind = m.kind == MarkKind::text ? QStringLiteral("text") : QStringLiteral("strokes");
    p.text = m.text;
    p.textRuns = m.textRuns;
    if (m.pendingDrop)
        p.pendingDrop = *m.pendingDrop;
    if (m.position)
        p.position = PointPayload{m.position->x, m.position->y};
    p.width = m.width;
    p.fontSize = m.fontSize;
    p.textAlignment = m.textAlignment;
    // Marks keep the nearest millisecond (halves away from zero), unlike the
    // other elements, which truncate.
    p.createdAtMs = m.createdAt.unixMilliseconds();
    p.modifiedAtMs = m.modifiedAt.unixMilliseconds();
    return p;
}

std::optional<Mark> mark(const MarkPayload& p) {
    auto id = UUIDText::parse(p.id);
    auto kind = inkMapParse<MarkKind>(p.kind);
    if (!id || !kind)
        return std::nullopt;
    Mark m;
    m.id = *id;
    m.kind = *kind;
    m.text = p.text;
    m.textRuns = p.textRuns;
    if (p.position)
        m.position = Point{p.position->x, p.position->y};
    m.width = p.width;
    m.fontSize = p.fontSize.value_or(Mark::defaultFontSize);
    m.textAlignment = p.textAlignment.value_or(WritingTextAlignment::left);
    m.createdAt = Date::fromUnixMilliseconds(p.createdAtMs);
    m.modifiedAt = Date::fromUnixMilliseconds(p.modifiedAtMs);
    if (p.pendingDrop)
        m.pendingDrop.emplace(*p.pendingDrop);
    return m;
}

MarkInterpretationPayload markInterpretationPayload(const MarkInterpretation& i) {
    return {i.text, inkMapRawText(i.provenance), i.approved, i.geometryHash,
            i.createdAt.truncatedUnixMilliseconds()};
}

std::optional<MarkInterpretation> markInterpretation(const MarkInterpretationPayload& p) {
    auto provenance = inkMapParse<MarkProvenance>(p.provenance);
    if (!provenance)
        return std::nullopt;
    return MarkInterpretation{p.text, *provenance, p.approved, p.geometryHash,
                              Date::fromUnixMilliseconds(p.createdAtMs)};
}

CanvasMarks canvasMarks(const CanvasKivoPayload& payload) {
    CanvasMarks out;
    for (const auto& [key, value] : payload.marks) {
        if (auto m = mark(value))
            out.marks.push_back(std::move(*m));
    }
    std::stable_sort(out.marks.begin(), out.marks.end(), [](const Mark& a, const Mark& b) {
        if (a.createdAt != b.createdAt)
            return a.createdAt < b.createdAt;
        return UUIDText::upperCase(a.id) < UUIDText::upperCase(b.id);
    });
    std::set<QUuid> surviving;
    for (const Mark& m : out.marks)
        surviving.insert(m.id);

    for (const auto& [strokeID, markText] : payload.markMembership) {
        auto markID = UUIDText::parse(markText);
        if (!markID || !surviving.contains(*markID) || payload.tombstones.contains(strokeID))
            continue;
        if (auto stroke = payload.strokes.find(strokeID);
            stroke != payload.strokes.end() && stroke->second.deleted)
            continue;
        out.membership.emplace(strokeID, *markID);
    }
    for (const auto& [key, value] : payload.markInterpretations) {
        auto markID = UUIDText::parse(key);
        if (!markID || !surviving.contains(*markID))
            continue;
        if (auto interpretation = markInterpretation(value))
            out.interpretations.insert_or_assign(*markID, std::move(*interpretation));
    }
    return out;
}

void applyCanvasMarks(const CanvasMarks& marks, CanvasKivoPayload& payload) {
    payload.marks.clear();
    for (const Mark& m : marks.marks)
        payload.marks.insert_or_assign(UUIDText::upperCase(m.id), markPayload(m));
    payload.markMembership.clear();
    for (const auto& [strokeID, markID] : marks.membership)
        payload.markMembership.emplace(strokeID, UUIDText::upperCase(markID));
    payload.markInterpretations.clear();
    for (const auto& [markID, interpretation] : marks.interpretations)
        payload.markInterpretations.emplace(UUIDText::upperCase(markID),
                                            markInterpretationPayload(interpretation));
}

StrokePayload strokePayload(const InkStroke& s) {
    StrokePayload p;
    p.id = s.id;
    p.toolType = s.toolType;
    p.color = {s.color.r, s.color.g, s.color.b, s.color.a};
    p.width = s.width;
    p.createdAtMs = s.createdAtMs;
    p.points.reserve(s.samples.size());
    std::int64_t running = 0;
    for (const auto& sample : s.samples) {
        if (sample.tMs && *sample.tMs > running)
            running = *sample.tMs;
        p.points.push_back({sample.point.x, sample.point.y, running, static_cast<double>(sample.pressure),
                            sample.azimuth, sample.altitude});
    }
    return p;
}

InkStroke inkStroke(const StrokePayload& p) {
    InkStroke s;
    s.id = p.id;
    s.toolType = p.toolType;
    s.width = p.width;
    s.createdAtMs = p.createdAtMs;
    s.color = {p.color.r, p.color.g, p.color.b, p.color.a};
    s.samples.reserve(p.points.size());
    for (const auto& point : p.points) {
        StrokeGeometry::Sample sample;
        sample.point = {point.x, point.y};
        sample.pressure = point.pressure ? static_cast<float>(*point.pressure) : 0.5f;
        sample.tMs = point.tMs;
        sample.azimuth = point.azimuth;
        sample.altitude = point.altitude;
        s.samples.push_back(sample);
    }
    return s;
}

std::vector<InkStroke> inkStrokes(const CanvasKivoPayload& payload) {
    std::vector<QString> candidates = payload.strokeOrder;
    const std::set<QString> ordered(payload.strokeOrder.begin(), payload.strokeOrder.end());
    for (const auto& [id, stroke] : payload.strokes) { // a std::map: ascending id order
        if (!ordered.contains(id))
            candidates.push_back(id);
    }
    std::vector<InkStroke> out;
    std::set<QString> seen;
    for (const QString& id : candidates) {
        if (!seen.insert(id).second || payload.tombstones.contains(id))
            continue;
        auto it = payload.strokes.find(id);
        if (it == payload.strokes.end() || it->second.deleted || it->second.points.size() < 2)
            continue;
        out.push_back(inkStroke(it->second));
    }
    return out;
}

InkSyncContract inkSync(const CanvasKivoPayload& payload) {
    InkSyncContract contract;
    for (std::size_t p = 0; p < payload.strokeOrder.size(); ++p) {
        const QString& id = payload.strokeOrder[p];
        auto it = payload.strokes.find(id);
        if (it == payload.strokes.end() || it->second.deleted || payload.tombstones.contains(id))
            continue;
        const InkStroke stroke = inkStroke(it->second);
        contract.strokes.insert_or_assign(stroke.id, InkSyncContract::StrokeRecord::from(stroke));
        contract.tombstones.erase(stroke.id);
        std::erase(contract.strokeOrder, stroke.id);
        const std::size_t at = std::min(p, contract.strokeOrder.size());
        contract.strokeOrder.insert(contract.strokeOrder.begin() + static_cast<std::ptrdiff_t>(at),
                                    stroke.id);
    }
    auto bury = [&](const QString& id, std::int64_t deletedAtMs) {
        contract.strokes.erase(id);
        std::erase(contract.strokeOrder, id);
        contract.tombstones.insert_or_assign(id, InkSyncContract::Tombstone{id, deletedAtMs});
    };
    for (const auto& [id, stroke] : payload.strokes) {
        if (stroke.deleted || payload.tombstones.contains(id))
            bury(id, stroke.deletedAtMs.value_or(0));
    }
    for (const auto& [id, kind] : payload.tombstones) {
        if (!payload.strokes.contains(id))
            bury(id, 0);
    }
    return contract;
}

} // namespace vorn::CanvasKivoAdapter
