#include "kivo-common/value.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace kivo {

std::string& KivoStringValue::make_mut() {
    if (p_.use_count() != 1) {
        p_ = std::make_shared<std::string>(*p_);
    }
    return *p_;
}
std::string KivoStringValue::unwrap() && {
    auto p = std::move(p_);
    p_ = std::make_shared<std::string>();
    if (p.use_count() == 1) {
        return std::move(*p);
    }
    return *p;
}

std::vector<uint8_t>& KivoBinaryValue::make_mut() {
    if (p_.use_count() != 1) {
        p_ = std::make_shared<std::vector<uint8_t>>(*p_);
    }
    return *p_;
}
std::vector<uint8_t> KivoBinaryValue::unwrap() && {
    auto p = std::move(p_);
    p_ = std::make_shared<std::vector<uint8_t>>();
    if (p.use_count() == 1) {
        return std::move(*p);
    }
    return *p;
}

// ---- releasing nested payloads ----

namespace detail {

// The payloads a release owns alone, taken out of their holders so that
// destroying a payload never reaches a nested one: each is emptied of its
// solely owned nested payloads before it is freed. A payload still shared
// elsewhere is left to its other holders.
struct NestedRelease {
    std::vector<std::shared_ptr<KivoListValue::Vec>> lists;
    std::vector<std::shared_ptr<KivoMapValue::Map>> maps;

    template <class P>
    static bool owned_alone(const std::shared_ptr<P>& p) {
        return p != nullptr && p.use_count() == 1;
    }
    static bool nests(const KivoValue& v) { return v.is_list() || v.is_map(); }
    static bool holds_nested(const KivoListValue::Vec& items) { return std::ranges::any_of(items, nests); }
    static bool holds_nested(const KivoMapValue::Map& entries) {
        return std::ranges::any_of(entries, [](const auto& e) { return nests(e.second); });
    }

    void take(KivoValue& v) {
        if (KivoListValue* l = v.as_list_mut(); l != nullptr && owned_alone(l->p_)) {
            lists.push_back(std::move(l->p_));
        } else if (KivoMapValue* m = v.as_map_mut(); m != nullptr && owned_alone(m->p_)) {
            maps.push_back(std::move(m->p_));
        }
    }

    void run() {
        while (!lists.empty() || !maps.empty()) {
            if (!lists.empty()) {
                std::shared_ptr<KivoListValue::Vec> p = std::move(lists.back());
                lists.pop_back();
                for (KivoValue& v : *p) {
                    take(v);
                }
            } else {
                std::shared_ptr<KivoMapValue::Map> p = std::move(maps.back());
                maps.pop_back();
                for (auto& [key, v] : *p) {
                    take(v);
                }
            }
        }
    }

    template <class P>
    static void release(std::shared_ptr<P>& p) {
        if (!owned_alone(p) || !holds_nested(*p)) {
            return; // the plain release frees at most one level
        }
        NestedRelease r;
        if constexpr (std::is_same_v<P, KivoListValue::Vec>) {
            r.lists.push_back(std::move(p));
        } else {
            r.maps.push_back(std::move(p));
        }
        r.run();
    }
};

} // namespace detail

KivoListValue::~KivoListValue() {
    detail::NestedRelease::release(p_);
}
KivoListValue& KivoListValue::operator=(const KivoListValue& o) {
    KivoListValue old(o);
    std::swap(p_, old.p_);
    return *this;
}
KivoListValue& KivoListValue::operator=(KivoListValue&& o) noexcept {
    KivoListValue old(std::move(o));
    std::swap(p_, old.p_);
    return *this;
}

KivoMapValue::~KivoMapValue() {
    detail::NestedRelease::release(p_);
}
KivoMapValue& KivoMapValue::operator=(const KivoMapValue& o) {
    KivoMapValue old(o);
    std::swap(p_, old.p_);
    return *this;
}
KivoMapValue& KivoMapValue::operator=(KivoMapValue&& o) noexcept {
    KivoMapValue old(std::move(o));
    std::swap(p_, old.p_);
    return *this;
}

