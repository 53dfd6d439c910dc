#pragma once

// JSON arrays of coded values, and JSON objects of coded values keyed by
// text, for the .cpp files of writing records and synced payloads (brings in
// nlohmann/json.hpp). An element that fails fails the whole, with its index
// or key in the coding path.

#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <QList>
#include <QString>
#include <map>
#include <vector>

namespace vorn::jsoncoding {

// The array loop and its errors are the shared array coding's; the elements
// go through ValueCoding, so enumerations and UUIDs code as they do in fields.
template <class T, class Json>
[[nodiscard]] std::expected<std::vector<T>, JSONError> decodeList(const Json& v, const JSONDecoder& d) {
    return detail::decodeArray<T>(v, [&](const Json& e) { return ValueCoding<T>::decode(e, d); });
}

template <class T>
json encodeList(const std::vector<T>& values, const JSONEncoder& e) {
    json out;
    detail::encodeArray(values, out,
                        [&](const T& v, json& element) { element = ValueCoding<T>::encode(v, e); });
    return out;
}

// The same for an implicitly shared list (stroke points).
template <class T>
json encodeList(const QList<T>& values, const JSONEncoder& e) {
    json out = json::array();
    auto& array = out.get_ref<json::array_t&>();
    array.reserve(static_cast<std::size_t>(values.size()));
    for (const T& v : values)
        array.push_back(ValueCoding<T>::encode(v, e));
    return out;
}

// Missing: keyNotFound; null: valueNotFound.
template <class T, class Json>
[[nodiscard]] std::expected<std::vector<T>, JSONError> requiredList(const Json& object, std::string_view key,
                                                                    const JSONDecoder& d) {
    const Json* it = findMember(object, key);
    if (!it)
        return std::unexpected(JSONError::keyNotFound(key));
    if (it->is_null())
        return std::unexpected(JSONError::valueNotFound("Array").atKey(key));
    auto list = decodeList<T>(*it, d);
    if (!list)
        return std::unexpected(std::move(list.error().atKey(key)));
    return list;
}

// Missing or null: absent.
template <class T, class Json>
[[nodiscard]] std::expected<std::optional<std::vector<T>>, JSONError>
optionalList(const Json& object, std::string_view key, const JSONDecoder& d) {
    const Json* it = findMember(object, key);
    if (!it || it->is_null())
        return std::optional<std::vector<T>>();
    auto list = decodeList<T>(*it, d);
    if (!list)
        return std::unexpected(std::move(list.error().atKey(key)));
    return std::optional<std::vector<T>>(std::move(*list));
}

template <class T>
json encodeMap(const std::map<QString, T>& map, const JSONEncoder& e) {
    json out = json::object();
    for (const auto& [key, value] : map)
        out[key.toStdString()] = ValueCoding<T>::encode(value, e);
    return out;
}

template <class T>
[[nodiscard]] std::expected<std::map<QString, T>, JSONError> decodeMap(const json& v, const JSONDecoder& d) {
    if (!v.is_object())
        return std::unexpected(JSONError::typeMismatch("Dictionary", foundTypeName(v)));
    std::map<QString, T> out;
    for (const auto& [key, element] : v.items()) {
        auto decoded = ValueCoding<T>::decode(element, d);
        if (!decoded)
            return std::unexpected(std::move(decoded.error().atKey(key)));
        out.emplace(QString::fromStdString(key), std::move(*decoded));
    }
    return out;
}

// Missing: keyNotFound; null: valueNotFound.
template <class T>
[[nodiscard]] std::expected<std::map<QString, T>, JSONError>
requiredMap(const json& object, std::string_view key, const JSONDecoder& d) {
    const auto it = object.find(key);
    if (it == object.end())
        return std::unexpected(JSONError::keyNotFound(key));
    if (it->is_null())
        return std::unexpected(JSONError::valueNotFound("Dictionary").atKey(key));
    auto map = decodeMap<T>(*it, d);
    if (!map)
        map.error().atKey(key);
    return map;
}

// Missing or null: the empty map.
template <class T>
[[nodiscard]] std::expected<std::map<QString, T>, JSONError>
defaultedMap(const json& object, std::string_view key, const JSONDecoder& d) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::map<QString, T>();
    auto map = decodeMap<T>(*it, d);
    if (!map)
        map.error().atKey(key);
    return map;
}

} // namespace vorn::jsoncoding
