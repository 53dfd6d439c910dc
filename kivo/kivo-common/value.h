#pragma once
// KivoValue: the engine's dynamically typed value.
//
// Variant order (also the hash index): Null 0, Bool 1, Double 2, I64 3,
// Binary 4, String 5, List 6, Map 7, Container 8. The compact binary form
// numbers them differently (see serialize below).
//
// String, Binary, List and Map payloads are shared handles with atomic
// reference counts. Copying a value shares its payload; writers go through
// make_mut, which copies one level deep when the payload is shared, so
// other holders never see a change. Values may be copied, read and released
// on any thread.
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "kivo-common/container_id.h"
#include "kivo-common/leb128.h"

namespace kivo {

class KivoValue;
namespace detail {
struct NestedRelease;
}

class KivoStringValue {
public:
    KivoStringValue() : p_(std::make_shared<std::string>()) {}
    KivoStringValue(std::string s) : p_(std::make_shared<std::string>(std::move(s))) {} // NOLINT
    KivoStringValue(std::string_view s) : p_(std::make_shared<std::string>(s)) {}       // NOLINT
    KivoStringValue(const char* s) : p_(std::make_shared<std::string>(s)) {}            // NOLINT

    [[nodiscard]] const std::string& get() const { return *p_; }
    [[nodiscard]] std::string_view as_str() const { return *p_; }
    [[nodiscard]] size_t size() const { return p_->size(); }
    std::string& make_mut();
    [[nodiscard]] std::string unwrap() &&;
    [[nodiscard]] bool ptr_eq(const KivoStringValue& o) const { return p_ == o.p_; }
    [[nodiscard]] long use_count() const { return p_.use_count(); }
    friend bool operator==(const KivoStringValue& a, const KivoStringValue& b) {
        return a.p_ == b.p_ || *a.p_ == *b.p_;
    }

private:
    std::shared_ptr<std::string> p_;
};

class KivoBinaryValue {
public:
    KivoBinaryValue() : p_(std::make_shared<std::vector<uint8_t>>()) {}
    KivoBinaryValue(std::vector<uint8_t> b)
        : p_(std::make_shared<std::vector<uint8_t>>(std::move(b))) {} // NOLINT

    [[nodiscard]] const std::vector<uint8_t>& get() const { return *p_; }
    [[nodiscard]] size_t size() const { return p_->size(); }
    std::vector<uint8_t>& make_mut();
    [[nodiscard]] std::vector<uint8_t> unwrap() &&;
    [[nodiscard]] bool ptr_eq(const KivoBinaryValue& o) const { return p_ == o.p_; }
    [[nodiscard]] long use_count() const { return p_.use_count(); }
    friend bool operator==(const KivoBinaryValue& a, const KivoBinaryValue& b) {
        return a.p_ == b.p_ || *a.p_ == *b.p_;
    }

private:
    std::shared_ptr<std::vector<uint8_t>> p_;
};

// Releasing the last handle of a list or map frees the nested lists and
// maps it solely owns from an explicit work list instead of through nested
// destructor calls, so a value of any depth (a peer may send one) is freed
// without exhausting the stack. Assignment releases the old payload the
// same way.
class KivoListValue {
public:
    using Vec = std::vector<KivoValue>;
    KivoListValue();
    KivoListValue(Vec v); // NOLINT: takes the vector
    KivoListValue(const KivoListValue&) = default;
    KivoListValue(KivoListValue&&) noexcept = default;
    KivoListValue& operator=(const KivoListValue& o);
    KivoListValue& operator=(KivoListValue&& o) noexcept;
    ~KivoListValue();

