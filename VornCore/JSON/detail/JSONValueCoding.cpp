#include "VornCore/JSON/detail/JSONValueCoding.h"

#include "VornCore/Base/UUIDText.h"

#include <cmath>
#include <limits>

namespace vorn::jsoncoding {

namespace {

// The bodies below are templates over the value form (json or JSONNode), so
// that both forms give the same values and the same errors.

std::string numberText(double d) {
    json j = d;
    return j.dump();
}

template <class T, class Json>
std::expected<T, JSONError> decodeInteger(const Json& v, std::string_view typeName) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        auto i = v.template get<std::int64_t>();
        if (i >= std::numeric_limits<T>::min() && i <= std::numeric_limits<T>::max())
            return static_cast<T>(i);
        return std::unexpected(JSONError::dataCorrupted("Parsed JSON number <" + std::to_string(i) +
                                                        "> does not fit in " + std::string(typeName) + "."));
    }
    if (v.is_number_unsigned()) {
        auto u = v.template get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return static_cast<T>(u);
        return std::unexpected(JSONError::dataCorrupted("Parsed JSON number <" + std::to_string(u) +
                                                        "> does not fit in " + std::string(typeName) + "."));
    }
    if (v.is_number_float()) {
        double d = v.template get<double>();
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

template <class Json>
std::expected<bool, JSONError> decodeBoolValue(const Json& v) {
    if (!v.is_boolean())
        return std::unexpected(JSONError::typeMismatch("Bool", foundTypeName(v)));
    return v.template get<bool>();
}

template <class Json>
std::expected<double, JSONError> decodeDoubleValue(const Json& v) {
    if (!v.is_number())
        return std::unexpected(JSONError::typeMismatch("Double", foundTypeName(v)));
    double d = v.template get<double>();
    if (!std::isfinite(d))
        return std::unexpected(JSONError::dataCorrupted("Parsed JSON number does not fit in Double."));
    return d;
}

template <class Json>
std::expected<std::uint64_t, JSONError> decodeUInt64Value(const Json& v) {
    if (v.is_number_unsigned())
        return v.template get<std::uint64_t>();
    if (v.is_number_integer()) // signed, so negative
        return std::unexpected(JSONError::dataCorrupted("Parsed JSON number <" +
                                                        std::to_string(v.template get<std::int64_t>()) +
                                                        "> does not fit in UInt64."));
    if (v.is_number_float()) {
        double d = v.template get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && d >= 0 && d < 18446744073709551616.0)
            return static_cast<std::uint64_t>(d);
        return std::unexpected(
            JSONError::dataCorrupted("Parsed JSON number <" + numberText(d) + "> does not fit in UInt64."));
    }
    return std::unexpected(JSONError::typeMismatch("UInt64", foundTypeName(v)));
}

template <class Json>
std::expected<std::string_view, JSONError> decodeTextValue(const Json& v) {
    if (!v.is_string())
        return std::unexpected(JSONError::typeMismatch("String", foundTypeName(v)));
    return textOf(v);
}

QString qStringFromUTF8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <class Json>
std::expected<QStringList, JSONError> decodeStringListValue(const Json& v) {
    if (!v.is_array())
        return std::unexpected(JSONError::typeMismatch("Array<String>", foundTypeName(v)));
    QStringList out;
    out.reserve(static_cast<qsizetype>(v.size()));
    std::size_t i = 0;
    for (const auto& e : v) {
        if (!e.is_string())
            return std::unexpected(JSONError::typeMismatch("String", foundTypeName(e)).atIndex(i));
        out.push_back(qStringFromUTF8(textOf(e)));
        ++i;
    }
    return out;
}

template <class Json>
std::expected<QUuid, JSONError> decodeUUIDValue(const Json& v) {
    if (!v.is_string())
        return std::unexpected(JSONError::typeMismatch("String", foundTypeName(v)));
    // The nil UUID's text decodes as the nil UUID.
    if (auto id = parseUUID(textOf(v)))
        return *id;
    return std::unexpected(JSONError::dataCorrupted("Attempted to decode UUID from invalid UUID string."));
}

template <class Json>
std::expected<std::pair<double, double>, JSONError> decodePair(const Json& v, std::string_view typeName) {
    if (!v.is_array())
        return std::unexpected(JSONError::typeMismatch(typeName, foundTypeName(v)));
    if (v.size() < 2)
        return std::unexpected(JSONError::valueNotFound("Double").atIndex(v.size()));
    auto a = decodeDoubleValue(v[0]);
    if (!a)
        return std::unexpected(std::move(a.error().atIndex(0)));
    auto b = decodeDoubleValue(v[1]);
    if (!b)
        return std::unexpected(std::move(b.error().atIndex(1)));
    return std::pair{*a, *b};
}

template <class Json>
std::expected<Rect, JSONError> decodeRectValue(const Json& v) {
    if (!v.is_array())
        return std::unexpected(JSONError::typeMismatch("CGRect", foundTypeName(v)));
    if (v.size() < 2)
        return std::unexpected(JSONError::valueNotFound("CGPoint").atIndex(v.size()));
    auto origin = decodePair(v[0], "CGPoint");
    if (!origin)
        return std::unexpected(std::move(origin.error().atIndex(0)));
    auto size = decodePair(v[1], "CGSize");
    if (!size)
        return std::unexpected(std::move(size.error().atIndex(1)));
    return Rect(Point{origin->first, origin->second}, Size{size->first, size->second});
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

std::string_view foundTypeName(const JSONNode& v) {
    switch (v.kind()) {
    case JSONNode::Kind::null:
        return "null";
    case JSONNode::Kind::boolean:
        return "a boolean";
    case JSONNode::Kind::integer:
    case JSONNode::Kind::unsignedInteger:
    case JSONNode::Kind::floating:
        return "a number";
    case JSONNode::Kind::string:
        return "a string";
    case JSONNode::Kind::array:
        return "an array";
    case JSONNode::Kind::object:
        return "a dictionary";
    }
    return "an unsupported value";
}

json toJSON(const JSONNode& v) {
    switch (v.kind()) {
    case JSONNode::Kind::null:
        return nullptr;
    case JSONNode::Kind::boolean:
        return v.boolean();
    case JSONNode::Kind::integer:
        return v.integer();
    case JSONNode::Kind::unsignedInteger:
        return v.unsignedInteger();
    case JSONNode::Kind::floating:
        return v.floating();
    case JSONNode::Kind::string:
        return std::string(v.text());
    case JSONNode::Kind::array: {
        json out = json::array();
        auto& array = out.get_ref<json::array_t&>();
        array.reserve(v.size());
        for (const JSONNode& e : v)
            array.push_back(toJSON(e));
        return out;
    }
    case JSONNode::Kind::object: {
        json out = json::object();
        auto& object = out.get_ref<json::object_t&>();
        // The members come sorted, so each insertion goes at the end.
        for (const JSONNode::Member* m = v.membersBegin(); m != v.membersEnd(); ++m)
            object.emplace_hint(object.end(), std::string(m->key), toJSON(*m->value));
        return out;
    }
    }
    return nullptr;
}

std::string uuidString(const QUuid& id) {
    std::string text(36, '-');
    UUIDText::writeUpperCase(id, text.data());
    return text;
}

std::optional<QUuid> parseUUID(std::string_view text) {
    return UUIDText::parse(QUtf8StringView(text.data(), static_cast<qsizetype>(text.size())));
}

#define VORN_VALUE_CODING_DEFINE(T, body)                                                                    \
    std::expected<T, JSONError> ValueCoding<T>::decode(const json& v, const JSONDecoder&) {                  \
        return body(v);                                                                                      \
    }                                                                                                        \
    std::expected<T, JSONError> ValueCoding<T>::decode(const JSONNode& v, const JSONDecoder&) {              \
        return body(v);                                                                                      \
    }

VORN_VALUE_CODING_DEFINE(bool, decodeBoolValue)
VORN_VALUE_CODING_DEFINE(double, decodeDoubleValue)
VORN_VALUE_CODING_DEFINE(std::uint64_t, decodeUInt64Value)
VORN_VALUE_CODING_DEFINE(QStringList, decodeStringListValue)
VORN_VALUE_CODING_DEFINE(QUuid, decodeUUIDValue)
VORN_VALUE_CODING_DEFINE(Rect, decodeRectValue)

#undef VORN_VALUE_CODING_DEFINE

std::expected<std::int64_t, JSONError> ValueCoding<std::int64_t>::decode(const json& v, const JSONDecoder&) {
    return decodeInteger<std::int64_t>(v, "Int64");
}
std::expected<std::int64_t, JSONError> ValueCoding<std::int64_t>::decode(const JSONNode& v,
                                                                         const JSONDecoder&) {
    return decodeInteger<std::int64_t>(v, "Int64");
}

// The stored integers are the platform's 64-bit Int; values outside 32 bits do not fit here.
std::expected<int, JSONError> ValueCoding<int>::decode(const json& v, const JSONDecoder&) {
    return decodeInteger<int>(v, "Int");
}
std::expected<int, JSONError> ValueCoding<int>::decode(const JSONNode& v, const JSONDecoder&) {
    return decodeInteger<int>(v, "Int");
}

std::expected<std::string, JSONError> ValueCoding<std::string>::decode(const json& v, const JSONDecoder&) {
    auto text = decodeTextValue(v);
    if (!text)
        return std::unexpected(std::move(text).error());
    return std::string(*text);
}
std::expected<std::string, JSONError> ValueCoding<std::string>::decode(const JSONNode& v,
                                                                       const JSONDecoder&) {
    auto text = decodeTextValue(v);
    if (!text)
        return std::unexpected(std::move(text).error());
    return std::string(*text);
}

std::expected<QString, JSONError> ValueCoding<QString>::decode(const json& v, const JSONDecoder&) {
    auto text = decodeTextValue(v);
    if (!text)
        return std::unexpected(std::move(text).error());
    return qStringFromUTF8(*text);
}
std::expected<QString, JSONError> ValueCoding<QString>::decode(const JSONNode& v, const JSONDecoder&) {
    auto text = decodeTextValue(v);
    if (!text)
        return std::unexpected(std::move(text).error());
    return qStringFromUTF8(*text);
}

void ValueCoding<QString>::write(const QString& s, const JSONEncoder&, JSONStreamWriter& out) {
    // Short ASCII text (most titles, tags and names) is its own UTF-8.
    char ascii[128];
    if (s.size() <= qsizetype{sizeof ascii}) {
        const QChar* units = s.constData();
        bool isASCII = true;
        for (qsizetype i = 0; i < s.size() && isASCII; ++i) {
            isASCII = units[i].unicode() < 0x80;
            ascii[i] = static_cast<char>(units[i].unicode());
        }
        if (isASCII) {
            out.string(std::string_view(ascii, static_cast<std::size_t>(s.size())));
            return;
        }
    }
    const QByteArray utf8 = s.toUtf8();
    out.string(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

json ValueCoding<QStringList>::encode(const QStringList& list, const JSONEncoder&) {
    json out = json::array();
    for (const auto& s : list)
        out.push_back(s.toStdString());
    return out;
}

void ValueCoding<QStringList>::write(const QStringList& list, const JSONEncoder& e, JSONStreamWriter& out) {
    out.beginArray();
    for (const auto& s : list)
        ValueCoding<QString>::write(s, e, out);
    out.endArray();
}

void ValueCoding<QUuid>::write(const QUuid& id, const JSONEncoder&, JSONStreamWriter& out) {
    char text[36];
    UUIDText::writeUpperCase(id, text);
    out.string(std::string_view(text, sizeof text));
}

std::expected<Point, JSONError> ValueCoding<Point>::decode(const json& v, const JSONDecoder&) {
    auto p = decodePair(v, "CGPoint");
    if (!p)
        return std::unexpected(std::move(p).error());
    return Point{p->first, p->second};
}
std::expected<Point, JSONError> ValueCoding<Point>::decode(const JSONNode& v, const JSONDecoder&) {
    auto p = decodePair(v, "CGPoint");
    if (!p)
        return std::unexpected(std::move(p).error());
    return Point{p->first, p->second};
}

std::expected<Size, JSONError> ValueCoding<Size>::decode(const json& v, const JSONDecoder&) {
    auto p = decodePair(v, "CGSize");
    if (!p)
        return std::unexpected(std::move(p).error());
    return Size{p->first, p->second};
}
std::expected<Size, JSONError> ValueCoding<Size>::decode(const JSONNode& v, const JSONDecoder&) {
    auto p = decodePair(v, "CGSize");
    if (!p)
        return std::unexpected(std::move(p).error());
    return Size{p->first, p->second};
}

json ValueCoding<Rect>::encode(const Rect& r, const JSONEncoder&) {
    return json::array({json::array({r.origin.x, r.origin.y}), json::array({r.size.width, r.size.height})});
}

std::expected<std::string_view, JSONError> decodeRawText(const json& v) {
    return decodeTextValue(v);
}
std::expected<std::string_view, JSONError> decodeRawText(const JSONNode& v) {
    return decodeTextValue(v);
}

JSONError unknownRawValue(std::string_view typeName, std::string_view raw) {
    return JSONError::dataCorrupted("Cannot initialize " + std::string(typeName) +
                                    " from invalid String value " + std::string(raw));
}

} // namespace vorn::jsoncoding
