#pragma once
// Operation identifiers, peers, counters and spans. Plain values: copied
// freely, no heap memory, no locking.
//
// Text forms:   ID "<counter>@<peer>", IdLp "L<lamport>@<peer>",
//               TreeID "<counter>@<peer>" (all decimal).
// Binary form:  ID.to_bytes is 12 bytes, peer u64 big-endian then counter
//               i32 big-endian, so store keys sort as (peer, counter) for
//               counters >= 0.
// Compact form: peer as a varint, counter as a zigzag varint (inside other
//               compact records).
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kivo-common/leb128.h"

namespace kivo {

class KivoError;
class CompactIdLp;

using PeerID = uint64_t;
using Counter = int32_t;
using Lamport = uint32_t;

// The reserved peer (all ones): no document takes it as its own.
inline constexpr PeerID PEER_ID_MAX = UINT64_MAX;

struct ID {
    PeerID peer = 0;
    Counter counter = 0;

    constexpr ID() = default;
    constexpr ID(PeerID p, Counter c) : peer(p), counter(c) {}

    friend constexpr bool operator==(const ID&, const ID&) = default;
    friend constexpr auto operator<=>(const ID&, const ID&) = default;

    [[nodiscard]] std::string to_string() const;
    [[nodiscard]] static std::expected<ID, KivoError> try_from(std::string_view text);

    [[nodiscard]] std::vector<uint8_t> to_bytes() const;
    // Exactly 12 bytes; any other length is refused with a message.
    [[nodiscard]] static std::expected<ID, std::string> from_bytes(std::span<const uint8_t> bytes);

    void serialize(std::vector<uint8_t>& out) const;
    [[nodiscard]] static std::expected<ID, DeserializeError> deserialize(ByteReader& in);

    [[nodiscard]] constexpr ID inc(Counter delta) const { return ID(peer, counter + delta); }
};

struct IdLp {
    PeerID peer = 0;
    Lamport lamport = 0;

    constexpr IdLp() = default;
    constexpr IdLp(PeerID p, Lamport l) : peer(p), lamport(l) {}

    friend constexpr bool operator==(const IdLp&, const IdLp&) = default;
    // Lamport time first, then peer, both unsigned.
    friend constexpr auto operator<=>(const IdLp& a, const IdLp& b) {
        if (auto c = a.lamport <=> b.lamport; c != 0) {
            return c;
        }
        return a.peer <=> b.peer;
    }

    [[nodiscard]] std::string to_string() const;
    [[nodiscard]] static std::expected<IdLp, KivoError> try_from(std::string_view text);
    // Stops on the Lamport time 4294967295.
    [[nodiscard]] CompactIdLp compact() const;
};

struct IdFull {
    PeerID peer = 0;
    Counter counter = 0;
    Lamport lamport = 0;

    constexpr IdFull() = default;
    constexpr IdFull(PeerID p, Counter c, Lamport l) : peer(p), counter(c), lamport(l) {}
    friend constexpr bool operator==(const IdFull&, const IdFull&) = default;

    [[nodiscard]] constexpr ID id() const { return ID(peer, counter); }
    [[nodiscard]] constexpr IdLp idlp() const { return IdLp(peer, lamport); }
};

struct TreeID {
    PeerID peer = 0;
    Counter counter = 0;

    constexpr TreeID() = default;
    constexpr TreeID(PeerID p, Counter c) : peer(p), counter(c) {}
    friend constexpr bool operator==(const TreeID&, const TreeID&) = default;
    friend constexpr auto operator<=>(const TreeID&, const TreeID&) = default;

    [[nodiscard]] constexpr ID id() const { return ID(peer, counter); }
    [[nodiscard]] std::string to_string() const;
    // "TreeID { peer: <peer>, counter: <counter> }"
    [[nodiscard]] std::string debug_string() const;
    [[nodiscard]] static std::expected<TreeID, KivoError> try_from(std::string_view text);
};

// An ID whose counter is stored XOR 0x7FFFFFFF, so the all-zero word stands
// for "no identifier". The counter 2147483647 cannot be held.
class CompactId {
public:
    // Stops (internal error) on the counter 2147483647.
    static CompactId make(PeerID peer, Counter counter);
    [[nodiscard]] static std::optional<CompactId> try_from(ID id);

    [[nodiscard]] PeerID peer() const { return peer_; }
    [[nodiscard]] Counter counter() const { return static_cast<Counter>(packed_ ^ 0x7FFFFFFFu); }
    [[nodiscard]] ID to_id() const { return ID(peer_, counter()); }
    // Same peer, counter + delta wrapping in 32 bits; stops when the sum is
    // 2147483647.
    [[nodiscard]] CompactId inc(Counter delta) const;
    [[nodiscard]] uint32_t packed_counter() const { return packed_; }

    friend bool operator==(const CompactId&, const CompactId&) = default;

private:
    CompactId(PeerID peer, uint32_t packed) : peer_(peer), packed_(packed) {}
    PeerID peer_;
    uint32_t packed_;
};

// An IdLp whose Lamport time is stored complemented; 4294967295 cannot be
// held.
class CompactIdLp {
public:
    static CompactIdLp make(PeerID peer, Lamport lamport);
    [[nodiscard]] static std::optional<CompactIdLp> try_from(IdLp id);

