#include "VornCore/JSON/detail/JSONValueCoding.h"

#include "VornCore/Base/UUIDText.h"

#include <cmath>
#include <limits>

namespace vorn::jsoncoding {

namespace {

std::string numberText(double d) {
    json j = d;
    return j.dump();
}

template <class T>
std::expected<T, JSONError> decodeInteger(const json& v, std::string_view typeName) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        auto i = v.get<std::int64_t>();
        if (i >= std::numeric_limits<T>::min() && i <= std::numeric_limits<T>::max())
            return static_cast<T>(i);
        return std::unexpected(JSONError::dataCorrupted("Parsed JSON number <" + std::to_string(i) +
                                                        "> does not fit in " + std::string(typeName) + "."));
    }
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return static_cast<T>(u);
        return std::unexpected(JSONError::dataCorrupted("Parsed JSON number <" + std::to_string(u) +
                                                        "> does not fit in " + std::string(typeName) + "."));
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // 2^63 bounds, exact in double.
        if (std::isfinite(d) && d == std::trunc(d) &&
            d >= static_cast<double>(std::numeric_limits<T>::min()) &&
            d < -static_cast<double>(std::numeric_limits<T>::min()) &&
            d <= static_cast<double>(std::numeric_limits<T>::max()))
            return static_cast<T>(d);
        return std::unexpected(JSONError::dataCorrupted("Parsed JSON number <" + numberText(d) +
                                                        "> does not fit in " + std::string(typeName) + "."));
    }
    return std::unexpected(JSONError::typeMismatch(typeName, foundTypeName(v)));
}

} // namespace

std::string_view foundTypeName(const json& v) {
    switch (v.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
        return "a number";
    case json::value_t::string:
        return "a string";
    case json::value_t::array:
        return "an array";
    case json::value_t::object:
        return "a dictionary";
    default:
        return "an unsupported value";
    }
}

std::string uuidString(const QUuid& id) {
    return UUIDText::upperCase(id).toStdString();
}

std::optional<QUuid> parseUUID(std::string_view text) {
    return UUIDText::parse(QUtf8StringView(text.data(), static_cast<qsizetype>(text.size())));
}

std::expected<bool, JSONError> ValueCoding<bool>::decode(const json& v, const JSONDecoder&) {
    if (!v.is_boolean())
        return std::unexpected(JSONError::typeMismatch("Bool", foundTypeName(v)));
    return v.get<bool>();
}

std::expected<double, JSONError> ValueCoding<double>::decode(const json& v, const JSONDecoder&) {
    if (!v.is_number())
        return std::unexpected(JSONError::typeMismatch("Double", foundTypeName(v)));
    double d = v.get<double>();
    if (!std::isfinite(d))
        return std::unexpected(JSONError::dataCorrupted("Parsed JSON number does not fit in Double."));
    return d;
}

std::expected<std::int64_t, JSONError> ValueCoding<std::int64_t>::decode(const json& v, const JSONDecoder&) {
    return decodeInteger<std::int64_t>(v, "Int64");
}

std::expected<std::uint64_t, JSONError> ValueCoding<std::uint64_t>::decode(const json& v,
                                                                           const JSONDecoder&) {
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>();
    if (v.is_number_integer()) // signed, so negative
        return std::unexpected(JSONError::dataCorrupted(
            "Parsed JSON number <" + std::to_string(v.get<std::int64_t>()) + "> does not fit in UInt64."));
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && d >= 0 && d < 18446744073709551616.0)
            return static_cast<std::uint64_t>(d);
        return std::unexpected(
            JSONError::dataCorrupted("Parsed JSON number <" + numberText(d) + "> does not fit in UInt64."));
    }
    return std::unexpected(JSONError::typeMismatch("UInt64", foundTypeName(v)));
}

std::expected<int, JSONError> ValueCoding<int>::decode(const json& v, const JSONDecoder&) {
    // The stored integers are the platform's 64-bit Int; values outside 32 bits do not fit here.
    return decodeInteger<int>(v, "Int");
}

std::expected<std::string, JSONError> ValueCoding<std::string>::decode(const json& v, const JSONDecoder&) {
    if (!v.is_string())
        return std::unexpected(JSONError::typeMismatch("String", foundTypeName(v)));
    return v.get<std::string>();
}

std::expected<QString, JSONError> ValueCoding<QString>::decode(const json& v, const JSONDecoder&) {
    if (!v.is_string())
        return std::unexpected(JSONError::typeMismatch("String", foundTypeName(v)));
    return QString::fromStdString(v.get_ref<const std::string&>());
}

