#include "VornCore/JSON/JSONTree.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <mutex>
#include <simdjson.h>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

static_assert(sizeof(JSONNode) == 16);

// The parser and the node arrays of one tree. A finished tree hands its
// storage back to a one-slot cache, so that reading the next large document
// reuses the memory instead of touching fresh pages.
struct JSONTree::Storage {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    std::vector<char> padded; // the text and the parser's padding
    std::vector<JSONNode> nodes;
    // Member blocks, written without being cleared first: only the first
    // memberCount entries of this tree are meaningful.
    std::unique_ptr<JSONNode::Member[]> members;
    std::size_t memberCapacity = 0;
    std::size_t memberCount = 0;
    std::vector<std::uint32_t> integerZeros; // node indices of the integer zeros read
    bool mayHoldNegativeZero = false;
};

namespace {

// Past this capacity a parser's memory is given back rather than kept.
constexpr std::size_t kJSONTreeCachedCapacity = std::size_t{64} << 20;

std::mutex jsonTreeCacheLock;
std::unique_ptr<JSONTree::Storage> jsonTreeCache; // guarded by jsonTreeCacheLock

std::unique_ptr<JSONTree::Storage> takeJSONTreeStorage() {
    {
        std::lock_guard guard(jsonTreeCacheLock);
        if (jsonTreeCache)
            return std::move(jsonTreeCache);
    }
    return std::make_unique<JSONTree::Storage>();
}

void returnJSONTreeStorage(std::unique_ptr<JSONTree::Storage> storage) {
    if (!storage || storage->parser.capacity() > kJSONTreeCachedCapacity)
        return;
    storage->nodes.clear();
    storage->memberCount = 0;
    storage->integerZeros.clear();
    std::lock_guard guard(jsonTreeCacheLock);
    if (!jsonTreeCache)
        jsonTreeCache = std::move(storage);
}

// JSONNode::keyPrefix in a few instructions, for the builder and find():
// loads that overlap for the short keys, each byte put at its place.
std::uint64_t jsonKeyPrefix(std::string_view key) {
    const std::size_t n = key.size();
    const char* p = key.data();
    auto byteAt = [&](std::size_t i) {
        return std::uint64_t{static_cast<unsigned char>(p[i])} << (56 - 8 * i);
    };
    if (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if constexpr (std::endian::native == std::endian::little)
            w = std::byteswap(w);
        return w;
    }
    if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        if constexpr (std::endian::native == std::endian::little) {
            head = std::byteswap(head);
            tail = std::byteswap(tail);
        }
        return std::uint64_t{head} << 32 | std::uint64_t{tail} << (8 * (8 - n));
    }
    if (n == 0)
        return 0;
    return byteAt(0) | byteAt(n / 2) | byteAt(n - 1);
}

// Whether two keys of equal prefixes and lengths are equal: compared byte
// by byte past the prefix, as keys are short.
bool jsonSameAfterPrefix(std::string_view a, std::string_view b) {
    for (std::size_t i = 8; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Key order, mostly decided by the prefixes.
bool jsonMemberLess(const JSONNode::Member& a, const JSONNode::Member& b) {
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix;
    return a.key < b.key;
}

// True when the text holds the number token -0, which the general parser
// reads as a signed integer and the fast one cannot tell from 0. Text inside
// strings may match too; that only costs the fast path.
bool jsonNegativeZeroAt(std::string_view s, std::size_t at) {
    const std::size_t next = at + 1;
    if (next >= s.size() || s[next] != '0')
        return false;
    const char after = next + 1 < s.size() ? s[next + 1] : ' ';
    const bool startsToken = at == 0 || std::strchr("[,: \t\r\n", s[at - 1]) != nullptr;
    return startsToken && after != '.' && after != 'e' && after != 'E';
}

// `s` is followed by at least sixteen readable bytes (the parser's padding).
bool jsonTextHasNegativeZero(std::string_view s) {
#if defined(__SSE2__)
    // The places of "-0" sixteen at a time: the identifiers of a document
    // hold many hyphens, and few of them come before a zero.
    const __m128i minus = _mm_set1_epi8('-');
    const __m128i zero = _mm_set1_epi8('0');
    for (std::size_t i = 0; i < s.size(); i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + 1));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, minus), _mm_cmpeq_epi8(next, zero))));
        for (; mask != 0; mask &= mask - 1)
            if (jsonNegativeZeroAt(s, i + static_cast<std::size_t>(std::countr_zero(mask))))
                return true;
    }
    return false;
#else
    for (std::size_t at = s.find('-'); at != std::string_view::npos; at = s.find('-', at + 1))
        if (jsonNegativeZeroAt(s, at))
            return true;
    return false;
#endif
}

} // namespace

