#pragma once

// Helpers for the .cpp files that implement JSONCoder specialisations. Not for
// public headers: it brings in nlohmann/json.hpp.
//
// The standard value forms shared by every element of a canvas document:
//  - a UUID is its canonical 36-character text, written upper-case, read in either case;
//  - a point is [x, y], a size [width, height], a rectangle [[x, y], [width, height]];
//  - a date is whatever the coder in use makes of it (JSONDecoder::decodeDate);
//  - an enumeration is its raw text (RawEnum);
//  - numbers must be finite.
// In objects a missing key and a null value are alike for optional fields;
// for required fields they are keyNotFound and valueNotFound.
//
// A coder pair in a .cpp file, for a record declared with a JSONCoder
// specialisation in its header:
//
//   using namespace vorn::jsoncoding;
//   void JSONCoder<Pin>::encode(const Pin& p, const JSONEncoder& e, nlohmann::json& out) {
//       ObjectWriter w(out, e);
//       w.set("id", p.id);                 // QUuid -> upper-case text
//       w.set("at", p.at);                 // Point -> [x, y]
//       w.setIfPresent("label", p.label);  // left out when absent
//   }
//   std::expected<Pin, JSONError> JSONCoder<Pin>::decode(const nlohmann::json& v, const JSONDecoder& d) {
//       VORN_TRY(auto r, ObjectReader::open(v, d, "Pin"));
//       Pin p;
//       VORN_TRY(p.id, r.required<QUuid>("id"));
//       VORN_TRY(p.at, r.optional<Point>("at", Point{}));  // missing or null: the default
//       VORN_TRY(p.label, r.optional<QString>("label"));   // missing or null: absent
//       return p;
//   }
//
// Errors carry the coding path: a nested value's error is prefixed with the
// key or index it was read from.

#include "VornCore/Base/Geometry.h"
#include "VornCore/JSON/JSONCoder.h"
#include "VornCore/JSON/RawEnum.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <concepts>
#include <nlohmann/json.hpp>

namespace vorn::jsoncoding {

using json = nlohmann::json;

// "a string", "a number", "null", ... for error texts.
std::string_view foundTypeName(const json& v);

// Canonical upper-case text of a UUID.
std::string uuidString(const QUuid& id);
// UUIDText::parse of a JSON string: the 8-4-4-4-12 hexadecimal form, either
// case; the nil UUID's text gives the nil UUID.
std::optional<QUuid> parseUUID(std::string_view text);

template <class T>
struct ValueCoding;

template <>
struct ValueCoding<bool> {
    static std::expected<bool, JSONError> decode(const json& v, const JSONDecoder&);
    static json encode(bool b, const JSONEncoder&) { return b; }
};
template <>
struct ValueCoding<double> {
    static std::expected<double, JSONError> decode(const json& v, const JSONDecoder&);
    static json encode(double d, const JSONEncoder&) { return d; }
};
template <>
struct ValueCoding<std::int64_t> {
    static std::expected<std::int64_t, JSONError> decode(const json& v, const JSONDecoder&);
    static json encode(std::int64_t i, const JSONEncoder&) { return i; }
};
// Unsigned 64-bit counters (sequence numbers, revisions): the whole range,
// a negative number fails.
template <>
struct ValueCoding<std::uint64_t> {
    static std::expected<std::uint64_t, JSONError> decode(const json& v, const JSONDecoder&);
    static json encode(std::uint64_t u, const JSONEncoder&) { return u; }
};
template <>
struct ValueCoding<int> {
    static std::expected<int, JSONError> decode(const json& v, const JSONDecoder&);
    static json encode(int i, const JSONEncoder&) { return i; }
};
template <>
struct ValueCoding<std::string> {
    static std::expected<std::string, JSONError> decode(const json& v, const JSONDecoder&);
    static json encode(const std::string& s, const JSONEncoder&) { return s; }
};
template <>
struct ValueCoding<QString> {
    static std::expected<QString, JSONError> decode(const json& v, const JSONDecoder&);
    static json encode(const QString& s, const JSONEncoder&) { return s.toStdString(); }
};
template <>
struct ValueCoding<QStringList> {
    static std::expected<QStringList, JSONError> decode(const json& v, const JSONDecoder&);
    static json encode(const QStringList& list, const JSONEncoder&);
};
template <>
struct ValueCoding<QUuid> {
    static std::expected<QUuid, JSONError> decode(const json& v, const JSONDecoder&);
    static json encode(const QUuid& id, const JSONEncoder&) { return uuidString(id); }
};
template <>
struct ValueCoding<Point> {
    static std::expected<Point, JSONError> decode(const json& v, const JSONDecoder&);
    static json encode(Point p, const JSONEncoder&) { return json::array({p.x, p.y}); }
};
template <>
struct ValueCoding<Size> {
    static std::expected<Size, JSONError> decode(const json& v, const JSONDecoder&);
    static json encode(Size s, const JSONEncoder&) { return json::array({s.width, s.height}); }
};
template <>
struct ValueCoding<Rect> {
    static std::expected<Rect, JSONError> decode(const json& v, const JSONDecoder&);
    static json encode(const Rect& r, const JSONEncoder&);
};
template <>
struct ValueCoding<Date> {
    static std::expected<Date, JSONError> decode(const json& v, const JSONDecoder& d) {
        return d.decodeDate(v);
    }
    static json encode(Date date, const JSONEncoder& e) {
        json out;
        e.encodeDate(date, out);
        return out;
    }
};

[[nodiscard]] std::expected<std::string_view, JSONError> decodeRawText(const json& v);
JSONError unknownRawValue(std::string_view typeName, std::string_view raw);

template <RawRepresentable E>
struct ValueCoding<E> {
    static std::expected<E, JSONError> decode(const json& v, const JSONDecoder&) {
        auto text = decodeRawText(v);
        if (!text)
            return std::unexpected(std::move(text).error());
        if (auto e = fromRawValue<E>(*text))
            return *e;
        return std::unexpected(unknownRawValue(RawEnum<E>::typeName, *text));
    }
    static json encode(E e, const JSONEncoder&) { return std::string(rawValue(e)); }
};

// Any type with a JSONCoder (records, arrays of records).
template <class T>
requires requires(const T& t, const JSONEncoder& e, json& out) {
    JSONCoder<T>::encode(t, e, out);
}
struct ValueCoding<T> {
    static std::expected<T, JSONError> decode(const json& v, const JSONDecoder& d) {
        return JSONCoder<T>::decode(v, d);
    }
    static json encode(const T& t, const JSONEncoder& e) {
        json out;
        JSONCoder<T>::encode(t, e, out);
        return out;
    }
};

// Reads the keys of one JSON object.
class ObjectReader {
public:
    // Fails with a type mismatch unless the value is an object.
    [[nodiscard]] static std::expected<ObjectReader, JSONError>
    open(const json& v, const JSONDecoder& d, std::string_view typeName = "Dictionary");