std::expected<QStringList, JSONError> ValueCoding<QStringList>::decode(const json& v, const JSONDecoder&) {
    if (!v.is_array())
        return std::unexpected(JSONError::typeMismatch("Array<String>", foundTypeName(v)));
    QStringList out;
    out.reserve(static_cast<qsizetype>(v.size()));
    std::size_t i = 0;
    for (const auto& e : v) {
        if (!e.is_string())
            return std::unexpected(JSONError::typeMismatch("String", foundTypeName(e)).atIndex(i));
        out.push_back(QString::fromStdString(e.get_ref<const std::string&>()));
        ++i;
    }
    return out;
}

json ValueCoding<QStringList>::encode(const QStringList& list, const JSONEncoder&) {
    json out = json::array();
    for (const auto& s : list)
        out.push_back(s.toStdString());
    return out;
}

std::expected<QUuid, JSONError> ValueCoding<QUuid>::decode(const json& v, const JSONDecoder&) {
    if (!v.is_string())
        return std::unexpected(JSONError::typeMismatch("String", foundTypeName(v)));
    // The nil UUID's text decodes as the nil UUID.
    if (auto id = parseUUID(v.get_ref<const std::string&>()))
        return *id;
    return std::unexpected(JSONError::dataCorrupted("Attempted to decode UUID from invalid UUID string."));
}

namespace {
std::expected<std::pair<double, double>, JSONError> decodePair(const json& v, const JSONDecoder& d,
                                                               std::string_view typeName) {
    if (!v.is_array())
        return std::unexpected(JSONError::typeMismatch(typeName, foundTypeName(v)));
    if (v.size() < 2)
        return std::unexpected(JSONError::valueNotFound("Double").atIndex(v.size()));
    auto a = ValueCoding<double>::decode(v[0], d);
    if (!a)
        return std::unexpected(std::move(a.error().atIndex(0)));
    auto b = ValueCoding<double>::decode(v[1], d);
    if (!b)
        return std::unexpected(std::move(b.error().atIndex(1)));
    return std::pair{*a, *b};
}
} // namespace

std::expected<Point, JSONError> ValueCoding<Point>::decode(const json& v, const JSONDecoder& d) {
    auto p = decodePair(v, d, "CGPoint");
    if (!p)
        return std::unexpected(std::move(p).error());
    return Point{p->first, p->second};
}

std::expected<Size, JSONError> ValueCoding<Size>::decode(const json& v, const JSONDecoder& d) {
    auto p = decodePair(v, d, "CGSize");
    if (!p)
        return std::unexpected(std::move(p).error());
    return Size{p->first, p->second};
}

std::expected<Rect, JSONError> ValueCoding<Rect>::decode(const json& v, const JSONDecoder& d) {
    if (!v.is_array())
        return std::unexpected(JSONError::typeMismatch("CGRect", foundTypeName(v)));
    if (v.size() < 2)
        return std::unexpected(JSONError::valueNotFound("CGPoint").atIndex(v.size()));
    auto origin = ValueCoding<Point>::decode(v[0], d);
    if (!origin)
        return std::unexpected(std::move(origin.error().atIndex(0)));
    auto size = ValueCoding<Size>::decode(v[1], d);
    if (!size)
        return std::unexpected(std::move(size.error().atIndex(1)));
    return Rect(*origin, *size);
}

json ValueCoding<Rect>::encode(const Rect& r, const JSONEncoder&) {
    return json::array({json::array({r.origin.x, r.origin.y}), json::array({r.size.width, r.size.height})});
}

std::expected<std::string_view, JSONError> decodeRawText(const json& v) {
    if (!v.is_string())
        return std::unexpected(JSONError::typeMismatch("String", foundTypeName(v)));
    return std::string_view(v.get_ref<const std::string&>());
}

JSONError unknownRawValue(std::string_view typeName, std::string_view raw) {
    return JSONError::dataCorrupted("Cannot initialize " + std::string(typeName) +
                                    " from invalid String value " + std::string(raw));
}

std::expected<ObjectReader, JSONError> ObjectReader::open(const json& v, const JSONDecoder& d,
                                                          std::string_view typeName) {
    if (!v.is_object())
        return std::unexpected(JSONError::typeMismatch(typeName, foundTypeName(v)));
    return ObjectReader(v, d);
}

const json* ObjectReader::find(std::string_view key) const {
    auto it = object_->find(key);
    if (it == object_->end() || it->is_null())
        return nullptr;
    return &*it;
}

} // namespace vorn::jsoncoding
