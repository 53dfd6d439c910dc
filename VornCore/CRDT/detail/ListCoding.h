#pragma once

// JSON arrays of coded values for the .cpp files of writing records and
// synced payloads (brings in nlohmann/json.hpp). An element that fails fails
// the list, with its index in the coding path.

#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <vector>

namespace vorn::jsoncoding {

template <class T>
[[nodiscard]] std::expected<std::vector<T>, JSONError> decodeList(const json& v, const JSONDecoder& d) {
    if (!v.is_array())
        return std::unexpected(JSONError::typeMismatch("Array", foundTypeName(v)));
    std::vector<T> out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        auto element = ValueCoding<T>::decode(v[i], d);
        if (!element)
            return std::unexpected(std::move(element.error().atIndex(i)));
        out.push_back(std::move(*element));
    }
    return out;
}

template <class T>
json encodeList(const std::vector<T>& values, const JSONEncoder& e) {
    json out = json::array();
    for (const T& value : values)
        out.push_back(ValueCoding<T>::encode(value, e));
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
