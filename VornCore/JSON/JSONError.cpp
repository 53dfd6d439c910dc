#include "VornCore/JSON/JSONError.h"

#include <ostream>

namespace vorn {

JSONError JSONError::dataCorrupted(std::string description) {
    return {Kind::dataCorrupted, {}, std::move(description)};
}

JSONError JSONError::keyNotFound(std::string_view key) {
    return {Kind::keyNotFound, {}, "No value associated with key \"" + std::string(key) + "\"."};
}

JSONError JSONError::valueNotFound(std::string_view expectedType) {
    return {
        Kind::valueNotFound, {}, "Expected " + std::string(expectedType) + " value but found null instead."};
}

JSONError JSONError::typeMismatch(std::string_view expectedType, std::string_view foundType) {
    return {Kind::typeMismatch,
            {},
            "Expected to decode " + std::string(expectedType) + " but found " + std::string(foundType) +
                " instead."};
}

JSONError JSONError::invalidValue(std::string description) {
    return {Kind::invalidValue, {}, std::move(description)};
}

JSONError& JSONError::atKey(std::string_view key) {
    codingPath.insert(codingPath.begin(), std::string(key));
    return *this;
}

JSONError& JSONError::atIndex(std::size_t index) {
    codingPath.insert(codingPath.begin(), "[" + std::to_string(index) + "]");
    return *this;
}

std::string JSONError::pathString() const {
    std::string out;
    for (const auto& part : codingPath) {
        if (!out.empty() && part.front() != '[')
            out += '.';
        out += part;
    }
    return out;
}

std::string JSONError::message() const {
    if (codingPath.empty())
        return debugDescription;
    return debugDescription + " (at " + pathString() + ")";
}

std::ostream& operator<<(std::ostream& os, const JSONError& e) {
    return os << e.message();
}

} // namespace vorn
