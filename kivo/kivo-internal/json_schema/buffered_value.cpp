#include "kivo-internal/json_schema/buffered_value.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "kivo-internal/value_json.h"

namespace kivo::json {

std::ostream& operator<<(std::ostream& os, const ReadError& error) {
    return os << "ReadError(" << static_cast<int>(error.kind) << ", " << error.message << ")";
}

std::unexpected<ReadError> read_error(ReadError::Kind kind, std::string message) {
    return std::unexpected(ReadError{kind, std::move(message)});
}

std::unexpected<ReadError> invalid_type(const BufferedValue& v, std::string_view expected) {
    if (v.kind() == BufferedValue::Kind::TooDeep) {
        return read_error(ReadError::Kind::RecursionLimit, "recursion limit exceeded");
    }
    return read_error(ReadError::Kind::InvalidType,
                      "invalid type: " + v.describe() + ", expected " + std::string(expected));
}

bool operator==(const BufferedValue& a, const BufferedValue& b) {
    return a.v_ == b.v_;
}

bool BufferedValue::holds_too_deep() const {
    switch (kind()) {
    case Kind::TooDeep:
        return true;
    case Kind::Array:
        for (const auto& e : *as_array()) {
            if (e.holds_too_deep()) {
                return true;
            }
        }
        return false;
    case Kind::Object:
        for (const auto& m : *as_object()) {
            if (m.value.holds_too_deep()) {
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

std::string BufferedValue::describe() const {
    switch (kind()) {
    case Kind::Null:
        return "null";
    case Kind::Bool:
        return *as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::U64:
        return "integer `" + std::to_string(*as_u64()) + "`";
    case Kind::I64:
        return "integer `" + std::to_string(*as_i64()) + "`";
    case Kind::F64: {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, *as_f64());
        return "floating point `" + std::string(buf, r.ptr) + "`";
    }
    case Kind::String:
        return "string \"" + *as_string() + "\"";
    case Kind::Array:
        return "sequence";
    case Kind::Object:
        return "map";
    case Kind::TooDeep:
        return "nested value";
    }
    return "value";
}

namespace {

// A character iterator that reports how far the parser has read, so that
// the end of the value and the spelling of a zero ("0" or "-0") are known.
class TrackingIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackingIterator() = default;
    TrackingIterator(const char* p, const char** seen) : p_(p), seen_(seen) {}
    reference operator*() const { return *p_; }
    TrackingIterator& operator++() {
        ++p_;
        if (seen_ != nullptr) {
            *seen_ = p_;
        }
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator old = *this;
        ++*this;
        return old;
    }
    friend bool operator==(const TrackingIterator& a, const TrackingIterator& b) { return a.p_ == b.p_; }

private:
    const char* p_ = nullptr;
    const char** seen_ = nullptr;
};

// Builds the tree from SAX events with an explicit stack of open containers.
// A container is appended to its parent before it is filled, and the parent
// does not grow while it is open, so the pointers on the stack stay valid.
class TreeBuilder {
public:
    using Json = nlohmann::json;

    TreeBuilder(std::string_view text, const char** seen) : text_(text), seen_(seen) {}

    bool null() { return put(BufferedValue(nullptr)); }
    bool boolean(bool b) { return put(BufferedValue(b)); }
    bool number_integer(Json::number_integer_t v) {
        if (v == 0 && zero_is_negative()) {
            return put(BufferedValue(-0.0));
        }
        if (v >= 0) {
            // Only "-0" reaches here with a minus sign; anything else without
            // one comes through number_unsigned.
            return put(BufferedValue(static_cast<uint64_t>(v)));
        }
        return put(BufferedValue(static_cast<int64_t>(v)));
    }
    bool number_unsigned(Json::number_unsigned_t v) { return put(BufferedValue(static_cast<uint64_t>(v))); }
    bool number_float(Json::number_float_t v, const std::string&) { return put(BufferedValue(v)); }
    bool string(std::string& s) { return put(BufferedValue(std::move(s))); }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(BufferedValue(BufferedValue::Object{})); }
    bool start_array(std::size_t) { return open(BufferedValue(BufferedValue::Array{})); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string& k) {
        if (skip_depth_ > 0) {
            return true;
        }
        stack_.back()->as_object()->push_back(BufferedMember{std::move(k), BufferedValue()});
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        error_ = ex.what();
        return false;
    }

    BufferedValue take_root() { return std::move(root_); }
    const std::string& error() const { return error_; }

private:
    // The slot the next value goes into: the root, the next element of the
    // open array, or the value of the member whose key was just read.
    BufferedValue* slot() {
        if (stack_.empty()) {
            return &root_;
        }
        BufferedValue* top = stack_.back();
        if (auto* arr = top->as_array()) {
            arr->emplace_back();
            return &arr->back();
        }
        return &top->as_object()->back().value;
    }

    bool put(BufferedValue v) {
        if (skip_depth_ == 0) {
            *slot() = std::move(v);
        }
        return true;
    }

    bool open(BufferedValue container) {
        if (skip_depth_ > 0) {
            ++skip_depth_;
            return true;
        }
        BufferedValue* s = slot();
        if (stack_.size() >= json_limits::kMaxNesting) {
            *s = BufferedValue(BufferedValue::TooDeepMarker{});
            skip_depth_ = 1;
            return true;
        }
        *s = std::move(container);
        stack_.push_back(s);
        return true;
    }

    bool close() {
        if (skip_depth_ > 0) {
            --skip_depth_;
            return true;
        }
        stack_.pop_back();
        return true;
    }

    // The parser has read one character past the number, unless the number
    // ends the text.
    bool zero_is_negative() const {
        const char* begin = text_.data();
        const char* end = begin + text_.size();
        const char* seen = *seen_ == nullptr ? begin : *seen_;
        const char* number_end = seen;
        if (!(seen == end && seen > begin && seen[-1] >= '0' && seen[-1] <= '9')) {
            --number_end;
        }
        return number_end - begin >= 2 && number_end[-1] == '0' && number_end[-2] == '-';
    }

    std::string_view text_;
    const char** seen_;
    BufferedValue root_;
    std::vector<BufferedValue*> stack_;
    size_t skip_depth_ = 0;
    std::string error_;
};

template <class T>
ReadResult<T> read_int(const BufferedValue& v, std::string_view expected) {
    using L = std::numeric_limits<T>;
    if (const auto* u = v.as_u64()) {
        if (*u <= static_cast<uint64_t>(L::max())) {
            return static_cast<T>(*u);
        }
        return read_error(ReadError::Kind::InvalidValue,
                          "invalid value: " + v.describe() + ", expected " + std::string(expected));
    }
    if (const auto* i = v.as_i64()) {
        if constexpr (L::is_signed) {
            if (*i >= static_cast<int64_t>(L::min())) {
                return static_cast<T>(*i);
            }
        }
        return read_error(ReadError::Kind::InvalidValue,
                          "invalid value: " + v.describe() + ", expected " + std::string(expected));
    }
    return invalid_type(v, expected);
}

} // namespace

ReadResult<ParsedText> parse_buffered(std::string_view text) {
    const char* seen = nullptr;
    TreeBuilder builder(text, &seen);
    TrackingIterator first(text.data(), &seen);
    TrackingIterator last(text.data() + text.size(), nullptr);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json,
                                       /*strict=*/false);
    } catch (const std::exception& e) {
        return read_error(ReadError::Kind::Syntax, e.what());
    }
    if (!ok) {
        std::string message = builder.error().empty() ? "syntax error" : builder.error();
        return read_error(ReadError::Kind::Syntax, std::move(message));
    }
    const size_t consumed = seen == nullptr ? 0 : static_cast<size_t>(seen - text.data());
    ParsedText out{builder.take_root(), consumed};
    // Only a number is followed by one character of look-ahead.
    const auto k = out.root.kind();
    if ((k == BufferedValue::Kind::U64 || k == BufferedValue::Kind::I64 || k == BufferedValue::Kind::F64) &&
        consumed > 0) {
        const char last_char = text[consumed - 1];
        if (!(consumed == text.size() && last_char >= '0' && last_char <= '9')) {
            out.end = consumed - 1;
        }
    }
    return out;
}