    [[nodiscard]] const Vec& get() const { return *p_; }
    [[nodiscard]] size_t size() const;
    [[nodiscard]] bool empty() const;
    [[nodiscard]] const KivoValue& operator[](size_t i) const;
    Vec& make_mut();
    [[nodiscard]] Vec unwrap() &&;
    [[nodiscard]] bool ptr_eq(const KivoListValue& o) const { return p_ == o.p_; }
    [[nodiscard]] long use_count() const { return p_.use_count(); }
    friend bool operator==(const KivoListValue& a, const KivoListValue& b);

private:
    friend struct detail::NestedRelease;
    std::shared_ptr<Vec> p_;
};

class KivoMapValue {
public:
    using Map = std::unordered_map<std::string, KivoValue>;
    KivoMapValue();
    KivoMapValue(Map m); // NOLINT: takes the map
    KivoMapValue(const KivoMapValue&) = default;
    KivoMapValue(KivoMapValue&&) noexcept = default;
    KivoMapValue& operator=(const KivoMapValue& o);
    KivoMapValue& operator=(KivoMapValue&& o) noexcept;
    ~KivoMapValue();
    // Pairs in order; a repeated key keeps its last value.
    KivoMapValue(std::vector<std::pair<std::string, KivoValue>> pairs);
    // Re-inserts every entry of a map with any other hashing or order.
    template <class M>
    requires(!std::is_same_v<std::remove_cvref_t<M>, Map> &&
             requires(const M& m) { m.begin()->second; }) static KivoMapValue from_map(const M& m);

    [[nodiscard]] const Map& get() const;
    [[nodiscard]] size_t size() const;
    [[nodiscard]] bool empty() const;
    [[nodiscard]] const KivoValue* find(std::string_view key) const;
    Map& make_mut();
    [[nodiscard]] Map unwrap() &&;
    [[nodiscard]] bool ptr_eq(const KivoMapValue& o) const;
    [[nodiscard]] long use_count() const;
    friend bool operator==(const KivoMapValue& a, const KivoMapValue& b);

private:
    friend struct detail::NestedRelease;
    std::shared_ptr<Map> p_;
};

struct Null {
    friend constexpr bool operator==(Null, Null) { return true; }
};

class KivoValue {
public:
    enum class Kind : uint8_t { Null, Bool, Double, I64, Binary, String, List, Map, Container };
    using Variant = std::variant<Null, bool, double, int64_t, KivoBinaryValue, KivoStringValue, KivoListValue,
                                 KivoMapValue, ContainerID>;

    KivoValue() : v_(Null{}) {}
    KivoValue(Null) : v_(Null{}) {}           // NOLINT
    KivoValue(std::nullptr_t) : v_(Null{}) {} // NOLINT
    KivoValue(bool b) : v_(b) {}              // NOLINT
    KivoValue(double d) : v_(d) {}            // NOLINT
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) KivoValue(I i)
        : v_(static_cast<int64_t>(i)) {}                                     // NOLINT
    KivoValue(std::string s) : v_(KivoStringValue(std::move(s))) {}          // NOLINT
    KivoValue(std::string_view s) : v_(KivoStringValue(s)) {}                // NOLINT
    KivoValue(const char* s) : v_(KivoStringValue(s)) {}                     // NOLINT
    KivoValue(std::vector<uint8_t> b) : v_(KivoBinaryValue(std::move(b))) {} // NOLINT
    KivoValue(std::vector<KivoValue> l) : v_(KivoListValue(std::move(l))) {} // NOLINT
    KivoValue(KivoMapValue::Map m) : v_(KivoMapValue(std::move(m))) {}       // NOLINT
    KivoValue(KivoStringValue s) : v_(std::move(s)) {}                       // NOLINT
    KivoValue(KivoBinaryValue b) : v_(std::move(b)) {}                       // NOLINT
    KivoValue(KivoListValue l) : v_(std::move(l)) {}                         // NOLINT
    KivoValue(KivoMapValue m) : v_(std::move(m)) {}                          // NOLINT
    KivoValue(ContainerID id) : v_(std::move(id)) {}                         // NOLINT

