#pragma once
// The errors of the JSONPath facility.
//
// JSONPathError is what the parser returns: a message and its class. It
// prints as the message alone; the class prints its own label ("syntax
// error:", ...), and nothing joins the two. JsonPathError is what an
// evaluation returns to callers: the query did not parse (with the
// parser's message), or the evaluation itself failed.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace kivo::jsonpath {

enum class JSONPathErrorType : std::uint8_t { LexerError, SyntaxError, TypeError, NameError };

[[nodiscard]] std::string_view to_string(JSONPathErrorType type);
std::ostream& operator<<(std::ostream& os, JSONPathErrorType type);

struct JSONPathError {
    std::string message;
    JSONPathErrorType error_type = JSONPathErrorType::SyntaxError;

    [[nodiscard]] const std::string& to_string() const { return message; }
    friend bool operator==(const JSONPathError&, const JSONPathError&) = default;
};
std::ostream& operator<<(std::ostream& os, const JSONPathError& e);

struct JsonPathError {
    enum class Kind : std::uint8_t { InvalidJsonPath, EvaluationError };
    Kind kind = Kind::InvalidJsonPath;
    std::string message;

    // "Invalid JSONPath: <message>" or "JSONPath evaluation error: <message>".
    [[nodiscard]] std::string to_string() const;
    friend bool operator==(const JsonPathError&, const JsonPathError&) = default;
};
std::ostream& operator<<(std::ostream& os, const JsonPathError& e);

} // namespace kivo::jsonpath
