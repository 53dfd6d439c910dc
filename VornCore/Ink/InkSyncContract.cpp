#include "VornCore/Ink/InkSyncContract.h"

#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/JSON/detail/ListCoding.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace vorn {

using namespace jsoncoding;

InkSyncContract::StrokeRecord InkSyncContract::StrokeRecord::from(const InkStroke& stroke) {
    StrokeRecord record{stroke.id,
                        {},
                        {stroke.color.r, stroke.color.g, stroke.color.b, stroke.color.a},
                        stroke.width,
                        stroke.toolType,
                        stroke.createdAtMs};
    record.samples.reserve(stroke.samples.size());
    std::int64_t running = 0;
    for (const auto& s : stroke.samples) {
        running = std::max(running, s.tMs.value_or(running));
        record.samples.push_back({s.point.x, s.point.y, double(s.pressure), running, s.azimuth, s.altitude});
    }
    return record;
}

InkStroke InkSyncContract::StrokeRecord::inkStroke() const {
    InkStroke stroke{id, {}, {color.r, color.g, color.b, color.a}, width, toolType, createdAtMs};
    stroke.samples.reserve(samples.size());
    for (const auto& s : samples)
        stroke.samples.push_back({{s.x, s.y}, float(s.pressure), s.tMs, s.azimuth, s.altitude});
    return stroke;
}

InkSyncContract::InkSyncContract(std::map<QString, StrokeRecord> strokes_, const std::vector<QString>& order,
                                 std::map<QString, Tombstone> tombstones_)
    : strokes(std::move(strokes_)), tombstones(std::move(tombstones_)) {
    normalizeOrder(order);
}

void InkSyncContract::normalizeOrder(const std::vector<QString>& given) {
    std::set<QString> seen;
    std::vector<QString> order;
    for (const QString& id : given) {
        if (!seen.insert(id).second)
            continue;
        if (strokes.contains(id) && !tombstones.contains(id))
            order.push_back(id);
    }
    // std::map iterates in ascending identifier order.
    for (const auto& [id, record] : strokes)
        if (!seen.contains(id) && !tombstones.contains(id))
            order.push_back(id);
    strokeOrder = std::move(order);
}

InkSyncContract InkSyncContract::fromSnapshot(const std::vector<InkStroke>& snapshot) {
    InkSyncContract contract;
    contract.applySnapshot(snapshot);
    return contract;
}

void InkSyncContract::apply(const Operation& operation) {
    if (const auto* upsert = std::get_if<Upsert>(&operation)) {
        const QString& id = upsert->stroke.id();
        strokes.insert_or_assign(id, StrokeRecord::from(*upsert->stroke));
        tombstones.erase(id);
        std::erase(strokeOrder, id);
        if (!upsert->orderIndex) {
            strokeOrder.push_back(id);
        } else {
            const auto index = std::clamp<long long>(*upsert->orderIndex, 0, (long long)strokeOrder.size());
            strokeOrder.insert(strokeOrder.begin() + index, id);
        }
        return;
    }
    const auto& deletion = std::get<Delete>(operation);
    strokes.erase(deletion.strokeID);
    std::erase(strokeOrder, deletion.strokeID);
    tombstones.insert_or_assign(deletion.strokeID, Tombstone{deletion.strokeID, deletion.deletedAtMs});
}

void InkSyncContract::applySnapshot(const std::vector<InkStroke>& snapshot) {
    std::set<QString> taken;
    std::vector<QString> order;
    for (const InkStroke& stroke : snapshot) {
        if (!taken.insert(stroke.id).second)
            continue;
        strokes.insert_or_assign(stroke.id, StrokeRecord::from(stroke));
        tombstones.erase(stroke.id);
        order.push_back(stroke.id);
    }
    for (const QString& id : strokeOrder)
        if (!taken.contains(id) && strokes.contains(id) && !tombstones.contains(id))
            order.push_back(id);
    const std::set<QString> listed(order.begin(), order.end());
    for (const auto& [id, record] : strokes)
        if (!listed.contains(id) && !tombstones.contains(id))
            order.push_back(id);
    strokeOrder = std::move(order);
}

void InkSyncContract::discardUnpublishedStroke(const QString& id) {
    strokes.erase(id);
    std::erase(strokeOrder, id);
    tombstones.erase(id);
}

std::string canonicalJSON(const InkSyncContract::StrokeRecord& record) {
    const JSONEncoder encoder({}, JSONDateStrategy::iso8601);
    auto bytes = encoder.encode(record);
    return bytes ? std::move(*bytes) : std::string();
}