    static KivoValue list(std::initializer_list<KivoValue> items) {
        return KivoValue(std::vector<KivoValue>(items));
    }
    static KivoValue map(std::initializer_list<std::pair<std::string, KivoValue>> items) {
        return KivoValue(KivoMapValue(std::vector<std::pair<std::string, KivoValue>>(items)));
    }
    static KivoValue binary(std::vector<uint8_t> bytes) { return KivoValue(std::move(bytes)); }

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(v_.index()); }
    [[nodiscard]] const Variant& variant() const { return v_; }
    Variant& variant_mut() { return v_; }

    [[nodiscard]] bool is_null() const { return kind() == Kind::Null; }
    [[nodiscard]] bool is_bool() const { return kind() == Kind::Bool; }
    [[nodiscard]] bool is_double() const { return kind() == Kind::Double; }
    [[nodiscard]] bool is_i64() const { return kind() == Kind::I64; }
    [[nodiscard]] bool is_binary() const { return kind() == Kind::Binary; }
    [[nodiscard]] bool is_string() const { return kind() == Kind::String; }
    [[nodiscard]] bool is_list() const { return kind() == Kind::List; }
    [[nodiscard]] bool is_map() const { return kind() == Kind::Map; }
    [[nodiscard]] bool is_container() const { return kind() == Kind::Container; }

    [[nodiscard]] const bool* as_bool() const { return std::get_if<bool>(&v_); }
    [[nodiscard]] const double* as_double() const { return std::get_if<double>(&v_); }
    [[nodiscard]] const int64_t* as_i64() const { return std::get_if<int64_t>(&v_); }
    [[nodiscard]] const KivoBinaryValue* as_binary() const { return std::get_if<KivoBinaryValue>(&v_); }
    [[nodiscard]] const KivoStringValue* as_string() const { return std::get_if<KivoStringValue>(&v_); }
    [[nodiscard]] const KivoListValue* as_list() const { return std::get_if<KivoListValue>(&v_); }
    [[nodiscard]] const KivoMapValue* as_map() const { return std::get_if<KivoMapValue>(&v_); }
    [[nodiscard]] const ContainerID* as_container() const { return std::get_if<ContainerID>(&v_); }
    KivoListValue* as_list_mut() { return std::get_if<KivoListValue>(&v_); }
    KivoMapValue* as_map_mut() { return std::get_if<KivoMapValue>(&v_); }
    KivoStringValue* as_string_mut() { return std::get_if<KivoStringValue>(&v_); }
    KivoBinaryValue* as_binary_mut() { return std::get_if<KivoBinaryValue>(&v_); }

    // Conversions out of a value, taking it by transfer. A wrong variant
    // gives the static text ("not a double", "not a i32", ...).
    [[nodiscard]] std::expected<double, std::string_view> into_double() &&;
    [[nodiscard]] std::expected<int32_t, std::string_view> into_i32() &&;
    [[nodiscard]] std::expected<bool, std::string_view> into_bool() &&;
    [[nodiscard]] std::expected<KivoStringValue, std::string_view> into_string() &&;
    [[nodiscard]] std::expected<KivoBinaryValue, std::string_view> into_binary() &&;
    [[nodiscard]] std::expected<KivoListValue, std::string_view> into_list() &&;
    [[nodiscard]] std::expected<KivoMapValue, std::string_view> into_map() &&;
    [[nodiscard]] std::expected<ContainerID, std::string_view> into_container() &&;

    // The value under key of a Map, or nullptr.
    [[nodiscard]] const KivoValue* get_by_key(std::string_view key) const;
    // Like get_by_key, but a shared Null when missing.
    [[nodiscard]] const KivoValue& operator[](std::string_view key) const;
    // Each List element in order, each Map value in map order.
    void visit_children(const std::function<void(const KivoValue&)>& visit) const;
    // Nesting depth: 0 for scalars (and Container), 1 for an empty list or
    // map, one more per level. Iterative.
    [[nodiscard]] size_t get_depth() const;
    [[nodiscard]] bool is_too_deep() const { return get_depth() > 128; }

    // Feeds the variant index and content into a hash.
    [[nodiscard]] size_t hash() const;

    friend bool operator==(const KivoValue& a, const KivoValue& b);

    // Compact binary form:
    //   varint code, then:  0 Null | 1 Bool (0/1 byte) | 2 Double (f64 LE)
    //   | 3 I64 (zigzag) | 4 String (len + UTF-8) | 5 List (count, values)
    //   | 6 Map (count, then key as len + UTF-8 and value) | 7 Container
    //   (ContainerID::serialize) | 8 Binary (len + bytes).
    void serialize(std::vector<uint8_t>& out) const;
    // Reads one value and leaves the reader after it. Counts reserve memory
    // only up to a bound, and nesting is limited to kMaxBinaryNesting levels
    // so a hostile input cannot exhaust the stack.
    [[nodiscard]] static std::expected<KivoValue, DeserializeError> deserialize(ByteReader& in);
    [[nodiscard]] static std::expected<KivoValue, DeserializeError>
    deserialize(std::span<const uint8_t> bytes, size_t& pos);
    [[nodiscard]] std::vector<uint8_t> to_bytes() const {
        std::vector<uint8_t> out;
        serialize(out);
        return out;
    }
    static constexpr size_t kMaxBinaryNesting = 1024;

    // Diagnostic text: Null, Bool(true), Double(1.5), I64(5), String("a"),
    // Binary([1, 2]), List([..]), Map({"k": ..}), Container(cid:..).
    [[nodiscard]] std::string debug_string() const;

