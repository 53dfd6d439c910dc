#include "VornCore/JSON/JSONTree.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <simdjson.h>
#include <string>
#include <vector>

namespace vorn {

// The parser and the node arrays of one tree. A finished tree hands its
// storage back to a one-slot cache, so that reading the next large document
// reuses the memory instead of touching fresh pages.
struct JSONTree::Storage {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    std::vector<char> padded; // the text and the parser's padding
    std::vector<JSONNode> nodes;
    std::vector<JSONNode::Member> members;
    std::vector<std::uint32_t> memberValues; // node index of members[i].value while building
    std::vector<JSONNode::Member> pending;   // members of the objects being built, innermost last
    std::vector<std::uint32_t> pendingValues;
    bool sawIntegerZero = false;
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
    storage->members.clear();
    storage->memberValues.clear();
    std::lock_guard guard(jsonTreeCacheLock);
    if (!jsonTreeCache)
        jsonTreeCache = std::move(storage);
}

// JSONNode::keyPrefix in two instructions, for the builder and find().
std::uint64_t jsonKeyPrefix(std::string_view key) {
    std::uint64_t p = 0;
    std::memcpy(&p, key.data(), std::min<std::size_t>(key.size(), 8));
    if constexpr (std::endian::native == std::endian::little)
        p = std::byteswap(p);
    return p;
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
bool jsonTextHasNegativeZero(std::string_view s) {
    const char* p = s.data();
    const char* end = p + s.size();
    while ((p = static_cast<const char*>(std::memchr(p, '-', static_cast<std::size_t>(end - p)))) !=
           nullptr) {
        const char* next = p + 1;
        if (next < end && *next == '0') {
            const char after = next + 1 < end ? next[1] : ' ';
            const bool startsToken = p == s.data() || std::strchr("[,: \t\r\n", p[-1]) != nullptr;
            if (startsToken && after != '.' && after != 'e' && after != 'E')
                return true;
        }
        p = next;
    }
    return false;
}

} // namespace

class JSONTreeBuilder {
public:
    explicit JSONTreeBuilder(JSONTree::Storage& s) : s_(s) {}

    void build(simdjson::dom::element e) {
        using simdjson::dom::element_type;
        const auto index = static_cast<std::uint32_t>(s_.nodes.size());
        s_.nodes.emplace_back();
        switch (e.type()) {
        case element_type::NULL_VALUE:
            break;
        case element_type::BOOL:
            node(index).kind_ = JSONNode::Kind::boolean;
            node(index).value_.boolean = bool(e);
            break;
        case element_type::INT64: {
            const std::int64_t i = int64_t(e);
            if (i >= 0) {
                node(index).kind_ = JSONNode::Kind::unsignedInteger;
                node(index).value_.unsignedInteger = static_cast<std::uint64_t>(i);
                s_.sawIntegerZero = s_.sawIntegerZero || i == 0;
            } else {
                node(index).kind_ = JSONNode::Kind::integer;
                node(index).value_.integer = i;
            }
            break;
        }
        case element_type::UINT64:
            node(index).kind_ = JSONNode::Kind::unsignedInteger;
            node(index).value_.unsignedInteger = uint64_t(e);
            break;
        case element_type::DOUBLE:
            node(index).kind_ = JSONNode::Kind::floating;
            node(index).value_.floating = double(e);
            break;
        case element_type::STRING: {
            std::string_view text = e.get_string().value_unsafe();
            node(index).kind_ = JSONNode::Kind::string;
            node(index).value_.chars = text.data();
            node(index).size_ = static_cast<std::uint32_t>(text.size());
            break;
        }
        case element_type::ARRAY: {
            std::uint32_t count = 0;
            const simdjson::dom::array elements = e.get_array().value_unsafe();
            for (simdjson::dom::element child : elements) {
                build(child);
                ++count;
            }
            node(index).kind_ = JSONNode::Kind::array;
            node(index).size_ = count;
            break;
        }
        case element_type::OBJECT: {
            const simdjson::dom::object members = e.get_object().value_unsafe();
            object(index, members);
            break;
        }
        }
        node(index).span_ = static_cast<std::uint32_t>(s_.nodes.size()) - index;
    }