void InkSyncContract::merge(const InkSyncContract& remote) {
    std::map<QString, Tombstone> mergedTombstones = tombstones;
    for (const auto& [id, theirs] : remote.tombstones) {
        auto mine = mergedTombstones.find(id);
        if (mine == mergedTombstones.end()) {
            mergedTombstones.emplace(id, theirs);
            continue;
        }
        const std::int64_t latest = std::max(mine->second.deletedAtMs, theirs.deletedAtMs);
        if (theirs.deletedAtMs >= mine->second.deletedAtMs)
            mine->second.strokeID = theirs.strokeID;
        mine->second.deletedAtMs = latest;
    }

    std::map<QString, StrokeRecord> mergedStrokes;
    const auto take = [&](const QString& id, const StrokeRecord* mine, const StrokeRecord* theirs) {
        if (mergedTombstones.contains(id))
            return;
        if (!mine || !theirs) {
            mergedStrokes.emplace(id, mine ? *mine : *theirs);
            return;
        }
        if (mine->createdAtMs != theirs->createdAtMs) {
            mergedStrokes.emplace(id, mine->createdAtMs > theirs->createdAtMs ? *mine : *theirs);
            return;
        }
        // std::string compares as unsigned bytes through char_traits<char>.
        const std::string a = canonicalJSON(*mine), b = canonicalJSON(*theirs);
        mergedStrokes.emplace(id, a < b ? *theirs : *mine);
    };
    for (const auto& [id, mine] : strokes) {
        const auto theirs = remote.strokes.find(id);
        take(id, &mine, theirs == remote.strokes.end() ? nullptr : &theirs->second);
    }
    for (const auto& [id, theirs] : remote.strokes)
        if (!strokes.contains(id))
            take(id, nullptr, &theirs);

    constexpr std::int64_t absent = std::numeric_limits<std::int64_t>::max();
    const auto positions = [](const std::vector<QString>& order) {
        std::map<QString, std::int64_t> at;
        for (std::size_t i = 0; i < order.size(); ++i)
            at.emplace(order[i], std::int64_t(i));
        return at;
    };
    const auto localAt = positions(strokeOrder), remoteAt = positions(remote.strokeOrder);
    std::vector<std::pair<std::int64_t, QString>> ranked;
    ranked.reserve(mergedStrokes.size());
    for (const auto& [id, record] : mergedStrokes) {
        const auto l = localAt.find(id), r = remoteAt.find(id);
        ranked.emplace_back(
            std::min(l == localAt.end() ? absent : l->second, r == remoteAt.end() ? absent : r->second), id);
    }
    std::sort(ranked.begin(), ranked.end());
    std::vector<QString> order;
    order.reserve(ranked.size());
    for (auto& [rank, id] : ranked)
        order.push_back(std::move(id));

    strokes = std::move(mergedStrokes);
    tombstones = std::move(mergedTombstones);
    strokeOrder = std::move(order);
}

std::vector<InkStroke> InkSyncContract::inkStrokes() const {
    std::vector<InkStroke> live;
    live.reserve(strokeOrder.size());
    for (const QString& id : strokeOrder) {
        if (tombstones.contains(id))
            continue;
        const auto found = strokes.find(id);
        if (found != strokes.end())
            live.push_back(found->second.inkStroke());
    }
    return live;
}

// ---- JSON ----

void JSONCoder<InkSyncContract::SampleRecord>::encode(const InkSyncContract::SampleRecord& v,
                                                      const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("x", v.x);
    w.set("y", v.y);
    w.set("pressure", v.pressure);
    w.set("tMs", v.tMs);
    w.setIfPresent("azimuth", v.azimuth);
    w.setIfPresent("altitude", v.altitude);
}

std::expected<InkSyncContract::SampleRecord, JSONError>
JSONCoder<InkSyncContract::SampleRecord>::decode(const nlohmann::json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "SampleRecord"));
    InkSyncContract::SampleRecord s;
    VORN_TRY(s.x, r.required<double>("x"));
    VORN_TRY(s.y, r.required<double>("y"));
    VORN_TRY(s.pressure, r.required<double>("pressure"));
    VORN_TRY(s.tMs, r.required<std::int64_t>("tMs"));
    VORN_TRY(s.azimuth, r.optional<double>("azimuth"));
    VORN_TRY(s.altitude, r.optional<double>("altitude"));
    return s;
}

void JSONCoder<InkSyncContract::InkColorRecord>::encode(const InkSyncContract::InkColorRecord& v,
                                                        const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("r", v.r);
    w.set("g", v.g);
    w.set("b", v.b);
    w.set("a", v.a);
}

