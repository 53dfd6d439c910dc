#include "kivo-internal/jsonpath/jsonpath_error.h"

#include <array>

namespace kivo::jsonpath {

std::string_view to_string(JSONPathErrorType type) {
    static constexpr std::array<std::string_view, 4> labels = {
        "lexer error:", "syntax error:", "type error:", "name error:"};
    return labels[static_cast<std::size_t>(type)];
}

std::ostream& operator<<(std::ostream& os, JSONPathErrorType type) {
    return os << to_string(type);
}

std::ostream& operator<<(std::ostream& os, const JSONPathError& e) {
    return os << e.message;
}

std::string JsonPathError::to_string() const {
    return (kind == Kind::InvalidJsonPath ? "Invalid JSONPath: " : "JSONPath evaluation error: ") + message;
}

std::ostream& operator<<(std::ostream& os, const JsonPathError& e) {
    return os << e.to_string();
}

} // namespace kivo::jsonpath
