#pragma once

// A parsed JSON document as one flat, read-only array of nodes, for the
// coders that read large documents (canvas files) without building the
// general JSON value tree of nlohmann::json.
//
// Layout: a node's subtree is the node and the `span - 1` nodes after it.
// An array's elements follow it in order; an object's member values follow
// it in document order, and `members` lists its keys sorted by code point
// with each duplicated key kept once, bound to its last value. Lookups,
// iteration and number kinds therefore behave as nlohmann::json's do on the
// same text: a non-negative integer is unsigned, a negative one signed,
// anything with a fraction or exponent floating point.
//
// parse() accepts less than the general parser (numbers outside the range of
// a double or a 64-bit integer, a byte-order mark, nesting past 1024 levels,
// an object of 2^24 - 1 members or more, a text of a gigabyte or more);
// a caller that gets nothing back reads the text with the general parser,
// which has the last word on whether it is JSON.
//
// One difference remains: the general parser reads the token -0 as a signed
// integer and 0 as an unsigned one, while the fast parser gives 0 for both.
// When the text may hold -0, every integer 0 reads as signed: a read can then
// fail where the general parser's would not (an unsigned field holding 0),
// never the other way, so a caller repeats a failed read of such a tree with
// the general parser (mayHoldNegativeZero()).
//
// A tree owns its nodes and its strings; nodes live as long as the tree, and
// a tree may be moved but not copied. Different trees may be used from
// different threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

namespace vorn {

class JSONNode {
public:
    enum class Kind : std::uint8_t {
        null,
        boolean,
        integer,
        unsignedInteger,
        floating,
        string,
        array,
        object
    };
    struct Member {
        std::string_view key;
        const JSONNode* value;
        std::uint64_t prefix; // keyPrefix(key)
    };
    // The first eight bytes of a key as a big-endian number, zeros after the
    // end: a key's order among keys is its prefix's, unless the prefixes tie.
    static std::uint64_t keyPrefix(std::string_view key) {
        std::uint64_t p = 0;
        const std::size_t n = key.size() < 8 ? key.size() : 8;
        for (std::size_t i = 0; i < n; ++i)
            p |= std::uint64_t{static_cast<unsigned char>(key[i])} << (56 - 8 * i);
        return p;
    }

    Kind kind() const { return static_cast<Kind>(spanKind_ >> kSpanBits); }
    bool is_null() const { return kind() == Kind::null; }
    bool is_boolean() const { return kind() == Kind::boolean; }
    bool is_number() const {
        return kind() == Kind::integer || kind() == Kind::unsignedInteger || kind() == Kind::floating;
    }
    bool is_number_integer() const { return kind() == Kind::integer || kind() == Kind::unsignedInteger; }
    bool is_number_unsigned() const { return kind() == Kind::unsignedInteger; }
    bool is_number_float() const { return kind() == Kind::floating; }
    bool is_string() const { return kind() == Kind::string; }
    bool is_array() const { return kind() == Kind::array; }
    bool is_object() const { return kind() == Kind::object; }

    bool boolean() const { return value_.boolean; }
    // Any number as a double, as nlohmann::json::get<double>() converts it.
    double number() const {
        switch (kind()) {
        case Kind::integer:
            return static_cast<double>(value_.integer);
        case Kind::unsignedInteger:
            return static_cast<double>(value_.unsignedInteger);
        default:
            return value_.floating;
        }
    }
    std::int64_t integer() const { return value_.integer; }
    std::uint64_t unsignedInteger() const { return value_.unsignedInteger; }
    double floating() const { return value_.floating; }
    std::string_view text() const { return {value_.chars, size_}; }
    // The numbers and booleans as nlohmann::json::get<T>() gives them.
    template <class T>
    T get() const {
        if constexpr (std::is_same_v<T, bool>)
            return value_.boolean;
        else if constexpr (std::is_same_v<T, double>)
            return number();
        else if (kind() == Kind::floating)
            return static_cast<T>(value_.floating);
        else if (kind() == Kind::integer)
            return static_cast<T>(value_.integer);
        else
            return static_cast<T>(value_.unsignedInteger);
    }

    // Elements of an array, members of an object (after duplicates were merged).
    std::size_t size() const { return is_array() || is_object() ? size_ : 0; }
    bool empty() const { return size() == 0; }

    // The elements of an array, in order.
    class Iterator {
    public:
        explicit Iterator(const JSONNode* n) : node_(n) {}
        const JSONNode& operator*() const { return *node_; }
        const JSONNode* operator->() const { return node_; }
        Iterator& operator++() {
            node_ += node_->span();
            return *this;
        }
        friend bool operator==(Iterator, Iterator) = default;

    private:
        const JSONNode* node_;
    };
    Iterator begin() const { return Iterator(this + 1); }
    Iterator end() const { return Iterator(this + span()); }
    // The element at `index` < size() of an array (walks the elements before it).
    const JSONNode& operator[](std::size_t index) const;

    // The value of a key of an object, or nullptr.
    const JSONNode* find(std::string_view key) const;
    // The members of an object, sorted by key.
    const Member* membersBegin() const { return value_.members; }
    const Member* membersEnd() const { return value_.members + size_; }

private:
    friend class JSONTreeBuilder;

    // A node takes sixteen bytes: the kind shares a word with the span, which
    // leaves the span 29 bits (JSONTree::parse takes texts below 2^30 bytes,
    // and a node takes at least two of them, a separator and a value).
    static constexpr unsigned kSpanBits = 29;
    static constexpr std::uint32_t kSpanMask = (std::uint32_t{1} << kSpanBits) - 1;
    std::uint32_t span() const { return spanKind_ & kSpanMask; }
    void setKind(Kind k) { spanKind_ = (spanKind_ & kSpanMask) | static_cast<std::uint32_t>(k) << kSpanBits; }
    void setSpan(std::uint32_t span) { spanKind_ = (spanKind_ & ~kSpanMask) | span; }

    std::uint32_t spanKind_ = 1; // Kind::null, span 1
    std::uint32_t size_ = 0;     // string length, element or member count
    union {
        bool boolean;
        std::int64_t integer;
        std::uint64_t unsignedInteger;
        double floating;
        const char* chars;
        const Member* members;
    } value_{};
};

class JSONTree {
public:
    // Absent when the fast parser does not take the text (see above).
    [[nodiscard]] static std::optional<JSONTree> parse(std::string_view bytes);

    JSONTree(JSONTree&&) noexcept;
    JSONTree& operator=(JSONTree&&) noexcept;
    ~JSONTree();

    const JSONNode& root() const;
    // Integer zeros read as signed (see above).
    bool mayHoldNegativeZero() const;

    struct Storage;

private:
    explicit JSONTree(std::unique_ptr<Storage> storage);
    std::unique_ptr<Storage> storage_;
};

} // namespace vorn