std::expected<InkSyncContract::InkColorRecord, JSONError>
JSONCoder<InkSyncContract::InkColorRecord>::decode(const nlohmann::json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "InkColorRecord"));
    InkSyncContract::InkColorRecord c;
    VORN_TRY(c.r, r.required<double>("r"));
    VORN_TRY(c.g, r.required<double>("g"));
    VORN_TRY(c.b, r.required<double>("b"));
    VORN_TRY(c.a, r.required<double>("a"));
    return c;
}

void JSONCoder<InkSyncContract::StrokeRecord>::encode(const InkSyncContract::StrokeRecord& v,
                                                      const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("id", v.id);
    out["samples"] = encodeList(v.samples, e);
    w.set("color", v.color);
    w.set("width", v.width);
    w.set("toolType", v.toolType);
    w.set("createdAtMs", v.createdAtMs);
}

std::expected<InkSyncContract::StrokeRecord, JSONError>
JSONCoder<InkSyncContract::StrokeRecord>::decode(const nlohmann::json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "StrokeRecord"));
    InkSyncContract::StrokeRecord s;
    VORN_TRY(s.id, r.required<QString>("id"));
    VORN_TRY(s.samples, requiredList<InkSyncContract::SampleRecord>(v, "samples", d));
    VORN_TRY(s.color, r.required<InkSyncContract::InkColorRecord>("color"));
    VORN_TRY(s.width, r.required<double>("width"));
    VORN_TRY(s.toolType, r.required<QString>("toolType"));
    VORN_TRY(s.createdAtMs, r.required<std::int64_t>("createdAtMs"));
    return s;
}

void JSONCoder<InkSyncContract::Tombstone>::encode(const InkSyncContract::Tombstone& v, const JSONEncoder& e,
                                                   nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("strokeID", v.strokeID);
    w.set("deletedAtMs", v.deletedAtMs);
}

std::expected<InkSyncContract::Tombstone, JSONError>
JSONCoder<InkSyncContract::Tombstone>::decode(const nlohmann::json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "Tombstone"));
    InkSyncContract::Tombstone t;
    VORN_TRY(t.strokeID, r.required<QString>("strokeID"));
    VORN_TRY(t.deletedAtMs, r.required<std::int64_t>("deletedAtMs"));
    return t;
}

namespace {

template <class T>
void encodeDictionary(const std::map<QString, T>& values, const JSONEncoder& e, nlohmann::json& out) {
    out = nlohmann::json::object();
    for (const auto& [key, value] : values)
        JSONCoder<T>::encode(value, e, out[key.toStdString()]);
}

template <class T>
std::expected<std::map<QString, T>, JSONError> decodeDictionary(const nlohmann::json& root,
                                                                std::string_view key, const JSONDecoder& d) {
    const auto it = root.find(key);
    if (it == root.end())
        return std::unexpected(JSONError::keyNotFound(key));
    if (!it->is_object())
        return std::unexpected(JSONError::typeMismatch("Dictionary", foundTypeName(*it)).atKey(key));
    std::map<QString, T> out;
    for (auto member = it->begin(); member != it->end(); ++member) {
        auto value = JSONCoder<T>::decode(member.value(), d);
        if (!value)
            return std::unexpected(std::move(value.error().atKey(member.key()).atKey(key)));
        out.insert_or_assign(QString::fromStdString(member.key()), std::move(*value));
    }
    return out;
}

} // namespace

void JSONCoder<InkSyncContract>::encode(const InkSyncContract& v, const JSONEncoder& e, nlohmann::json& out) {
    out = nlohmann::json::object();
    encodeDictionary(v.strokes, e, out["strokes"]);
    out["strokeOrder"] = encodeList(v.strokeOrder, e);
    encodeDictionary(v.tombstones, e, out["tombstones"]);
}

std::expected<InkSyncContract, JSONError> JSONCoder<InkSyncContract>::decode(const nlohmann::json& v,
                                                                             const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "InkSyncContract"));
    (void)r;
    VORN_TRY(auto strokes, decodeDictionary<InkSyncContract::StrokeRecord>(v, "strokes", d));
    VORN_TRY(auto order, requiredList<QString>(v, "strokeOrder", d));
    VORN_TRY(auto tombstones, decodeDictionary<InkSyncContract::Tombstone>(v, "tombstones", d));
    return InkSyncContract(std::move(strokes), order, std::move(tombstones));
}

} // namespace vorn