    [[nodiscard]] PeerID peer() const { return peer_; }
    [[nodiscard]] Lamport lamport() const { return ~packed_; }
    [[nodiscard]] IdLp to_idlp() const { return IdLp(peer_, lamport()); }
    [[nodiscard]] uint32_t packed_lamport() const { return packed_; }

    friend bool operator==(const CompactIdLp&, const CompactIdLp&) = default;

private:
    CompactIdLp(PeerID peer, uint32_t packed) : peer_(peer), packed_(packed) {}
    PeerID peer_;
    uint32_t packed_;
};

// A run of counters of one peer. Forward when start < end (covers
// start..end-1), reversed when start > end (covers start down to end+1),
// empty when equal.
struct CounterSpan {
    Counter start = 0;
    Counter end = 0;

    constexpr CounterSpan() = default;
    constexpr CounterSpan(Counter s, Counter e) : start(s), end(e) {}
    friend constexpr bool operator==(const CounterSpan&, const CounterSpan&) = default;

    [[nodiscard]] constexpr bool is_forward() const { return start < end; }
    [[nodiscard]] constexpr bool is_reversed() const { return start > end; }
    [[nodiscard]] constexpr bool is_empty() const { return start == end; }
    [[nodiscard]] constexpr size_t content_len() const {
        return static_cast<size_t>(start < end ? static_cast<int64_t>(end) - start
                                               : static_cast<int64_t>(start) - end);
    }
    [[nodiscard]] constexpr size_t atom_len() const { return content_len(); }
    // Lowest and one past the highest counter covered.
    [[nodiscard]] constexpr Counter min() const { return start < end ? start : end + 1; }
    [[nodiscard]] constexpr Counter norm_end() const { return start < end ? end : start + 1; }
    [[nodiscard]] constexpr bool contains(Counter c) const {
        return start < end ? (start <= c && c < end) : (end < c && c <= start);
    }

    void set_start(Counter s);
    void set_end(Counter e);
    void extend_include(Counter s, Counter e);
    // Positions from..to of the span; stops when from > to or to - from
    // exceeds the length.
    [[nodiscard]] CounterSpan slice(size_t from, size_t to) const;

    // "<start>~<end>"
    [[nodiscard]] std::string debug_string() const;
};

struct IdSpan {
    PeerID peer = 0;
    CounterSpan counter;

    constexpr IdSpan() = default;
    constexpr IdSpan(PeerID p, CounterSpan c) : peer(p), counter(c) {}
    constexpr IdSpan(PeerID p, Counter start, Counter end) : peer(p), counter(start, end) {}
    friend constexpr bool operator==(const IdSpan&, const IdSpan&) = default;

    [[nodiscard]] constexpr size_t content_len() const { return counter.content_len(); }
    [[nodiscard]] constexpr ID id_start() const { return ID(peer, counter.start); }
    [[nodiscard]] constexpr bool contains(ID id) const {
        return id.peer == peer && counter.contains(id.counter);
    }

    // The run-length slice cut (a slice is the span with from and to).
    [[nodiscard]] static IdSpan from_slice(const IdSpan& span, size_t from, size_t to);
    [[nodiscard]] IdSpan slice(size_t from, size_t to) const { return from_slice(*this, from, to); }

    [[nodiscard]] std::optional<IdSpan> get_intersection(const IdSpan& other) const;
    // Which positions of other lie under this span.
    [[nodiscard]] std::optional<std::pair<size_t, size_t>> get_slice_range_on(const IdSpan& other) const;
    [[nodiscard]] std::map<PeerID, CounterSpan> to_id_span_vec() const;

    [[nodiscard]] bool is_mergable(const IdSpan& other) const;
    // Only after is_mergable answered yes; changes only counter.end.
    void merge(const IdSpan& other);
};

std::ostream& operator<<(std::ostream& os, const ID& id);
std::ostream& operator<<(std::ostream& os, const IdLp& id);
std::ostream& operator<<(std::ostream& os, const IdFull& id);
std::ostream& operator<<(std::ostream& os, const TreeID& id);
std::ostream& operator<<(std::ostream& os, const CounterSpan& span);
std::ostream& operator<<(std::ostream& os, const IdSpan& span);

} // namespace kivo

template <>
struct std::hash<kivo::ID> {
    size_t operator()(const kivo::ID& id) const noexcept {
        return std::hash<uint64_t>{}(id.peer * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(id.counter));
    }
};
template <>
struct std::hash<kivo::TreeID> {
    size_t operator()(const kivo::TreeID& id) const noexcept { return std::hash<kivo::ID>{}(id.id()); }
};
template <>
struct std::hash<kivo::IdLp> {
    size_t operator()(const kivo::IdLp& id) const noexcept {
        return std::hash<uint64_t>{}(id.peer * 0x9E3779B97F4A7C15ull ^ id.lamport);
    }
};

// The parse functions above return KivoError; make it complete for callers.
#include "kivo-common/error.h"
