#include "kivo-kv-store/block.h"

#include <xxhash.h>

#include "kivo-common/internal_error.h"
#include "kivo-kv-store/le_bytes.h"

namespace kivo {
namespace {

KivoError corrupt(const std::string& what) {
    return KivoError::DecodeError{"Invalid block: " + what};
}

} // namespace

uint32_t kv_checksum(std::span<const uint8_t> bytes) {
    return XXH32(bytes.data(), bytes.size(), kSsTableMagicSeed);
}

uint8_t shared_prefix_len(std::span<const uint8_t> key, std::span<const uint8_t> first_key) {
    const size_t n = std::min(key.size(), first_key.size());
    for (size_t i = 0; i < n; ++i) {
        if (i == 255) {
            return 255;
        }
        if (key[i] != first_key[i]) {
            return static_cast<uint8_t>(i);
        }
    }
    // The shorter key is a prefix of the longer one: store the whole key.
    return 0;
}

const SharedBytes& Block::first_key() const {
    if (const auto* n = normal()) {
        return n->first_key;
    }
    return large()->key;
}

const SharedBytes& Block::data() const {
    if (const auto* n = normal()) {
        return n->data;
    }
    return large()->value;
}

SharedBytes Block::last_key() const {
    if (const auto* l = large()) {
        return l->key;
    }
    const Normal& n = *normal();
    if (n.offsets.size() <= 1) {
        return n.first_key;
    }
    const uint8_t* e = n.data.data() + n.offsets.back();
    const size_t p = e[0];
    const size_t s = le_bytes::get_u16(e + 1);
    std::vector<uint8_t> key(n.first_key.begin(), n.first_key.begin() + p);
    key.insert(key.end(), e + 3, e + 3 + s);
    return SharedBytes(std::move(key));
}

CompressionType Block::encode(std::vector<uint8_t>& out, CompressionType kind) const {
    const std::optional<Encoded>& enc = is_large() ? large()->encoded : normal()->encoded;
    if (enc && enc->kind == kind) {
        out.insert(out.end(), enc->stored.begin(), enc->stored.end());
        return kind;
    }
    std::vector<uint8_t> body;
    if (const auto* n = normal()) {
        body.reserve(n->data.size() + 2 * n->offsets.size() + 2);
        body.insert(body.end(), n->data.begin(), n->data.end());
        for (uint16_t o : n->offsets) {
            le_bytes::put_u16(body, o);
        }
        le_bytes::put_u16(body, static_cast<uint16_t>(n->offsets.size()));
    } else {
        body = large()->value.to_vec();
    }
    const size_t start = out.size();
    CompressionType used = compress::compress(out, body, kind);
    if (used == CompressionType::LZ4 && out.size() - start > body.size()) {
        out.resize(start);
        out.insert(out.end(), body.begin(), body.end());
        used = CompressionType::None;
    }
    le_bytes::put_u32(out, kv_checksum(std::span(out).subspan(start)));
    return used;
}

std::expected<Block, KivoError> Block::decode(const SharedBytes& stored, bool is_large,
                                              const SharedBytes& first_key, CompressionType kind) {
    if (stored.size() < 4) {
        return std::unexpected(corrupt("shorter than its checksum"));
    }
    const size_t body_len = stored.size() - 4;
    if (kv_checksum(stored.span().first(body_len)) != le_bytes::get_u32(stored.data() + body_len)) {
        return std::unexpected(KivoError::DecodeChecksumMismatchError{});
    }
    std::vector<uint8_t> plain;
    if (auto r = compress::decompress(plain, stored.span().first(body_len), kind); !r) {
        return std::unexpected(r.error());
    }
    if (first_key.empty()) {
        return std::unexpected(corrupt("empty first key"));
    }
    Encoded enc{stored, kind};
    if (is_large) {
        return Block(Large{first_key, SharedBytes(std::move(plain)), std::move(enc)});
    }
    if (plain.size() < 2) {
        return std::unexpected(corrupt("no entry count"));
    }
    const size_t n = le_bytes::get_u16(plain.data() + plain.size() - 2);
    if (n == 0 || 2 * n + 2 > plain.size()) {
        return std::unexpected(corrupt("entry count does not fit"));
    }
    const size_t data_len = plain.size() - 2 - 2 * n;
    if (data_len > 0xFFFF) {
        return std::unexpected(corrupt("entry section too long"));
    }
    std::vector<uint16_t> offsets(n);
    for (size_t i = 0; i < n; ++i) {
        offsets[i] = le_bytes::get_u16(plain.data() + data_len + 2 * i);
    }
    // Every entry must lie inside the entry section, in order, with its
    // header and suffix before the next entry, and its key must be above
    // the one before: lookups and scans rely on that order.
    if (offsets[0] != 0) {
        return std::unexpected(corrupt("first offset is not 0"));
    }
    std::vector<uint8_t> prev(first_key.begin(), first_key.end());
    std::vector<uint8_t> key;
    for (size_t i = 1; i < n; ++i) {
        const size_t start = offsets[i];
        const size_t end = i + 1 < n ? offsets[i + 1] : data_len;
        if (start < offsets[i - 1] || end < start || end > data_len || end - start < 3) {
            return std::unexpected(corrupt("offsets out of range"));
        }
        const size_t p = plain[start];
        const size_t s = le_bytes::get_u16(plain.data() + start + 1);
        if (p > first_key.size() || 3 + s > end - start || p + s == 0) {
            return std::unexpected(corrupt("entry header out of range"));
        }
        key.assign(first_key.begin(), first_key.begin() + static_cast<std::ptrdiff_t>(p));
        key.insert(key.end(), plain.begin() + static_cast<std::ptrdiff_t>(start + 3),
                   plain.begin() + static_cast<std::ptrdiff_t>(start + 3 + s));
        if (compare_bytes(key, prev) <= 0) {
            return std::unexpected(corrupt("keys out of order"));
        }
        std::swap(prev, key);
    }
    plain.resize(data_len);
    return Block(Normal{SharedBytes(std::move(plain)), std::move(offsets), first_key, std::move(enc)});
}

Block Block::empty(const SharedBytes& first_key) {
    return Block(Normal{SharedBytes(), {}, first_key, std::nullopt});
}

bool BlockBuilder::add(std::span<const uint8_t> key, std::span<const uint8_t> value) {
    if (first_key_.empty()) {
        if (value.size() > block_size_) {
            data_.assign(value.begin(), value.end());
            is_large_ = true;
            first_key_ = SharedBytes::copy_from(key);
            return true;
        }
        first_key_ = SharedBytes::copy_from(key);
        offsets_.push_back(static_cast<uint16_t>(data_.size()));
        data_.insert(data_.end(), value.begin(), value.end());
        return true;
    }
    if (estimated_size() + key.size() + value.size() + 3 > block_size_) {
        return false;
    }
    offsets_.push_back(static_cast<uint16_t>(data_.size()));
    const uint8_t p = shared_prefix_len(key, first_key_);
    const size_t s = key.size() - p;
    data_.push_back(p);
    le_bytes::put_u16(data_, static_cast<uint16_t>(s));
    data_.insert(data_.end(), key.begin() + p, key.end());
    data_.insert(data_.end(), value.begin(), value.end());
    return true;
}

Block BlockBuilder::build() && {
    if (is_large_) {
        return Block(Block::Large{std::move(first_key_), SharedBytes(std::move(data_)), std::nullopt});
    }
    if (offsets_.empty()) {
        panic("BlockBuilder::build on an empty builder");
    }
    return Block(Block::Normal{SharedBytes(std::move(data_)), std::move(offsets_), std::move(first_key_),
                               std::nullopt});
}

} // namespace kivo