ReadResult<void> check_trailing(std::string_view text, size_t end) {
    for (size_t i = end; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            continue;
        }
        size_t line = 1;
        size_t column = 1;
        for (size_t j = 0; j < i; ++j) {
            if (text[j] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return read_error(ReadError::Kind::TrailingCharacters, "trailing characters at line " +
                                                                   std::to_string(line) + " column " +
                                                                   std::to_string(column));
    }
    return {};
}

ReadResult<uint8_t> read_u8(const BufferedValue& v) {
    return read_int<uint8_t>(v, "u8");
}
ReadResult<uint32_t> read_u32(const BufferedValue& v) {
    return read_int<uint32_t>(v, "u32");
}
ReadResult<int32_t> read_i32(const BufferedValue& v) {
    return read_int<int32_t>(v, "i32");
}
ReadResult<uint64_t> read_u64(const BufferedValue& v) {
    return read_int<uint64_t>(v, "u64");
}
ReadResult<int64_t> read_i64(const BufferedValue& v) {
    return read_int<int64_t>(v, "i64");
}

ReadResult<double> read_f64(const BufferedValue& v) {
    if (const auto* f = v.as_f64()) {
        return *f;
    }
    if (const auto* u = v.as_u64()) {
        return static_cast<double>(*u);
    }
    if (const auto* i = v.as_i64()) {
        return static_cast<double>(*i);
    }
    return invalid_type(v, "f64");
}

ReadResult<bool> read_bool(const BufferedValue& v) {
    if (const auto* b = v.as_bool()) {
        return *b;
    }
    return invalid_type(v, "a boolean");
}

ReadResult<std::string> read_string(const BufferedValue& v) {
    if (const auto* s = v.as_string()) {
        return *s;
    }
    return invalid_type(v, "a string");
}

ReadResult<std::vector<uint8_t>> read_byte_list(const BufferedValue& v) {
    const auto* arr = v.as_array();
    if (arr == nullptr) {
        return invalid_type(v, "a sequence of bytes");
    }
    std::vector<uint8_t> out;
    out.reserve(arr->size());
    for (const auto& e : *arr) {
        auto b = read_u8(e);
        if (!b) {
            return std::unexpected(b.error());
        }
        out.push_back(*b);
    }
    return out;
}

std::optional<uint64_t> parse_peer_text(std::string_view text) {
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    uint64_t out = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return out;
}

ReadResult<void> check_depth(const BufferedValue& v) {
    if (v.holds_too_deep()) {
        return read_error(ReadError::Kind::RecursionLimit, "recursion limit exceeded");
    }
    return {};
}

ReadResult<KivoValue> read_kivo_value(const BufferedValue& v) {
    switch (v.kind()) {
    case BufferedValue::Kind::Null:
        return KivoValue();
    case BufferedValue::Kind::Bool:
        return KivoValue(*v.as_bool());
    case BufferedValue::Kind::U64:
        return KivoValue(static_cast<int64_t>(*v.as_u64()));
    case BufferedValue::Kind::I64:
        return KivoValue(*v.as_i64());
    case BufferedValue::Kind::F64:
        return KivoValue(*v.as_f64());
    case BufferedValue::Kind::String: {
        const std::string& s = *v.as_string();
        if (s.starts_with(kContainerValuePrefix)) {
            auto id = ContainerID::try_from_kivo_value_string(s);
            if (!id) {
                return read_error(ReadError::Kind::InvalidValue, "Invalid container id");
            }
            return KivoValue(std::move(*id));
        }
        return KivoValue(s);
    }
    case BufferedValue::Kind::Array: {
        std::vector<KivoValue> items;
        items.reserve(v.as_array()->size());
        for (const auto& e : *v.as_array()) {
            auto item = read_kivo_value(e);
            if (!item) {
                return item;
            }
            items.push_back(std::move(*item));
        }
        return KivoValue(std::move(items));
    }
    case BufferedValue::Kind::Object: {
        KivoMapValue::Map map;
        for (const auto& m : *v.as_object()) {
            auto item = read_kivo_value(m.value);
            if (!item) {
                return item;
            }
            map.insert_or_assign(m.key, std::move(*item));
        }
        return KivoValue(std::move(map));
    }
    case BufferedValue::Kind::TooDeep:
        break;
    }
    return read_error(ReadError::Kind::RecursionLimit, "recursion limit exceeded");
}

FieldSource FieldSource::of_object(const BufferedValue::Object& object) {
    FieldSource out;
    out.members.reserve(object.size());
    for (const auto& m : object) {
        out.members.push_back(&m);
    }
    return out;
}

FieldSource FieldSource::of_array(std::span<const BufferedValue> elements) {
    FieldSource out;
    out.elements = elements;
    out.is_array = true;
    return out;
}

ReadResult<std::vector<const BufferedValue*>>
collect_fields(const FieldSource& source, std::span<const FieldSpec> fields, std::string_view record) {
    std::vector<const BufferedValue*> slots(fields.size(), nullptr);
    if (source.is_array) {
        if (source.elements.size() > fields.size()) {
            return read_error(ReadError::Kind::InvalidLength,
                              "invalid length " + std::to_string(source.elements.size()) + ", expected " +
                                  std::string(record) + " with " + std::to_string(fields.size()) +
                                  " elements");
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i < source.elements.size()) {
                slots[i] = &source.elements[i];
            } else if (!fields[i].optional) {
                return read_error(ReadError::Kind::InvalidLength,
                                  "invalid length " + std::to_string(source.elements.size()) + ", expected " +
                                      std::string(record) + " with " + std::to_string(fields.size()) +
                                      " elements");
            }
        }
        return slots;
    }
    for (const BufferedMember* m : source.members) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (m->key != fields[i].name) {
                continue;
            }
            if (slots[i] != nullptr) {
                return read_error(ReadError::Kind::DuplicateField,
                                  "duplicate field `" + std::string(fields[i].name) + "`");
            }
            slots[i] = &m->value;
            break;
        }
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        if (slots[i] == nullptr && !fields[i].optional) {
            return read_error(ReadError::Kind::MissingField,
                              "missing field `" + std::string(fields[i].name) + "`");
        }
    }
    return slots;
}

ReadResult<size_t> identify_variant(std::string_view name, std::span<const std::string_view> variants) {
    for (size_t i = 0; i < variants.size(); ++i) {
        if (variants[i] == name) {
            return i;
        }
    }
    std::string expected;
    for (size_t i = 0; i < variants.size(); ++i) {
        expected += (i == 0 ? "`" : ", `");
        expected += variants[i];
        expected += '`';
    }
    return read_error(ReadError::Kind::UnknownVariant,
                      "unknown variant `" + std::string(name) + "`, expected one of " + expected);
}

} // namespace kivo::json