// Builds the nodes from the parser's tape: one 64-bit word per value with
// its type in the top byte (two words for a number, whose second word holds
// it), an array or object opening word whose low 32 bits give the index
// after its closing word and bits 32-55 its element or member count (a
// count of 2^24 - 1 or more is saturated), and for a string or key the
// offset of its text in the string buffer, where a 32-bit length comes
// before the bytes.
//
// The node and member arrays are reserved at the tape's length before the
// build (a value or a key takes at least one word), so they never move and
// members point at their values at once. Each object's members take a block
// of the member array of the size the tape gives, filled in document order.
class JSONTreeBuilder {
public:
    explicit JSONTreeBuilder(JSONTree::Storage& s)
        : s_(s), tape_(s.parser.doc.tape.get()), strings_(s.parser.doc.string_buf.get()) {}

    // False when an object has too many members for the tape to count.
    bool build() {
        const std::size_t words =
            static_cast<std::size_t>(tape_[0] & simdjson::internal::JSON_VALUE_MASK) + 1;
        s_.nodes.reserve(words);
        if (s_.memberCapacity < words / 2 + 1) {
            s_.members.reset(new JSONNode::Member[words / 2 + 1]);
            s_.memberCapacity = words / 2 + 1;
        }
        s_.memberCount = 0;
        s_.integerZeros.clear();
        ok_ = true;
        value(1);
        return ok_;
    }

    // Integer zeros read as signed (JSONTree::mayHoldNegativeZero()).
    void makeZerosSigned() {
        for (const std::uint32_t i : s_.integerZeros)
            s_.nodes[i].setKind(JSONNode::Kind::integer);
    }

private:
    std::string_view text(std::uint64_t word) const {
        const std::uint8_t* at = strings_ + (word & simdjson::internal::JSON_VALUE_MASK);
        std::uint32_t length;
        std::memcpy(&length, at, sizeof length);
        return {reinterpret_cast<const char*>(at + sizeof length), length};
    }

    // Builds the value at tape index t; gives the index after it. Scalars,
    // most of the nodes, are built inline in the loops over containers.
    std::size_t value(std::size_t t) {
        assert(s_.nodes.size() < s_.nodes.capacity());
        JSONNode& n = s_.nodes.emplace_back();
        const std::uint64_t word = tape_[t];
        switch (static_cast<char>(word >> 56)) {
        case 'n':
            return t + 1;
        case 't':
        case 'f':
            n.setKind(JSONNode::Kind::boolean);
            n.value_.boolean = static_cast<char>(word >> 56) == 't';
            return t + 1;
        case 'l': {
            std::int64_t i;
            std::memcpy(&i, tape_ + t + 1, sizeof i);
            if (i >= 0) {
                n.setKind(JSONNode::Kind::unsignedInteger);
                n.value_.unsignedInteger = static_cast<std::uint64_t>(i);
                if (i == 0)
                    s_.integerZeros.push_back(static_cast<std::uint32_t>(&n - s_.nodes.data()));
            } else {
                n.setKind(JSONNode::Kind::integer);
                n.value_.integer = i;
            }
            return t + 2;
        }
        case 'u':
            n.setKind(JSONNode::Kind::unsignedInteger);
            std::memcpy(&n.value_.unsignedInteger, tape_ + t + 1, sizeof n.value_.unsignedInteger);
            return t + 2;
        case 'd':
            n.setKind(JSONNode::Kind::floating);
            std::memcpy(&n.value_.floating, tape_ + t + 1, sizeof n.value_.floating);
            return t + 2;
        case '"': {
            const std::string_view chars = text(word);
            n.setKind(JSONNode::Kind::string);
            n.value_.chars = chars.data();
            n.size_ = static_cast<std::uint32_t>(chars.size());
            return t + 1;
        }
        case '[':
            array(n, t, word);
            return static_cast<std::uint32_t>(word);
        case '{':
            object(n, t, word);
            return static_cast<std::uint32_t>(word);
        default:
            assert(false && "a tape word of no known type");
            ok_ = false;
            return t + 1;
        }
    }

    [[gnu::noinline]] void array(JSONNode& n, std::size_t t, std::uint64_t word) {
        const std::size_t after = static_cast<std::uint32_t>(word);
        std::uint32_t count = 0;
        for (std::size_t i = t + 1; i + 1 < after; ++count)
            i = value(i);
        n.setKind(JSONNode::Kind::array);
        n.size_ = count;
        n.setSpan(static_cast<std::uint32_t>(s_.nodes.data() + s_.nodes.size() - &n));
    }