    // The value of a key that is present and not null.
    const json* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    const JSONDecoder& decoder() const { return *decoder_; }

    template <class T>
    [[nodiscard]] std::expected<T, JSONError> required(std::string_view key) const {
        auto it = object_->find(key);
        if (it == object_->end())
            return std::unexpected(JSONError::keyNotFound(key));
        if (it->is_null())
            return std::unexpected(JSONError::valueNotFound(expectedName<T>()).atKey(key));
        return at<T>(key, *it);
    }

    // Missing or null: absent.
    template <class T>
    [[nodiscard]] std::expected<std::optional<T>, JSONError> optional(std::string_view key) const {
        const json* v = find(key);
        if (!v)
            return std::optional<T>();
        auto r = at<T>(key, *v);
        if (!r)
            return std::unexpected(std::move(r).error());
        return std::optional<T>(std::move(*r));
    }

    // Missing or null: the fallback.
    template <class T>
    [[nodiscard]] std::expected<T, JSONError> optional(std::string_view key, T fallback) const {
        const json* v = find(key);
        if (!v)
            return fallback;
        return at<T>(key, *v);
    }

private:
    ObjectReader(const json& o, const JSONDecoder& d) : object_(&o), decoder_(&d) {}

    template <class T>
    std::expected<T, JSONError> at(std::string_view key, const json& v) const {
        auto r = ValueCoding<T>::decode(v, *decoder_);
        if (!r)
            r.error().atKey(key);
        return r;
    }

    template <class T>
    static std::string_view expectedName() {
        if constexpr (std::same_as<T, bool>)
            return "Bool";
        else if constexpr (std::same_as<T, double>)
            return "Double";
        else if constexpr (std::same_as<T, int> || std::same_as<T, std::int64_t>)
            return "Int";
        else if constexpr (std::same_as<T, std::uint64_t>)
            return "UInt64";
        else if constexpr (std::same_as<T, QString> || std::same_as<T, std::string>)
            return "String";
        else if constexpr (std::same_as<T, QUuid>)
            return "UUID";
        else if constexpr (std::same_as<T, Date>)
            return "Date";
        else if constexpr (RawRepresentable<T>)
            return RawEnum<T>::typeName;
        else
            return "value";
    }

    const json* object_;
    const JSONDecoder* decoder_;
};

// Builds one JSON object.
class ObjectWriter {
public:
    ObjectWriter(json& out, const JSONEncoder& e) : out_(&out), encoder_(&e) {
        if (!out.is_object())
            out = json::object();
    }

    template <class T>
    void set(std::string_view key, const T& value) {
        (*out_)[std::string(key)] = ValueCoding<T>::encode(value, *encoder_);
    }
    template <class T>
    void setIfPresent(std::string_view key, const std::optional<T>& value) {
        if (value)
            set(key, *value);
    }
    const JSONEncoder& encoder() const { return *encoder_; }

private:
    json* out_;
    const JSONEncoder* encoder_;
};

} // namespace vorn::jsoncoding

// Early return of the error of an std::expected: VORN_TRY(lhs, expression);
#define VORN_JSON_CONCAT_(a, b) a##b
#define VORN_JSON_CONCAT(a, b) VORN_JSON_CONCAT_(a, b)
#define VORN_TRY_IMPL(tmp, lhs, ...)                                                                         \
    auto tmp = (__VA_ARGS__);                                                                                \
    if (!tmp)                                                                                                \
        return std::unexpected(std::move(tmp).error());                                                      \
    lhs = std::move(*tmp)
#define VORN_TRY(lhs, ...) VORN_TRY_IMPL(VORN_JSON_CONCAT(vornTry_, __LINE__), lhs, __VA_ARGS__)