    // Turns the indices kept while building into pointers, once the node
    // array no longer moves.
    void finish() {
        JSONNode* nodes = s_.nodes.data();
        for (std::size_t i = 0; i < s_.members.size(); ++i)
            s_.members[i].value = nodes + s_.memberValues[i];
        for (JSONNode& n : s_.nodes)
            if (n.kind_ == JSONNode::Kind::object)
                n.value_.members = s_.members.data() + n.value_.unsignedInteger;
    }

    static void makeZeroSigned(JSONNode& n) {
        if (n.kind_ == JSONNode::Kind::unsignedInteger && n.value_.unsignedInteger == 0)
            n.kind_ = JSONNode::Kind::integer;
    }

private:
    JSONNode& node(std::uint32_t i) { return s_.nodes[i]; }

    void object(std::uint32_t index, simdjson::dom::object o) {
        const std::size_t base = s_.pending.size();
        for (simdjson::dom::key_value_pair field : o) {
            const auto valueIndex = static_cast<std::uint32_t>(s_.nodes.size());
            build(field.value);
            s_.pending.push_back({field.key, nullptr, jsonKeyPrefix(field.key)});
            s_.pendingValues.push_back(valueIndex);
        }
        const std::size_t count = s_.pending.size() - base;
        // Sort this object's members by key unless the text had them sorted
        // already (the files this application writes do).
        bool sorted = true;
        for (std::size_t i = base + 1; i < base + count && sorted; ++i)
            sorted = jsonMemberLess(s_.pending[i - 1], s_.pending[i]);
        const auto first = static_cast<std::uint32_t>(s_.members.size());
        if (sorted) {
            s_.members.insert(s_.members.end(), s_.pending.begin() + static_cast<std::ptrdiff_t>(base),
                              s_.pending.end());
            s_.memberValues.insert(s_.memberValues.end(),
                                   s_.pendingValues.begin() + static_cast<std::ptrdiff_t>(base),
                                   s_.pendingValues.end());
        } else {
            std::vector<std::size_t> order(count);
            for (std::size_t i = 0; i < count; ++i)
                order[i] = base + i;
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return jsonMemberLess(s_.pending[a], s_.pending[b]);
            });
            // A key given twice keeps its last value, as the general parser does.
            for (std::size_t i = 0; i < count; ++i) {
                if (i + 1 < count && s_.pending[order[i]].key == s_.pending[order[i + 1]].key)
                    continue;
                s_.members.push_back(s_.pending[order[i]]);
                s_.memberValues.push_back(s_.pendingValues[order[i]]);
            }
        }
        s_.pending.resize(base);
        s_.pendingValues.resize(base);
        node(index).kind_ = JSONNode::Kind::object;
        node(index).size_ = static_cast<std::uint32_t>(s_.members.size()) - first;
        node(index).value_.unsignedInteger = first; // made a pointer in finish()
    }

    JSONTree::Storage& s_;
};

const JSONNode& JSONNode::operator[](std::size_t index) const {
    auto it = begin();
    for (std::size_t i = 0; i < index; ++i)
        ++it;
    return *it;
}

const JSONNode* JSONNode::find(std::string_view key) const {
    const Member probe{key, nullptr, jsonKeyPrefix(key)};
    const Member* last = membersEnd();
    const Member* at = std::lower_bound(membersBegin(), last, probe, jsonMemberLess);
    if (at == last || at->prefix != probe.prefix || at->key != key)
        return nullptr;
    return at->value;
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
    if (bytes.size() >= std::numeric_limits<std::uint32_t>::max() / 2)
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
    storage->sawIntegerZero = false;
    storage->mayHoldNegativeZero = false;
    storage->nodes.reserve(bytes.size() / 8);
    JSONTreeBuilder builder(*storage);
    builder.build(storage->root);
    builder.finish();
    storage->mayHoldNegativeZero = storage->sawIntegerZero && jsonTextHasNegativeZero(bytes);
    if (storage->mayHoldNegativeZero) {
        for (JSONNode& n : storage->nodes)
            builder.makeZeroSigned(n);
    }
    return JSONTree(std::move(storage));
}

} // namespace vorn
