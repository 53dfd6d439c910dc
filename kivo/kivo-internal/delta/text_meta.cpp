#include "kivo-internal/delta/text_meta.h"

#include "kivo-internal/value_json.h"

#include <nlohmann/json.hpp>

namespace kivo {

nlohmann::json TextMeta::to_json_value() const {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : styles) {
        out[key] = kivo::to_json_value(value);
    }
    return out;
}

std::expected<TextMeta, std::string> TextMeta::from_json(std::string_view text) {
    auto value = kivo_value_from_json(text);
    if (!value) {
        return std::unexpected(value.error());
    }
    const KivoMapValue* map = value->as_map();
    if (map == nullptr) {
        return std::unexpected(std::string("attributes must be a JSON object"));
    }
    TextMeta meta;
    for (const auto& [key, v] : map->get()) {
        meta.styles.emplace(key, v);
    }
    return meta;
}

KivoMapValue::Map StyleMeta::to_attribute_map() const {
    KivoMapValue::Map out;
    for (const auto& [key, item] : styles) {
        out.emplace(key, item.value);
    }
    return out;
}

} // namespace kivo
