#pragma once
// A parsed JSON value held whole, in document order, and the small readers
// that the change-document records are built from.
//
// Numbers keep the class their literal had:
//   U64  an integer literal without a minus sign that fits 64 bits
//   I64  a negative integer literal that fits 64 bits
//   F64  a literal with a fraction or an exponent, an integer literal outside
//        both 64-bit ranges, and minus zero
// Objects keep every member in order; a repeated key is a further member.
//
// Nesting: a document may hold at most 127 arrays and objects open at once.
// An array or object that would be the 128th is not stored; it is kept as a
// TooDeep placeholder, and the text inside it is only checked for syntax.
// Reading a placeholder (or buffering a value that holds one) fails with
// "recursion limit exceeded". A value under an unknown key of the document or
// of a change is never read, so a deep value there costs nothing. Parsing
// never recurses; the mapping onto records recurses at most 127 levels.
//
// Everything here is plain data and free functions: no state, no locks.
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kivo-common/value.h"

namespace kivo::json {

// Why reading a change document failed. The message is for diagnostics; the
// object API reports every reading failure as InvalidJsonSchema.
struct ReadError {
    enum class Kind : uint8_t {
        Syntax,             // not JSON at all
        TrailingCharacters, // more than whitespace after the document
        RecursionLimit,     // 128 arrays and objects open at once
        MissingField,
        DuplicateField,
        InvalidType,   // the JSON kind does not fit the field
        InvalidValue,  // right kind, refused value (range, identifier text)
        InvalidLength, // array form with too few or too many elements
        UnknownVariant,
    };
    Kind kind = Kind::Syntax;
    std::string message;

    friend bool operator==(const ReadError&, const ReadError&) = default;
};
std::ostream& operator<<(std::ostream& os, const ReadError& error);

template <class T>
using ReadResult = std::expected<T, ReadError>;

[[nodiscard]] std::unexpected<ReadError> read_error(ReadError::Kind kind, std::string message);

// Evaluates a ReadResult into `var`, returning its error from the calling
// reader when there is one.
#define KIVO_JSON_TRY(var, expr)                                                                             \
    auto var = (expr);                                                                                       \
    if (!var) {                                                                                              \
        return std::unexpected(std::move(var).error());                                                      \
    }

struct BufferedMember;

class BufferedValue {
public:
    enum class Kind : uint8_t { Null, Bool, U64, I64, F64, String, Array, Object, TooDeep };
    using Array = std::vector<BufferedValue>;
    using Object = std::vector<BufferedMember>;
    struct TooDeepMarker {
        friend bool operator==(TooDeepMarker, TooDeepMarker) { return true; }
    };

    BufferedValue() = default;
    BufferedValue(std::nullptr_t) {}                   // NOLINT
    BufferedValue(bool b) : v_(b) {}                   // NOLINT
    BufferedValue(uint64_t u) : v_(u) {}               // NOLINT
    BufferedValue(int64_t i) : v_(i) {}                // NOLINT
    BufferedValue(double d) : v_(d) {}                 // NOLINT
    BufferedValue(std::string s) : v_(std::move(s)) {} // NOLINT
    BufferedValue(Array a) : v_(std::move(a)) {}       // NOLINT
    BufferedValue(Object o) : v_(std::move(o)) {}      // NOLINT
    BufferedValue(TooDeepMarker m) : v_(m) {}          // NOLINT

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(v_.index()); }
    [[nodiscard]] bool is_null() const { return kind() == Kind::Null; }
    [[nodiscard]] const bool* as_bool() const { return std::get_if<bool>(&v_); }
    [[nodiscard]] const uint64_t* as_u64() const { return std::get_if<uint64_t>(&v_); }
    [[nodiscard]] const int64_t* as_i64() const { return std::get_if<int64_t>(&v_); }
    [[nodiscard]] const double* as_f64() const { return std::get_if<double>(&v_); }
    [[nodiscard]] const std::string* as_string() const { return std::get_if<std::string>(&v_); }
    [[nodiscard]] const Array* as_array() const { return std::get_if<Array>(&v_); }
    [[nodiscard]] const Object* as_object() const { return std::get_if<Object>(&v_); }
    [[nodiscard]] Array* as_array() { return std::get_if<Array>(&v_); }
    [[nodiscard]] Object* as_object() { return std::get_if<Object>(&v_); }