private:
    Variant v_;
};

// The value a container of the kind shows while it has no content: Text an
// empty String, Map an empty Map, List/MovableList/Tree an empty List,
// Counter Double 0.0. An Unknown kind has none.
[[nodiscard]] std::optional<KivoValue> default_value(ContainerType type);

std::ostream& operator<<(std::ostream& os, const KivoValue& v);
inline void PrintTo(const KivoValue& v, std::ostream* os) {
    *os << v.debug_string();
}

// ---- inline members that need KivoValue complete ----

inline KivoListValue::KivoListValue() : p_(std::make_shared<Vec>()) {}
inline KivoListValue::KivoListValue(Vec v) : p_(std::make_shared<Vec>(std::move(v))) {}
inline size_t KivoListValue::size() const {
    return p_->size();
}
inline bool KivoListValue::empty() const {
    return p_->empty();
}
inline const KivoValue& KivoListValue::operator[](size_t i) const {
    return (*p_)[i];
}

inline KivoMapValue::KivoMapValue() : p_(std::make_shared<Map>()) {}
inline KivoMapValue::KivoMapValue(Map m) : p_(std::make_shared<Map>(std::move(m))) {}
inline const KivoMapValue::Map& KivoMapValue::get() const {
    return *p_;
}
inline bool KivoMapValue::ptr_eq(const KivoMapValue& o) const {
    return p_.get() == o.p_.get();
}
inline long KivoMapValue::use_count() const {
    return p_.use_count();
}
inline size_t KivoMapValue::size() const {
    return p_->size();
}
inline bool KivoMapValue::empty() const {
    return p_->empty();
}

template <class M>
requires(!std::is_same_v<std::remove_cvref_t<M>, KivoMapValue::Map> &&
         requires(const M& m) { m.begin()->second; }) KivoMapValue KivoMapValue::from_map(const M& m) {
    Map out;
    out.reserve(m.size());
    for (const auto& [k, v] : m) {
        out.insert_or_assign(std::string(k), KivoValue(v));
    }
    return KivoMapValue(std::move(out));
}

} // namespace kivo

template <>
struct std::hash<kivo::KivoValue> {
    size_t operator()(const kivo::KivoValue& v) const noexcept { return v.hash(); }
};
