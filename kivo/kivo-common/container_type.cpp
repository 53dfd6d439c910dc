#include "kivo-common/container_type.h"

namespace kivo {

std::string ContainerType::to_string() const {
    if (is_unknown()) {
        return "Unknown(" + std::to_string(unknown_kind()) + ")";
    }
    return std::string(container_kinds::kKnownNames[static_cast<int>(kind())]);
}

namespace {
std::unexpected<KivoError> unknown_type(std::string_view text) {
    return std::unexpected(
        KivoError(KivoError::DecodeError{"Unknown container type \"" + std::string(text) +
                                         "\". The valid options are Map|List|Text|Tree|MovableList."}));
}
} // namespace

std::expected<ContainerType, KivoError> container_type_try_from(std::string_view text) {
    struct Name {
        std::string_view upper, lower;
        ContainerType type;
    };
    static constexpr Name kNames[] = {
        {"Map", "map", ContainerType::Map},
        {"List", "list", ContainerType::List},
        {"Text", "text", ContainerType::Text},
        {"Tree", "tree", ContainerType::Tree},
        {"Counter", "counter", ContainerType::Counter},
        {"MovableList", "movableList", ContainerType::MovableList},
    };
    for (const auto& n : kNames) {
        if (text == n.upper || text == n.lower) {
            return n.type;
        }
    }
    if (text.empty() || text.back() != ')') {
        return unknown_type(text);
    }
    auto open = text.find('(');
    if (open == std::string_view::npos) {
        return std::unexpected(
            KivoError(KivoError::DecodeError{"Invalid container type string \"" + std::string(text) + "\""}));
    }
    std::string_view digits = text.substr(open + 1, text.size() - 1 - (open + 1));
    if (!digits.empty() && digits[0] == '+') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return unknown_type(text);
    }
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return unknown_type(text);
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) {
            return unknown_type(text);
        }
    }
    return container_kinds::from_code_byte(static_cast<uint8_t>(value));
}

} // namespace kivo
