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
//
// JSONWriter writes a built nlohmann::json value; JSONStreamWriter writes the
// same text from a sequence of calls, for coders that write large documents
// without building the value first. Both share one implementation of the
// rules above.

#include "VornCore/JSON/JSONError.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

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

// Writes one JSON value from calls. A value call writes at the current place:
// the root, the next element of the open array, or the value of the key given
// last. An object's members may come in any order: endObject() puts them in
// key order, and a key given twice keeps its last value, as in a built value.
// After the first failure the writer goes on accepting calls and finish()
// reports that failure; its coding path is not tracked (callers that need it
// write the built value instead). Not for use from several threads at once.
class JSONStreamWriter {
public:
    // `expectedSize`: room to reserve for the text, a hint only.
    explicit JSONStreamWriter(JSONWriteOptions options = {}, std::size_t expectedSize = 0);

    void null();
    void boolean(bool b);
    void integer(std::int64_t i);
    void unsignedInteger(std::uint64_t u);
    void number(double d);
    void string(std::string_view utf8);
    // A built value, written in place with the same layout.
    void value(const nlohmann::json& v);

    void beginArray();
    void endArray();
    void beginObject();
    void key(std::string_view utf8);
    void endObject();

    bool failed() const { return failed_; }
    [[nodiscard]] std::expected<std::string, JSONError> finish();

private:
    struct Frame {
        bool object = false;
        bool sorted = true; // an object's keys so far came in strictly increasing order
        std::size_t count = 0;
        std::size_t firstMember = 0; // in members_
        std::size_t firstKey = 0;    // in keys_
    };
    // A member of an open object. A key written as it is (no escapes) is read
    // back from the text for sorting; another is kept in keys_.
    struct Member {
        std::size_t keyOffset = 0, keyLength = 0; // in out_ or in keys_
        std::size_t start = 0, body = 0, end = 0; // in out_: the comma, the rest, one past
        bool keyInText = false;
    };

    // Room for n more bytes at the end of the text; the caller advances length_.
    char* room(std::size_t n) {
        if (out_.size() - length_ < n)
            grow(n);
        return out_.data() + length_;
    }
    void grow(std::size_t n);
    void put(char c) {
        *room(1) = c;
        ++length_;
    }
    void append(std::string_view bytes) {
        std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
        length_ += bytes.size();
    }
    void newline(std::size_t depth);
    void escapedString(std::string_view utf8);
    std::string_view keyOf(const Member& m) const {
        return {(m.keyInText ? out_.data() : keys_.data()) + m.keyOffset, m.keyLength};
    }
    void beforeValue();
    void fail(JSONError e);
    void sortMembers(const Frame& frame);

    JSONWriteOptions options_;
    // The text is out_'s first length_ bytes; the rest of out_ is room not yet written.
    std::string out_;
    std::size_t length_ = 0;
    std::vector<Frame> frames_;
    std::vector<Member> members_;
    std::string keys_;
    std::string scratch_;
    bool failed_ = false;
    JSONError error_;
};

} // namespace vorn