KivoListValue::Vec& KivoListValue::make_mut() {
    if (p_.use_count() != 1) {
        p_ = std::make_shared<Vec>(*p_);
    }
    return *p_;
}
KivoListValue::Vec KivoListValue::unwrap() && {
    auto p = std::move(p_);
    p_ = std::make_shared<Vec>();
    if (p.use_count() == 1) {
        return std::move(*p);
    }
    return *p;
}
bool operator==(const KivoListValue& a, const KivoListValue& b) {
    return a.p_ == b.p_ || *a.p_ == *b.p_;
}

KivoMapValue::KivoMapValue(std::vector<std::pair<std::string, KivoValue>> pairs)
    : p_(std::make_shared<Map>()) {
    p_->reserve(pairs.size());
    for (auto& [k, v] : pairs) {
        p_->insert_or_assign(std::move(k), std::move(v));
    }
}
const KivoValue* KivoMapValue::find(std::string_view key) const {
    if (p_->empty()) {
        return nullptr;
    }
    auto it = p_->find(std::string(key));
    return it == p_->end() ? nullptr : &it->second;
}
KivoMapValue::Map& KivoMapValue::make_mut() {
    if (p_.use_count() != 1) {
        p_ = std::make_shared<Map>(*p_);
    }
    return *p_;
}
KivoMapValue::Map KivoMapValue::unwrap() && {
    auto p = std::move(p_);
    p_ = std::make_shared<Map>();
    if (p.use_count() == 1) {
        return std::move(*p);
    }
    return *p;
}
bool operator==(const KivoMapValue& a, const KivoMapValue& b) {
    if (a.p_ == b.p_) {
        return true;
    }
    if (a.p_->size() != b.p_->size()) {
        return false;
    }
    for (const auto& [k, v] : *a.p_) {
        auto it = b.p_->find(k);
        if (it == b.p_->end() || !(v == it->second)) {
            return false;
        }
    }
    return true;
}

bool operator==(const KivoValue& a, const KivoValue& b) {
    // std::variant compares doubles with ==, so NaN != NaN and 0.0 == -0.0.
    return a.v_ == b.v_;
}

std::expected<double, std::string_view> KivoValue::into_double() && {
    if (const auto* d = as_double()) {
        return *d;
    }
    return std::unexpected("not a double");
}
std::expected<int32_t, std::string_view> KivoValue::into_i32() && {
    if (const auto* i = as_i64()) {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(*i)));
    }
    return std::unexpected("not a i32");
}
std::expected<bool, std::string_view> KivoValue::into_bool() && {
    if (const auto* b = as_bool()) {
        return *b;
    }
    return std::unexpected("not a bool");
}
std::expected<KivoStringValue, std::string_view> KivoValue::into_string() && {
    if (auto* s = as_string_mut()) {
        return std::move(*s);
    }
    return std::unexpected("not a string");
}
std::expected<KivoBinaryValue, std::string_view> KivoValue::into_binary() && {
    if (auto* s = as_binary_mut()) {
        return std::move(*s);
    }
    return std::unexpected("not a binary");
}
std::expected<KivoListValue, std::string_view> KivoValue::into_list() && {
    if (auto* s = as_list_mut()) {
        return std::move(*s);
    }
    return std::unexpected("not a list");
}
std::expected<KivoMapValue, std::string_view> KivoValue::into_map() && {
    if (auto* s = as_map_mut()) {
        return std::move(*s);
    }
    return std::unexpected("not a map");
}
std::expected<ContainerID, std::string_view> KivoValue::into_container() && {
    if (auto* c = std::get_if<ContainerID>(&v_)) {
        return std::move(*c);
    }
    return std::unexpected("not a container");
}

const KivoValue* KivoValue::get_by_key(std::string_view key) const {
    if (const auto* m = as_map()) {
        return m->find(key);
    }
    return nullptr;
}

const KivoValue& KivoValue::operator[](std::string_view key) const {
    static const KivoValue kNull;
    const KivoValue* v = get_by_key(key);
    return v ? *v : kNull;
}

void KivoValue::visit_children(const std::function<void(const KivoValue&)>& visit) const {
    if (const auto* l = as_list()) {
        for (const auto& v : l->get()) {
            visit(v);
        }
    } else if (const auto* m = as_map()) {
        for (const auto& [k, v] : m->get()) {
            visit(v);
        }
    }
}