    // True when this value or anything nested in it is a TooDeep placeholder.
    [[nodiscard]] bool holds_too_deep() const;
    // "string \"ab\"", "integer `7`", "map", ... as in the reading errors.
    [[nodiscard]] std::string describe() const;

    friend bool operator==(const BufferedValue&, const BufferedValue&);

private:
    std::variant<std::monostate, bool, uint64_t, int64_t, double, std::string, Array, Object, TooDeepMarker>
        v_;
};

struct BufferedMember {
    std::string key;
    BufferedValue value;
    friend bool operator==(const BufferedMember&, const BufferedMember&) = default;
};

struct ParsedText {
    BufferedValue root;
    // One past the last byte of the value.
    size_t end = 0;
};

// Parses one JSON value at the start of `text` (leading whitespace allowed)
// and stops after it; what follows is the caller's to check.
[[nodiscard]] ReadResult<ParsedText> parse_buffered(std::string_view text);
// Fails with "trailing characters at line L column C" when anything but
// space, tab, line feed or carriage return follows `end`.
[[nodiscard]] ReadResult<void> check_trailing(std::string_view text, size_t end);

// ---- Field readers --------------------------------------------------------
// Each refuses every other JSON kind with InvalidType; integers outside the
// width with InvalidValue; a float is never taken for an integer.

// "invalid type: <what v is>, expected <expected>", or the recursion-limit
// error for a value that was too deep to keep.
[[nodiscard]] std::unexpected<ReadError> invalid_type(const BufferedValue& v, std::string_view expected);
[[nodiscard]] ReadResult<uint8_t> read_u8(const BufferedValue& v);
[[nodiscard]] ReadResult<uint32_t> read_u32(const BufferedValue& v);
[[nodiscard]] ReadResult<int32_t> read_i32(const BufferedValue& v);
[[nodiscard]] ReadResult<uint64_t> read_u64(const BufferedValue& v);
[[nodiscard]] ReadResult<int64_t> read_i64(const BufferedValue& v);
// Floats, and every integer converted to the nearest double.
[[nodiscard]] ReadResult<double> read_f64(const BufferedValue& v);
[[nodiscard]] ReadResult<bool> read_bool(const BufferedValue& v);
[[nodiscard]] ReadResult<std::string> read_string(const BufferedValue& v);
// An array of integers 0..255.
[[nodiscard]] ReadResult<std::vector<uint8_t>> read_byte_list(const BufferedValue& v);
// A decimal 64-bit unsigned number in text: optional '+', digits only.
[[nodiscard]] std::optional<uint64_t> parse_peer_text(std::string_view text);

// The value form of KivoValue: null, booleans, integers (a U64 keeps its 64
// bits, so 2^63 and above turn negative), doubles (minus zero and integers
// outside 64 bits included), strings (a string that begins with the
// container marker must be a container text: "Invalid container id"
// otherwise), arrays as lists (never binary), objects as maps (a repeated
// key keeps the later value).
[[nodiscard]] ReadResult<KivoValue> read_kivo_value(const BufferedValue& v);

// Fails with RecursionLimit when the value holds a TooDeep placeholder.
[[nodiscard]] ReadResult<void> check_depth(const BufferedValue& v);

// ---- Records with named fields ------------------------------------------

struct FieldSpec {
    std::string_view name;
    bool optional = false; // may be absent (takes the record's default)
};

// The members of an object, or the elements of an array, that a record's
// fields are read from. Views only: the buffered value must outlive it.
struct FieldSource {
    // Exactly one of these is set.
    std::vector<const BufferedMember*> members;
    std::span<const BufferedValue> elements;
    bool is_array = false;

    static FieldSource of_object(const BufferedValue::Object& object);
    static FieldSource of_array(std::span<const BufferedValue> elements);
};

// One slot per field, null when absent. Object form: members matched by exact
// name in any order, unknown names skipped, a repeated field refused, the
// first missing required field (declaration order) refused. Array form: the
// fields in order; too few (before a required field) or too many elements
// are refused as InvalidLength.
[[nodiscard]] ReadResult<std::vector<const BufferedValue*>>
collect_fields(const FieldSource& source, std::span<const FieldSpec> fields, std::string_view record);

// The variant named by a string tag, or UnknownVariant.
[[nodiscard]] ReadResult<size_t> identify_variant(std::string_view name,
                                                  std::span<const std::string_view> variants);

} // namespace kivo::json
