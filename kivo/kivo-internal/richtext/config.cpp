#include "kivo-internal/richtext/config.h"

#include <bitset>

namespace kivo {

std::optional<ExpandType> expand_type_try_from_str(std::string_view text) {
    if (text == "before") {
        return ExpandType::Before;
    }
    if (text == "after") {
        return ExpandType::After;
    }
    if (text == "both") {
        return ExpandType::Both;
    }
    if (text == "none") {
        return ExpandType::None;
    }
    return std::nullopt;
}

std::string_view expand_type_as_str(ExpandType t) {
    switch (t) {
    case ExpandType::Before:
        return "before";
    case ExpandType::After:
        return "after";
    case ExpandType::Both:
        return "both";
    case ExpandType::None:
        return "none";
    }
    return "none";
}

ExpandType expand_type_reverse(ExpandType t) {
    switch (t) {
    case ExpandType::Both:
        return ExpandType::None;
    case ExpandType::None:
        return ExpandType::Both;
    default:
        return t;
    }
}

TextStyleInfo TextStyleInfo::from_expand(ExpandType t) {
    std::uint8_t data = ALIVE_MASK;
    if (t == ExpandType::Before || t == ExpandType::Both) {
        data |= EXPAND_BEFORE_MASK;
    }
    if (t == ExpandType::After || t == ExpandType::Both) {
        data |= EXPAND_AFTER_MASK;
    }
    return TextStyleInfo{data};
}

std::ostream& operator<<(std::ostream& os, const TextStyleInfo& f) {
    return os << "TextStyleInfo { data: 0b" << std::bitset<8>(f.data)
              << ", expand_before: " << (f.expand_before() ? "true" : "false")
              << ", expand_after: " << (f.expand_after() ? "true" : "false") << " }";
}

StyleConfigMap StyleConfigMap::default_rich_text_config() {
    StyleConfigMap m;
    for (const char* key : {"bold", "italic", "underline"}) {
        m.map_.emplace(InternalString(key), StyleConfig{ExpandType::After});
    }
    for (const char* key : {"link", "highlight", "comment", "code"}) {
        m.map_.emplace(InternalString(key), StyleConfig{ExpandType::None});
    }
    return m;
}

std::optional<StyleConfig> StyleConfigMap::get(const InternalString& key) const {
    if (auto it = map_.find(key); it != map_.end()) {
        return it->second;
    }
    return default_style_;
}

bool StyleConfigMap::insert(const InternalString& key, StyleConfig config) {
    if (key.as_str().find(':') != std::string_view::npos) {
        return false;
    }
    map_.insert_or_assign(key, config);
    return true;
}

std::optional<TextStyleInfo> StyleConfigMap::get_style_flag_inner(std::string_view key,
                                                                  bool for_unmark) const {
    // "comment:alice" shares the configuration of "comment".
    const std::string_view lookup = key.substr(0, key.find(':'));
    std::optional<StyleConfig> config;
    if (auto it = map_.find(InternalString(lookup)); it != map_.end()) {
        config = it->second;
    } else {
        config = default_style_;
    }
    if (!config) {
        return std::nullopt;
    }
    const ExpandType t = for_unmark ? expand_type_reverse(config->expand) : config->expand;
    return TextStyleInfo::from_expand(t);
}

std::optional<TextStyleInfo> StyleConfigMap::get_style_flag(std::string_view key) const {
    return get_style_flag_inner(key, false);
}

std::optional<TextStyleInfo> StyleConfigMap::get_style_flag_for_unmark(std::string_view key) const {
    return get_style_flag_inner(key, true);
}

} // namespace kivo