size_t KivoValue::get_depth() const {
    std::vector<std::pair<const KivoValue*, size_t>> stack{{this, 0}};
    size_t result = 0;
    while (!stack.empty()) {
        auto [v, d] = stack.back();
        stack.pop_back();
        if (const auto* l = v->as_list()) {
            result = std::max(result, d + 1);
            for (const auto& c : l->get()) {
                stack.emplace_back(&c, d + 1);
            }
        } else if (const auto* m = v->as_map()) {
            result = std::max(result, d + 1);
            for (const auto& [k, c] : m->get()) {
                stack.emplace_back(&c, d + 1);
            }
        }
    }
    return result;
}

namespace {
inline void mix(size_t& seed, size_t v) {
    seed ^= v + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
}
} // namespace

size_t KivoValue::hash() const {
    size_t seed = 0;
    mix(seed, v_.index());
    switch (kind()) {
    case Kind::Null:
        break;
    case Kind::Bool:
        mix(seed, *as_bool() ? 1 : 0);
        break;
    case Kind::Double:
        mix(seed, std::bit_cast<uint64_t>(*as_double()));
        break;
    case Kind::I64:
        mix(seed, static_cast<size_t>(*as_i64()));
        break;
    case Kind::Binary:
        mix(seed, std::hash<std::string_view>{}(std::string_view(
                      reinterpret_cast<const char*>(as_binary()->get().data()), as_binary()->size())));
        break;
    case Kind::String:
        mix(seed, std::hash<std::string_view>{}(as_string()->as_str()));
        break;
    case Kind::List:
        mix(seed, as_list()->size());
        for (const auto& v : as_list()->get()) {
            mix(seed, v.hash());
        }
        break;
    case Kind::Map: {
        // Order-independent, since equal maps may iterate differently.
        size_t sum = 0;
        for (const auto& [k, v] : as_map()->get()) {
            size_t e = std::hash<std::string>{}(k);
            mix(e, v.hash());
            sum += e;
        }
        mix(seed, as_map()->size());
        mix(seed, sum);
        break;
    }
    case Kind::Container:
        mix(seed, std::hash<ContainerID>{}(*as_container()));
        break;
    }
    return seed;
}

std::optional<KivoValue> default_value(ContainerType type) {
    switch (type.kind()) {
    case ContainerType::Kind::Text:
        return KivoValue(KivoStringValue());
    case ContainerType::Kind::Map:
        return KivoValue(KivoMapValue());
    case ContainerType::Kind::List:
    case ContainerType::Kind::MovableList:
    case ContainerType::Kind::Tree:
        return KivoValue(KivoListValue());
    case ContainerType::Kind::Counter:
        return KivoValue(0.0);
    case ContainerType::Kind::Unknown:
        return std::nullopt;
    }
    return std::nullopt;
}

std::string KivoValue::debug_string() const {
    switch (kind()) {
    case Kind::Null:
        return "Null";
    case Kind::Bool:
        return *as_bool() ? "Bool(true)" : "Bool(false)";
    case Kind::Double: {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, *as_double());
        std::string s(buf, r.ptr);
        if (s.find_first_of(".enai") == std::string::npos) {
            s += ".0";
        }
        return "Double(" + s + ")";
    }
    case Kind::I64:
        return "I64(" + std::to_string(*as_i64()) + ")";
    case Kind::Binary: {
        std::string s = "Binary([";
        bool first = true;
        for (auto b : as_binary()->get()) {
            s += first ? "" : ", ";
            first = false;
            s += std::to_string(b);
        }
        return s + "])";
    }
    case Kind::String:
        return "String(" + debug_quote(as_string()->as_str()) + ")";
    case Kind::List: {
        std::string s = "List([";
        bool first = true;
        for (const auto& v : as_list()->get()) {
            s += first ? "" : ", ";
            first = false;
            s += v.debug_string();
        }
        return s + "])";
    }
    case Kind::Map: {
        std::string s = "Map({";
        bool first = true;
        for (const auto& [k, v] : as_map()->get()) {
            s += first ? "" : ", ";
            first = false;
            s += debug_quote(k) + ": " + v.debug_string();
        }
        return s + "})";
    }
    case Kind::Container:
        return "Container(" + as_container()->to_string() + ")";
    }
    return "Null";
}

std::ostream& operator<<(std::ostream& os, const KivoValue& v) {
    return os << v.debug_string();
}

} // namespace kivo
