#pragma once

// The one error type of JSON reading and writing. A decoder reports the kind
// of failure, where it happened (the coding path, "nodes[2].bounds") and a
// debug description in the wording callers show or log.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct JSONError {
    enum class Kind {
        dataCorrupted, // not JSON, an unknown enumeration text, a bad UUID or date text
        keyNotFound,   // a required key is missing
        valueNotFound, // a required key holds null
        typeMismatch,  // a value of the wrong JSON type
        invalidValue,  // encoding: a value JSON cannot hold (a non-finite number)
    };

    Kind kind = Kind::dataCorrupted;
    // Keys and array indices from the root to the failing value.
    std::vector<std::string> codingPath;
    std::string debugDescription;

    static JSONError dataCorrupted(std::string description);
    static JSONError keyNotFound(std::string_view key);
    static JSONError valueNotFound(std::string_view expectedType);
    static JSONError typeMismatch(std::string_view expectedType, std::string_view foundType);
    static JSONError invalidValue(std::string description);

    // Prefix the path with an object key or an array index (outermost last).
    JSONError& atKey(std::string_view key);
    JSONError& atIndex(std::size_t index);

    // "nodes[2].bounds"; empty at the root.
    std::string pathString() const;
    // The debug description followed by " (at <path>)" when the path is not empty.
    std::string message() const;

    friend bool operator==(const JSONError&, const JSONError&) = default;
};

std::ostream& operator<<(std::ostream& os, const JSONError& e);

} // namespace vorn
