#include "VornCore/Ink/StrokePayload.h"

#include "VornCore/JSON/detail/ListCoding.h"

#include <iterator>

namespace vorn {

using namespace jsoncoding;

namespace {
const char* const kRGBAKeys[] = {"r", "g", "b", "a"};
const char* const kPointKeys[] = {"x", "y", "tMs", "pressure", "azimuth", "altitude"};
const char* const kStrokeKeys[] = {"id",     "toolType", "color",       "width",    "createdAtMs",
                                   "points", "deleted",  "deletedAtMs", "deletedBy"};

template <std::size_t N>
QSet<QString> keySet(const char* const (&keys)[N]) {
    QSet<QString> out;
    for (const char* k : keys)
        out.insert(QString::fromLatin1(k));
    return out;
}

} // namespace

QSet<QString> RGBAPayload::knownFields() {
    return keySet(kRGBAKeys);
}
QSet<QString> StrokePointPayload::knownFields() {
    return keySet(kPointKeys);
}
QSet<QString> StrokePayload::knownFields() {
    return keySet(kStrokeKeys);
}

void JSONCoder<RGBAPayload>::encode(const RGBAPayload& v, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("r", v.r);
    w.set("g", v.g);
    w.set("b", v.b);
    w.set("a", v.a);
}

std::expected<RGBAPayload, JSONError> JSONCoder<RGBAPayload>::decode(const nlohmann::json& v,
                                                                     const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "RGBAPayload"));
    RGBAPayload c;
    VORN_TRY(c.r, r.required<double>("r"));
    VORN_TRY(c.g, r.required<double>("g"));
    VORN_TRY(c.b, r.required<double>("b"));
    VORN_TRY(c.a, r.required<double>("a"));
    return c;
}

void JSONCoder<StrokePointPayload>::encode(const StrokePointPayload& v, const JSONEncoder& e,
                                           nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("x", v.x);
    w.set("y", v.y);
    w.set("tMs", v.tMs);
    w.setIfPresent("pressure", v.pressure);
    w.setIfPresent("azimuth", v.azimuth);
    w.setIfPresent("altitude", v.altitude);
}

std::expected<StrokePointPayload, JSONError> JSONCoder<StrokePointPayload>::decode(const nlohmann::json& v,
                                                                                   const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "StrokePointPayload"));
    StrokePointPayload p;
    VORN_TRY(p.x, r.required<double>("x"));
    VORN_TRY(p.y, r.required<double>("y"));
    VORN_TRY(p.tMs, r.required<std::int64_t>("tMs"));
    VORN_TRY(p.pressure, r.optional<double>("pressure"));
    VORN_TRY(p.azimuth, r.optional<double>("azimuth"));
    VORN_TRY(p.altitude, r.optional<double>("altitude"));
    return p;
}

void JSONCoder<StrokePayload>::encode(const StrokePayload& v, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("id", v.id);
    w.set("toolType", v.toolType);
    w.set("color", v.color);
    w.set("width", v.width);
    w.set("createdAtMs", v.createdAtMs);
    out["points"] = encodeList(v.points, e);
    w.set("deleted", v.deleted);
    w.setIfPresent("deletedAtMs", v.deletedAtMs);
    w.setIfPresent("deletedBy", v.deletedBy);
}

std::expected<StrokePayload, JSONError> JSONCoder<StrokePayload>::decode(const nlohmann::json& v,
                                                                         const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "StrokePayload"));
    StrokePayload s;
    VORN_TRY(s.id, r.required<QString>("id"));
    VORN_TRY(s.toolType, r.required<QString>("toolType"));
    VORN_TRY(s.color, r.required<RGBAPayload>("color"));
    VORN_TRY(s.width, r.required<double>("width"));
    VORN_TRY(s.createdAtMs, r.required<std::int64_t>("createdAtMs"));
    VORN_TRY(auto points, requiredList<StrokePointPayload>(v, "points", d));
    s.points = QList<StrokePointPayload>(std::make_move_iterator(points.begin()),
                                         std::make_move_iterator(points.end()));
    VORN_TRY(s.deleted, r.required<bool>("deleted"));
    VORN_TRY(s.deletedAtMs, r.optional<std::int64_t>("deletedAtMs"));
    VORN_TRY(s.deletedBy, r.optional<QString>("deletedBy"));
    return s;
}

} // namespace vorn
