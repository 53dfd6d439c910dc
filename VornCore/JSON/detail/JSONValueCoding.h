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
//
// The same body serves a coder's built form (nlohmann::json) and its streamed
// form (JSONNode in, JSONStreamWriter out) when written as a template over the
// value type, as NoteNode.cpp does: ObjectReader::open takes either value, and
// ObjectWriter deduces its output from the constructor's argument. A value
// whose coder has no streamed form is built and written (or converted and
// read) in place, so a streamed coder may hold any coded value.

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
std::string_view foundTypeName(const JSONNode& v);

// The text of a string value.
inline std::string_view textOf(const json& v) {
    return v.get_ref<const std::string&>();
}
inline std::string_view textOf(const JSONNode& v) {
    return v.text();
}

// The value of a key of an object, or nullptr (null values included).
inline const json* findMember(const json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
inline const JSONNode* findMember(const JSONNode& object, std::string_view key) {
    return object.find(key);
}

// A read value as a built one, for coders without a streamed form.
json toJSON(const JSONNode& v);

// Canonical upper-case text of a UUID.
std::string uuidString(const QUuid& id);
// UUIDText::parse of a JSON string: the 8-4-4-4-12 hexadecimal form, either
// case; the nil UUID's text gives the nil UUID.
std::optional<QUuid> parseUUID(std::string_view text);

template <class T>
struct ValueCoding;

// The value types: decode from either form, encode to a built value or write
// to a stream.
#define VORN_VALUE_CODING_DECODE(T)                                                                          \
    static std::expected<T, JSONError> decode(const json& v, const JSONDecoder& d);                          \
    static std::expected<T, JSONError> decode(const JSONNode& v, const JSONDecoder& d)

template <>
struct ValueCoding<bool> {
    VORN_VALUE_CODING_DECODE(bool);
    static json encode(bool b, const JSONEncoder&) { return b; }
    static void write(bool b, const JSONEncoder&, JSONStreamWriter& out) { out.boolean(b); }
};
template <>
struct ValueCoding<double> {
    VORN_VALUE_CODING_DECODE(double);
    static json encode(double d, const JSONEncoder&) { return d; }
    static void write(double d, const JSONEncoder&, JSONStreamWriter& out) { out.number(d); }
};
template <>
struct ValueCoding<std::int64_t> {
    VORN_VALUE_CODING_DECODE(std::int64_t);
    static json encode(std::int64_t i, const JSONEncoder&) { return i; }
    static void write(std::int64_t i, const JSONEncoder&, JSONStreamWriter& out) { out.integer(i); }
};
// Unsigned 64-bit counters (sequence numbers, revisions): the whole range,
// a negative number fails.
template <>
struct ValueCoding<std::uint64_t> {
    VORN_VALUE_CODING_DECODE(std::uint64_t);
    static json encode(std::uint64_t u, const JSONEncoder&) { return u; }
    static void write(std::uint64_t u, const JSONEncoder&, JSONStreamWriter& out) { out.unsignedInteger(u); }
};
template <>
struct ValueCoding<int> {
    VORN_VALUE_CODING_DECODE(int);
    static json encode(int i, const JSONEncoder&) { return i; }
    static void write(int i, const JSONEncoder&, JSONStreamWriter& out) { out.integer(i); }
};
template <>
struct ValueCoding<std::string> {
    VORN_VALUE_CODING_DECODE(std::string);
    static json encode(const std::string& s, const JSONEncoder&) { return s; }
    static void write(const std::string& s, const JSONEncoder&, JSONStreamWriter& out) { out.string(s); }
};
template <>
struct ValueCoding<QString> {
    VORN_VALUE_CODING_DECODE(QString);
    static json encode(const QString& s, const JSONEncoder&) { return s.toStdString(); }
    static void write(const QString& s, const JSONEncoder&, JSONStreamWriter& out);
};
template <>
struct ValueCoding<QStringList> {
    VORN_VALUE_CODING_DECODE(QStringList);
    static json encode(const QStringList& list, const JSONEncoder&);
    static void write(const QStringList& list, const JSONEncoder&, JSONStreamWriter& out);
};
template <>
struct ValueCoding<QUuid> {
    VORN_VALUE_CODING_DECODE(QUuid);
    static json encode(const QUuid& id, const JSONEncoder&) { return uuidString(id); }
    static void write(const QUuid& id, const JSONEncoder&, JSONStreamWriter& out);
};
template <>
struct ValueCoding<Point> {
    VORN_VALUE_CODING_DECODE(Point);
    static json encode(Point p, const JSONEncoder&) { return json::array({p.x, p.y}); }
    static void write(Point p, const JSONEncoder&, JSONStreamWriter& out) {
        out.beginArray();
        out.number(p.x);
        out.number(p.y);
        out.endArray();
    }
};
template <>
struct ValueCoding<Size> {
    VORN_VALUE_CODING_DECODE(Size);
    static json encode(Size s, const JSONEncoder&) { return json::array({s.width, s.height}); }
    static void write(Size s, const JSONEncoder&, JSONStreamWriter& out) {
        out.beginArray();
        out.number(s.width);
        out.number(s.height);
        out.endArray();
    }
};
template <>
struct ValueCoding<Rect> {
    VORN_VALUE_CODING_DECODE(Rect);
    static json encode(const Rect& r, const JSONEncoder&);
    static void write(const Rect& r, const JSONEncoder& e, JSONStreamWriter& out) {
        out.beginArray();
        ValueCoding<Point>::write(r.origin, e, out);
        ValueCoding<Size>::write(r.size, e, out);
        out.endArray();
    }
};
template <>
struct ValueCoding<Date> {
    template <class Json>
    static std::expected<Date, JSONError> decode(const Json& v, const JSONDecoder& d) {
        return d.decodeDate(v);
    }
    static json encode(Date date, const JSONEncoder& e) {
        json out;
        e.encodeDate(date, out);
        return out;
    }
    static void write(Date date, const JSONEncoder& e, JSONStreamWriter& out) { e.encodeDate(date, out); }
};

#undef VORN_VALUE_CODING_DECODE

[[nodiscard]] std::expected<std::string_view, JSONError> decodeRawText(const json& v);
[[nodiscard]] std::expected<std::string_view, JSONError> decodeRawText(const JSONNode& v);
JSONError unknownRawValue(std::string_view typeName, std::string_view raw);

template <RawRepresentable E>
struct ValueCoding<E> {
    template <class Json>
    static std::expected<E, JSONError> decode(const Json& v, const JSONDecoder&) {
        auto text = decodeRawText(v);
        if (!text)
            return std::unexpected(std::move(text).error());
        if (auto e = fromRawValue<E>(*text))
            return *e;
        return std::unexpected(unknownRawValue(RawEnum<E>::typeName, *text));
    }
    static json encode(E e, const JSONEncoder&) { return std::string(rawValue(e)); }
    static void write(E e, const JSONEncoder&, JSONStreamWriter& out) { out.string(rawValue(e)); }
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
    static std::expected<T, JSONError> decode(const JSONNode& v, const JSONDecoder& d) {
        if constexpr (detail::StreamsJSON<T>)
            return JSONCoder<T>::decode(v, d);
        else
            return JSONCoder<T>::decode(toJSON(v), d);
    }
    static json encode(const T& t, const JSONEncoder& e) {
        json out;
        JSONCoder<T>::encode(t, e, out);
        return out;
    }
    static void write(const T& t, const JSONEncoder& e, JSONStreamWriter& out) {
        if constexpr (detail::StreamsJSON<T>) {
            JSONCoder<T>::encode(t, e, out);
        } else {
            json built;
            JSONCoder<T>::encode(t, e, built);
            out.value(built);
        }
    }
};

// Reads the keys of one JSON object: a nlohmann::json (ObjectReader) or a JSONNode.
template <class Json>
class BasicObjectReader {
public:
    // Fails with a type mismatch unless the value is an object.
    template <class V>
    [[nodiscard]] static std::expected<BasicObjectReader<V>, JSONError>
    open(const V& v, const JSONDecoder& d, std::string_view typeName = "Dictionary") {
        if (!v.is_object())
            return std::unexpected(JSONError::typeMismatch(typeName, foundTypeName(v)));
        return BasicObjectReader<V>(v, d);
    }

    // The value of a key that is present and not null.
    const Json* find(std::string_view key) const {
        const Json* v = findMember(*object_, key);
        return v && !v->is_null() ? v : nullptr;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    const JSONDecoder& decoder() const { return *decoder_; }
    const Json& object() const { return *object_; }

    template <class T>
    [[nodiscard]] std::expected<T, JSONError> required(std::string_view key) const {
        const Json* v = findMember(*object_, key);
        if (!v)
            return std::unexpected(JSONError::keyNotFound(key));
        if (v->is_null())
            return std::unexpected(JSONError::valueNotFound(expectedName<T>()).atKey(key));
        return at<T>(key, *v);
    }

    // Missing or null: absent.
    template <class T>
    [[nodiscard]] std::expected<std::optional<T>, JSONError> optional(std::string_view key) const {
        const Json* v = find(key);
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
        const Json* v = find(key);
        if (!v)
            return fallback;
        return at<T>(key, *v);
    }

private:
    template <class>
    friend class BasicObjectReader;

    BasicObjectReader(const Json& o, const JSONDecoder& d) : object_(&o), decoder_(&d) {}

    template <class T>
    std::expected<T, JSONError> at(std::string_view key, const Json& v) const {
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

    const Json* object_;
    const JSONDecoder* decoder_;
};

using ObjectReader = BasicObjectReader<json>;

// Builds one JSON object into a nlohmann::json, or writes it to a
// JSONStreamWriter (the object is closed when the writer goes away).
template <class Out = json>
class ObjectWriter {
public:
    ObjectWriter(Out& out, const JSONEncoder& e) : out_(&out), encoder_(&e) {
        if constexpr (std::same_as<Out, json>) {
            if (!out.is_object())
                out = json::object();
        } else {
            out.beginObject();
        }
    }
    ~ObjectWriter() {
        if constexpr (!std::same_as<Out, json>)
            out_->endObject();
    }
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    template <class T>
    void set(std::string_view key, const T& value) {
        if constexpr (std::same_as<Out, json>) {
            (*out_)[std::string(key)] = ValueCoding<T>::encode(value, *encoder_);
        } else {
            out_->key(key);
            ValueCoding<T>::write(value, *encoder_, *out_);
        }
    }
    template <class T>
    void setIfPresent(std::string_view key, const std::optional<T>& value) {
        if (value)
            set(key, *value);
    }
    // An array of values coded as fields are (enumerations as their raw text, ...).
    template <class T>
    void setList(std::string_view key, const std::vector<T>& values) {
        if constexpr (std::same_as<Out, json>) {
            json& list = (*out_)[std::string(key)];
            detail::encodeArray(values, list, [&](const T& v, json& element) {
                element = ValueCoding<T>::encode(v, *encoder_);
            });
        } else {
            out_->key(key);
            out_->beginArray();
            for (const T& v : values)
                ValueCoding<T>::write(v, *encoder_, *out_);
            out_->endArray();
        }
    }
    const JSONEncoder& encoder() const { return *encoder_; }

private:
    Out* out_;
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

// The four members declared by VORN_STREAMED_JSON_CODER(T), from the
// templates `encodeBody(value, encoder, out)` and `decodeBody(value, decoder)`.
#define VORN_DEFINE_STREAMED_JSON_CODER(T, encodeBody, decodeBody)                                           \
    void JSONCoder<T>::encode(const T& value, const JSONEncoder& encoder, nlohmann::json& out) {             \
        encodeBody(value, encoder, out);                                                                     \
    }                                                                                                        \
    void JSONCoder<T>::encode(const T& value, const JSONEncoder& encoder, JSONStreamWriter& out) {           \
        encodeBody(value, encoder, out);                                                                     \
    }                                                                                                        \
    std::expected<T, JSONError> JSONCoder<T>::decode(const nlohmann::json& value,                            \
                                                     const JSONDecoder& decoder) {                           \
        return decodeBody(value, decoder);                                                                   \
    }                                                                                                        \
    std::expected<T, JSONError> JSONCoder<T>::decode(const JSONNode& value, const JSONDecoder& decoder) {    \
        return decodeBody(value, decoder);                                                                   \
    }