    [[gnu::noinline]] void object(JSONNode& n, std::size_t t, std::uint64_t word) {
        const std::size_t after = static_cast<std::uint32_t>(word);
        const std::size_t count = (word >> 32) & simdjson::internal::JSON_COUNT_MASK;
        n.setKind(JSONNode::Kind::object);
        if (count == simdjson::internal::JSON_COUNT_MASK) {
            ok_ = false; // saturated: the general parser reads it
            return;
        }
        assert(s_.memberCount + count <= s_.memberCapacity);
        JSONNode::Member* members = s_.members.get() + s_.memberCount;
        s_.memberCount += count;
        bool sorted = true;
        std::size_t k = 0;
        for (std::size_t i = t + 1; i + 1 < after && ok_; ++k) {
            const std::string_view key = text(tape_[i]);
            members[k] = {key, s_.nodes.data() + s_.nodes.size(), jsonKeyPrefix(key)};
            sorted = sorted && (k == 0 || jsonMemberLess(members[k - 1], members[k]));
            i = value(i + 1);
        }
        assert(k == count || !ok_);
        std::size_t kept = count;
        // The files this application writes have each object's keys sorted.
        if (!sorted) {
            std::stable_sort(members, members + count, jsonMemberLess);
            // A key given twice keeps its last value, as the general parser does.
            kept = 0;
            for (std::size_t i = 0; i < count; ++i) {
                if (i + 1 < count && members[i].key == members[i + 1].key)
                    continue;
                members[kept++] = members[i];
            }
        }
        n.size_ = static_cast<std::uint32_t>(kept);
        n.value_.members = members;
        n.setSpan(static_cast<std::uint32_t>(s_.nodes.data() + s_.nodes.size() - &n));
    }

    JSONTree::Storage& s_;
    const std::uint64_t* tape_;
    const std::uint8_t* strings_;
    bool ok_ = true;
};

const JSONNode& JSONNode::operator[](std::size_t index) const {
    auto it = begin();
    for (std::size_t i = 0; i < index; ++i)
        ++it;
    return *it;
}

const JSONNode* JSONNode::find(std::string_view key) const {
    const std::uint64_t prefix = jsonKeyPrefix(key);
    const Member* at = membersBegin();
    const Member* last = membersEnd();
    // A record's few keys are scanned in order, which costs less than the
    // mispredicted branches of a binary search; the prefixes decide nearly
    // every step.
    if (size_ > 24)
        at = std::partition_point(at, last, [&](const Member& m) { return m.prefix < prefix; });
    while (at != last && at->prefix < prefix)
        ++at;
    // Keys of equal prefixes and lengths of at most eight bytes are equal.
    for (; at != last && at->prefix == prefix; ++at)
        if (at->key.size() == key.size() && jsonSameAfterPrefix(at->key, key))
            return at->value;
    return nullptr;
}

JSONTree::JSONTree(std::unique_ptr<Storage> storage) : storage_(std::move(storage)) {}
JSONTree::JSONTree(JSONTree&&) noexcept = default;
JSONTree& JSONTree::operator=(JSONTree&& other) noexcept {
    if (this != &other) {
        returnJSONTreeStorage(std::move(storage_));
        storage_ = std::move(other.storage_);
    }
    return *this;
}
JSONTree::~JSONTree() {
    returnJSONTreeStorage(std::move(storage_));
}

const JSONNode& JSONTree::root() const {
    return storage_->nodes.front();
}

bool JSONTree::mayHoldNegativeZero() const {
    return storage_->mayHoldNegativeZero;
}

std::optional<JSONTree> JSONTree::parse(std::string_view bytes) {
    // Below 2^30 bytes, so that the node count fits a node's span.
    if (bytes.size() >= (std::size_t{1} << 30) - 8)
        return std::nullopt;
    auto storage = takeJSONTreeStorage();
    // The parser reads a few bytes past the end of the text.
    storage->padded.resize(bytes.size() + simdjson::SIMDJSON_PADDING);
    std::memcpy(storage->padded.data(), bytes.data(), bytes.size());
    std::memset(storage->padded.data() + bytes.size(), 0, simdjson::SIMDJSON_PADDING);
    if (storage->parser.parse(storage->padded.data(), bytes.size(), false).get(storage->root) !=
        simdjson::SUCCESS) {
        returnJSONTreeStorage(std::move(storage));
        return std::nullopt;
    }
    storage->mayHoldNegativeZero = false;
    JSONTreeBuilder builder(*storage);
    if (!builder.build()) {
        returnJSONTreeStorage(std::move(storage));
        return std::nullopt;
    }
    storage->mayHoldNegativeZero =
        !storage->integerZeros.empty() &&
        jsonTextHasNegativeZero(std::string_view(storage->padded.data(), bytes.size()));
    if (storage->mayHoldNegativeZero)
        builder.makeZerosSigned();
    return JSONTree(std::move(storage));
}

} // namespace vorn
