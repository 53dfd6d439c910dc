#include "kivo-internal/oplog/change_store/block_meta_encode.h"

#include "kivo-columnar/column.h"
#include "kivo-columnar/strategy/delta_of_delta.h"
#include "kivo-columnar/strategy/rle.h"
#include "kivo-internal/oplog/change_store/block_encode.h"

#include <cstring>
#include <limits>

namespace kivo {

BlockHead::BlockHead(const BlockHead& other)
    : peer(other.peer), peers(other.peers), counters(other.counters), lamports(other.lamports),
      deps(other.deps), change_count(other.change_count) {
    std::lock_guard lock(other.cells_);
    keys_ = other.keys_;
    cids_ = other.cids_;
}

BlockHead& BlockHead::operator=(const BlockHead& other) {
    if (this == &other) {
        return *this;
    }
    BlockHead copy(other);
    std::scoped_lock lock(cells_);
    peer = copy.peer;
    peers = std::move(copy.peers);
    counters = std::move(copy.counters);
    lamports = std::move(copy.lamports);
    deps = std::move(copy.deps);
    change_count = copy.change_count;
    keys_ = copy.keys_;
    cids_ = copy.cids_;
    return *this;
}

std::expected<std::shared_ptr<const std::vector<InternalString>>, KivoError>
BlockHead::keys(std::span<const std::uint8_t> keys_bytes) const {
    std::lock_guard lock(cells_);
    if (!keys_) {
        auto keys = block_encode::decode_keys(keys_bytes);
        if (!keys) {
            return std::unexpected(std::move(keys.error()));
        }
        keys_ = std::make_shared<const std::vector<InternalString>>(std::move(*keys));
    }
    return keys_;
}

std::expected<std::shared_ptr<const std::vector<ContainerID>>, KivoError>
BlockHead::container_ids(std::span<const std::uint8_t> cids_bytes,
                         std::span<const std::uint8_t> keys_bytes) const {
    auto keys = this->keys(keys_bytes);
    if (!keys) {
        return std::unexpected(std::move(keys.error()));
    }
    std::lock_guard lock(cells_);
    if (!cids_) {
        auto cids = block_encode::decode_container_ids(cids_bytes, peers, **keys);
        if (!cids) {
            return std::unexpected(std::move(cids.error()));
        }
        cids_ = std::make_shared<const std::vector<ContainerID>>(std::move(*cids));
    }
    return cids_;
}

namespace block_meta_encode {

namespace {

KivoError meta_error(const std::string& what) {
    return KivoError(KivoError::DecodeError{"Decode block meta error: " + what});
}

} // namespace

EncodedBlockMeta encode_block_meta(std::span<const Change> changes, ValueRegister<PeerID>& peers) {
    if (changes.empty()) {
        panic("Empty block");
    }
    const PeerID self = changes.front().id.peer;
    columnar::ColumnarEncoder lengths;
    columnar::DeltaOfDeltaEncoder lamports;
    columnar::DeltaOfDeltaEncoder timestamps;
    columnar::RleEncoder<std::uint32_t> msg_lens;
    std::vector<std::uint8_t> msg_bytes;
    columnar::BoolRleEncoder self_flags;
    columnar::RleEncoder<std::uint64_t> dep_counts;
    columnar::RleEncoder<std::uint64_t> dep_peers;
    columnar::DeltaOfDeltaEncoder dep_counters;

    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        if (i + 1 < changes.size()) {
            lengths.write_u64(c.atom_len());
            if (!lamports.append(c.lamport)) {
                panic_err("lamport column");
            }
        }
        if (!timestamps.append(c.timestamp)) {
            // Timestamps so far apart that their steps overflow 64 bits
            // cannot come from a clock.
            panic_err("timestamp column");
        }
        if (c.commit_msg && !c.commit_msg->empty()) {
            msg_lens.append(std::uint32_t(c.commit_msg->size()));
            msg_bytes.insert(msg_bytes.end(), c.commit_msg->begin(), c.commit_msg->end());
        } else {
            msg_lens.append(0);
        }
        bool self_dep = false;
        std::uint64_t others = 0;
        for (const ID& dep : c.deps.ids()) {
            if (dep.peer == self) {
                self_dep = true;
                continue;
            }
            dep_peers.append(peers.register_value(dep.peer));
            if (!dep_counters.append(dep.counter)) {
                panic_err("dependency column");
            }
            ++others;
        }
        self_flags.append(self_dep);
        dep_counts.append(others);
    }

    EncodedBlockMeta out;
    columnar::ColumnarEncoder header;
    header.write_usize(peers.size());
    for (PeerID p : peers.values()) {
        for (int b = 0; b < 8; ++b) {
            header.write_u8(std::uint8_t(p >> (8 * b)));
        }
    }
    header.write_raw(lengths.bytes());
    header.write_raw(std::move(self_flags).finish());
    header.write_raw(std::move(dep_counts).finish());
    header.write_raw(std::move(dep_peers).finish());
    header.write_raw(std::move(dep_counters).finish());
    header.write_raw(std::move(lamports).finish());
    out.header = std::move(header).into_bytes();

