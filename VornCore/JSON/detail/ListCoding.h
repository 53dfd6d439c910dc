#pragma once

// JSON arrays of coded values for the .cpp files of writing records and
// synced payloads (brings in nlohmann/json.hpp). An element that fails fails
// the list, with its index in the coding path.

#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <vector>

namespace vorn::jsoncoding {

// The array loop and its errors are the shared array coding's; the elements
// go through ValueCoding, so enumerations and UUIDs code as they do in fields.
template <class T>
[[nodiscard]] std::expected<std::vector<T>, JSONError> decodeList(const json& v, const JSONDecoder& d) {
    return detail::decodeArray<T>(v, [&](const json& e) { return ValueCoding<T>::decode(e, d); });
}

template <class T>
json encodeList(const std::vector<T>& values, const JSONEncoder& e) {
    json out;
    detail::encodeArray(values, out,
                        [&](const T& v, json& element) { element = ValueCoding<T>::encode(v, e); });
    return out;
}

// Missing: keyNotFound; null: valueNotFound.
template <class T>
[[nodiscard]] std::expected<std::vector<T>, JSONError> requiredList(const json& object, std::string_view key,
                                                                    const JSONDecoder& d) {
    const auto it = object.find(key);
    if (it == object.end())
        return std::unexpected(JSONError::keyNotFound(key));
    if (it->is_null())
        return std::unexpected(JSONError::valueNotFound("Array").atKey(key));
    auto list = decodeList<T>(*it, d);
    if (!list)
        return std::unexpected(std::move(list.error().atKey(key)));
    return list;
}

// Missing or null: absent.
template <class T>
[[nodiscard]] std::expected<std::optional<std::vector<T>>, JSONError>
optionalList(const json& object, std::string_view key, const JSONDecoder& d) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::optional<std::vector<T>>();
    auto list = decodeList<T>(*it, d);
    if (!list)
        return std::unexpected(std::move(list.error().atKey(key)));
    return std::optional<std::vector<T>>(std::move(*list));
}

} // namespace vorn::jsoncoding
