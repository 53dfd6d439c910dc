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

namespace {

// Keys in sorted order, so that a stream writes them without reordering.
template <class Out>
void encodeRGBA(const RGBAPayload& v, const JSONEncoder& e, Out& out) {
    ObjectWriter w(out, e);
    w.set("a", v.a);
    w.set("b", v.b);
    w.set("g", v.g);
    w.set("r", v.r);
}

template <class Json>
std::expected<RGBAPayload, JSONError> decodeRGBA(const Json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "RGBAPayload"));
    RGBAPayload c;
    VORN_TRY(c.r, r.template required<double>("r"));
    VORN_TRY(c.g, r.template required<double>("g"));
    VORN_TRY(c.b, r.template required<double>("b"));
    VORN_TRY(c.a, r.template required<double>("a"));
    return c;
}

template <class Out>
void encodeStrokePoint(const StrokePointPayload& v, const JSONEncoder& e, Out& out) {
    ObjectWriter w(out, e);
    w.setIfPresent("altitude", v.altitude);
    w.setIfPresent("azimuth", v.azimuth);
    w.setIfPresent("pressure", v.pressure);
    w.set("tMs", v.tMs);
    w.set("x", v.x);
    w.set("y", v.y);
}

template <class Json>
std::expected<StrokePointPayload, JSONError> decodeStrokePoint(const Json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "StrokePointPayload"));
    StrokePointPayload p;
    VORN_TRY(p.x, r.template required<double>("x"));
    VORN_TRY(p.y, r.template required<double>("y"));
    VORN_TRY(p.tMs, r.template required<std::int64_t>("tMs"));
    VORN_TRY(p.pressure, r.template optional<double>("pressure"));
    VORN_TRY(p.azimuth, r.template optional<double>("azimuth"));
    VORN_TRY(p.altitude, r.template optional<double>("altitude"));
    return p;
}

template <class Out>
void encodeStroke(const StrokePayload& v, const JSONEncoder& e, Out& out) {
    ObjectWriter w(out, e);
    w.set("color", v.color);
    w.set("createdAtMs", v.createdAtMs);
    w.set("deleted", v.deleted);
    w.setIfPresent("deletedAtMs", v.deletedAtMs);
    w.setIfPresent("deletedBy", v.deletedBy);
    w.set("id", v.id);
    if constexpr (std::same_as<Out, nlohmann::json>) {
        out["points"] = encodeList(v.points, e);
    } else {
        out.key("points");
        out.beginArray();
        for (const StrokePointPayload& p : v.points)
            JSONCoder<StrokePointPayload>::encode(p, e, out);
        out.endArray();
    }
    w.set("toolType", v.toolType);
    w.set("width", v.width);
}

template <class Json>
std::expected<StrokePayload, JSONError> decodeStroke(const Json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "StrokePayload"));
    StrokePayload s;
    VORN_TRY(s.id, r.template required<QString>("id"));
    VORN_TRY(s.toolType, r.template required<QString>("toolType"));
    VORN_TRY(s.color, r.template required<RGBAPayload>("color"));
    VORN_TRY(s.width, r.template required<double>("width"));
    VORN_TRY(s.createdAtMs, r.template required<std::int64_t>("createdAtMs"));
    VORN_TRY(auto points, requiredList<StrokePointPayload>(v, "points", d));
    s.points = QList<StrokePointPayload>(std::make_move_iterator(points.begin()),
                                         std::make_move_iterator(points.end()));
    VORN_TRY(s.deleted, r.template required<bool>("deleted"));
    VORN_TRY(s.deletedAtMs, r.template optional<std::int64_t>("deletedAtMs"));
    VORN_TRY(s.deletedBy, r.template optional<QString>("deletedBy"));
    return s;
}

} // namespace

VORN_DEFINE_STREAMED_JSON_CODER(RGBAPayload, encodeRGBA, decodeRGBA)
VORN_DEFINE_STREAMED_JSON_CODER(StrokePointPayload, encodeStrokePoint, decodeStrokePoint)
VORN_DEFINE_STREAMED_JSON_CODER(StrokePayload, encodeStroke, decodeStroke)

} // namespace vorn