    columnar::ColumnarEncoder meta;
    meta.write_raw(std::move(timestamps).finish());
    meta.write_raw(std::move(msg_lens).finish());
    meta.write_raw(msg_bytes);
    out.change_meta = std::move(meta).into_bytes();
    return out;
}

std::expected<BlockHead, KivoError> decode_block_meta(std::span<const std::uint8_t> bytes,
                                                      std::uint32_t change_count, std::uint32_t counter_start,
                                                      std::uint32_t counter_len, std::uint32_t lamport_start,
                                                      std::uint32_t lamport_len) {
    const std::size_t n = change_count;
    if (n == 0) {
        return std::unexpected(meta_error("empty block"));
    }
    // Counters are non-negative 32-bit numbers, Lamport times unsigned ones;
    // a range that leaves them cannot come from a history.
    if (std::uint64_t(counter_start) + counter_len > std::uint64_t(std::numeric_limits<Counter>::max())) {
        return std::unexpected(meta_error("counter range"));
    }
    if (std::uint64_t(lamport_start) + lamport_len > std::uint64_t(std::numeric_limits<Lamport>::max())) {
        return std::unexpected(meta_error("lamport range"));
    }
    columnar::Cursor cursor(bytes);
    auto peer_count = cursor.read_varint_u64();
    if (!peer_count || *peer_count == 0 || *peer_count > cursor.remaining() / 8) {
        return std::unexpected(meta_error("peers"));
    }
    BlockHead head;
    head.change_count = n;
    head.peers.reserve(*peer_count);
    for (std::uint64_t i = 0; i < *peer_count; ++i) {
        auto raw = cursor.try_take_n(8);
        PeerID p = 0;
        for (int b = 7; b >= 0; --b) {
            p = (p << 8) | (*raw)[b];
        }
        head.peers.push_back(p);
    }
    head.peer = head.peers[0];

    // Change lengths; each takes at least one byte.
    if (n - 1 > cursor.remaining()) {
        return std::unexpected(meta_error("change lengths"));
    }
    std::vector<std::uint64_t> lengths;
    lengths.reserve(n);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        auto len = cursor.read_varint_u32();
        if (!len) {
            return std::unexpected(meta_error("change lengths"));
        }
        lengths.push_back(*len);
        sum += *len;
    }
    if (sum > counter_len) {
        return std::unexpected(meta_error("change lengths exceed the block"));
    }
    lengths.push_back(counter_len - sum);

    auto flags = columnar::BoolRleDecoder(cursor.finalize()).take_n_finalize(n);
    if (!flags) {
        return std::unexpected(meta_error(flags.error().to_string()));
    }
    auto counts = columnar::RleDecoder<std::uint64_t>(flags->second).take_n_finalize(n);
    if (!counts) {
        return std::unexpected(meta_error(counts.error().to_string()));
    }
    std::uint64_t other_deps = 0;
    for (std::uint64_t c : counts->first) {
        other_deps += c;
        if (other_deps > counts->second.size()) {
            // Each dependency peer takes at least part of a byte run; far more
            // than the rest of the bytes cannot be real.
            if (other_deps > 8 * counts->second.size() + 64) {
                return std::unexpected(meta_error("dependency counts"));
            }
        }
    }
    auto dep_peers = columnar::RleDecoder<std::uint64_t>(counts->second).take_n_finalize(other_deps);
    if (!dep_peers) {
        return std::unexpected(meta_error(dep_peers.error().to_string()));
    }
    auto dep_counter_dec = columnar::DeltaOfDeltaDecoder::new_(dep_peers->second);
    if (!dep_counter_dec) {
        return std::unexpected(meta_error(dep_counter_dec.error().to_string()));
    }
    auto dep_counters = std::move(*dep_counter_dec).take_n_finalize_i64(other_deps);
    if (!dep_counters) {
        return std::unexpected(meta_error(dep_counters.error().to_string()));
    }

    head.deps.reserve(n);
    head.counters.reserve(n + 1);
    std::int64_t c = counter_start;
    std::size_t dep_i = 0;
    for (std::size_t i = 0; i < n; ++i) {
        head.counters.push_back(Counter(c));
        std::vector<ID> ids;
        if (flags->first[i]) {
            // The operation just before; the first counter has none.
            if (c == 0) {
                return std::unexpected(meta_error("dependency"));
            }
            ids.emplace_back(head.peers[0], Counter(c - 1));
        }
        for (std::uint64_t k = 0; k < counts->first[i]; ++k, ++dep_i) {
            const std::uint64_t pi = dep_peers->first[dep_i];
            const std::int64_t ctr = dep_counters->first[dep_i];
            // A dependency on the block's own peer can only be the
            // operation just before, which the flag above stands for.
            if (pi >= head.peers.size() || head.peers[pi] == head.peer || ctr < 0 ||
                ctr > std::numeric_limits<Counter>::max()) {
                return std::unexpected(meta_error("dependency"));
            }
            ids.emplace_back(head.peers[pi], Counter(ctr));
        }
        head.deps.emplace_back(std::move(ids));
        c += std::int64_t(lengths[i]);
    }
    head.counters.push_back(Counter(std::int64_t(counter_start) + counter_len));

    auto lamport_dec = columnar::DeltaOfDeltaDecoder::new_(dep_counters->second);
    if (!lamport_dec) {
        return std::unexpected(meta_error(lamport_dec.error().to_string()));
    }
    auto lamports = std::move(*lamport_dec).take_n_finalize(n - 1);
    if (!lamports) {
        return std::unexpected(meta_error(lamports.error().to_string()));
    }
    head.lamports = std::move(lamports->first);
    const std::uint64_t lamport_end = std::uint64_t(lamport_start) + lamport_len;
    if (lengths.back() > lamport_end) {
        return std::unexpected(meta_error("lamport range"));
    }
    head.lamports.push_back(Lamport(lamport_end - lengths.back()));
    // The first change starts at the header's Lamport time (the block index
    // reads it from there), and each change of the peer comes after the
    // operations of the one before.
    if (head.lamports[0] != lamport_start) {
        return std::unexpected(meta_error("lamport range"));
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (std::uint64_t(head.lamports[i]) + lengths[i] > head.lamports[i + 1]) {
            return std::unexpected(meta_error("lamport range"));
        }
    }
    return head;
}

} // namespace block_meta_encode
} // namespace kivo
