#include "kivo-common/internal_string.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace kivo {

namespace internal_string {

struct alignas(8) Entry {
    std::atomic<uint64_t> count;
    std::string text;
};

namespace {

struct EntryHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    size_t operator()(const Entry* e) const noexcept { return (*this)(std::string_view(e->text)); }
};
struct EntryEq {
    using is_transparent = void;
    static std::string_view view(std::string_view s) { return s; }
    static std::string_view view(const Entry* e) { return e->text; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
        return view(a) == view(b);
    }
};

struct Interner {
    std::mutex mutex;
    std::unordered_set<Entry*, EntryHash, EntryEq> set;
    size_t sweep_threshold = 65536;

    // Entries the set can hold before it must grow.
    size_t capacity() const {
        return static_cast<size_t>(static_cast<float>(set.bucket_count()) * set.max_load_factor());
    }
};

Interner& interner() {
    // Never destroyed: handles may be released during static destruction.
    static Interner* instance = new Interner();
    return *instance;
}

void free_entry(Entry* e) {
    delete e;
}

} // namespace

Entry* get_or_init_internalized_string(std::string_view text) {
    Interner& in = interner();
    std::lock_guard lock(in.mutex);
    if (!in.set.empty()) {
        auto it = in.set.find(text);
        if (it != in.set.end()) {
            (*it)->count.fetch_add(1, std::memory_order_relaxed);
            return *it;
        }
    }
    auto* entry = new Entry{{2}, std::string(text)};
    in.set.insert(entry);
    if (in.capacity() >= in.sweep_threshold) {
        size_t removed = 0;
        for (auto it = in.set.begin(); it != in.set.end();) {
            if ((*it)->count.load(std::memory_order_acquire) == 1) {
                free_entry(*it);
                it = in.set.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
        if (removed > in.set.size() / 2) {
            in.set.rehash(0);
        }
        in.sweep_threshold *= 2;
    }
    return entry;
}

bool interner_contains(std::string_view text) {
    Interner& in = interner();
    std::lock_guard lock(in.mutex);
    return in.set.find(text) != in.set.end();
}

size_t interner_len() {
    Interner& in = interner();
    std::lock_guard lock(in.mutex);
    return in.set.size();
}

namespace {
void release_shared(Entry* e) {
    if (e->count.load(std::memory_order_acquire) != 2) {
        if (e->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            free_entry(e);
        }
        return;
    }
    Interner& in = interner();
    std::lock_guard lock(in.mutex);
    auto it = in.set.find(std::string_view(e->text));
    if (it != in.set.end() && *it == e) {
        in.set.erase(it);
        e->count.fetch_sub(1, std::memory_order_acq_rel); // the set's hold
    }
    if (e->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        free_entry(e);
    }
    size_t cap = in.capacity();
    if (cap >= 129 && in.set.size() < cap / 2) {
        in.set.rehash(0);
    }
}
} // namespace

} // namespace internal_string

using internal_string::Entry;

InternalString::InternalString(std::string_view text) {
    if (text.size() <= 7) {
        uint64_t w = 1 | (static_cast<uint64_t>(text.size()) << 4);
        for (size_t i = 0; i < text.size(); ++i) {
            w |= static_cast<uint64_t>(static_cast<uint8_t>(text[i])) << (8 * (i + 1));
        }
        word_ = w;
    } else {
        word_ = reinterpret_cast<uint64_t>(internal_string::get_or_init_internalized_string(text));
    }
}

InternalString::InternalString(const InternalString& other) : word_(other.word_) {
    if (!is_inline()) {
        reinterpret_cast<Entry*>(word_)->count.fetch_add(1, std::memory_order_relaxed);
    }
}

InternalString& InternalString::operator=(const InternalString& other) {
    if (this != &other) {
        InternalString copy(other);
        *this = std::move(copy);
    }
    return *this;
}

InternalString& InternalString::operator=(InternalString&& other) noexcept {
    if (this != &other) {
        release();
        word_ = other.word_;
        other.word_ = 1;
    }
    return *this;
}

void InternalString::release() {
    if (!is_inline()) {
        internal_string::release_shared(reinterpret_cast<Entry*>(word_));
        word_ = 1;
    }
}

std::string_view InternalString::as_str() const {
    if (is_inline()) {
        size_t len = (word_ >> 4) & 0xF;
        // Bytes 1..7 of the word in memory order on a little-endian machine;
        // build the view from a pointer into the word itself.
        const char* bytes = reinterpret_cast<const char*>(&word_) + 1;
        static_assert(std::endian::native == std::endian::little);
        return std::string_view(bytes, len);
    }
    return reinterpret_cast<const Entry*>(word_)->text;
}

std::optional<uint64_t> InternalString::shared_count() const {
    if (is_inline()) {
        return std::nullopt;
    }
    return reinterpret_cast<const Entry*>(word_)->count.load(std::memory_order_acquire);
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

std::string debug_quote(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

std::string InternalString::debug_string() const {
    return "InternalString(" + debug_quote(as_str()) + ")";
}

std::ostream& operator<<(std::ostream& os, const InternalString& s) {
    return os << s.as_str();
}

} // namespace kivo
