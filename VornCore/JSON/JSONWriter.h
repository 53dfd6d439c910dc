#pragma once

// The one JSON writer of stored documents.
//
// Output rules (those of the platform coders the stored files were first
// written with):
//  - object keys sorted by code point at every level (nlohmann's object is an
//    ordered map, so compact output is sorted as well, which readers accept);
//  - pretty output: two-space indent, one member or element per line, "key" : value;
//    empty containers as {} and []; compact output has no white space at all;
//  - strings: '"', '\\' and '/' are escaped with a backslash; \b \f \n \r \t
//    use their short escapes; other control characters are \u00xx; everything
//    else, non-ASCII included, is written as UTF-8;
//  - integers in decimal; floating-point numbers in the shortest text that
//    reads back to the same double ("17", "17.5", "1e-07");
//  - a non-finite number, invalid UTF-8 in a string, or nesting deeper than
//    maxDepth fails the write (no partial output is returned).

#include "VornCore/JSON/JSONError.h"

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace vorn {

struct JSONWriteOptions {
    bool prettyPrinted = false;
    bool escapeSlashes = true;
};

class JSONWriter {
public:
    static constexpr int maxDepth = 512;

    [[nodiscard]] static std::expected<std::string, JSONError> write(const nlohmann::json& value,
                                                                     JSONWriteOptions options = {});
};

} // namespace vorn
