#pragma once
// The version objects of the object API: shared objects around the
// engine's VersionVector, Frontiers and VersionRange.
//
// VersionVector and VersionRange may be shared by several threads of the
// caller, so each carries a readers-writer lock: reads take it shared,
// changes exclusive. A two-operand operation locks this object first, then
// the argument, and releases in reverse; passing the same object as both
// operands is answered without locking it twice (a merge with itself
// changes nothing). Frontiers never change and have no lock.
//
// Byte forms (little-endian base-128 varints; counters zig-zag mapped):
//   version vector: entry count, then per entry (in the engine map's order)
//                   peer, end counter. Trailing bytes are ignored; a later
//                   entry of a peer replaces an earlier one.
//   frontiers:      id count, then per id ascending by (peer, counter)
//                   peer, counter.
// Decoding never reserves room by the count the input claims.

#include "kivo-ffi/error.h"
#include "kivo-ffi/value.h"
#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/version.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <unordered_map>
#include <vector>

namespace kivo::ffi {

using kivo::VvOrdering;
// Per peer, the counter range of its operations.
using PeerMap = std::unordered_map<PeerID, CounterSpan>;

struct VersionVectorDiff {
    PeerMap retreat; // what the first version has and the second lacks
    PeerMap forward; // what the second has and the first lacks
    [[nodiscard]] static VersionVectorDiff from(const kivo::VersionVectorDiff& d);
    bool operator==(const VersionVectorDiff&) const = default;
};

class VersionVector {
public:
    VersionVector() = default;
    explicit VersionVector(kivo::VersionVector vv) : vv_(std::move(vv)) {}
    [[nodiscard]] static std::shared_ptr<VersionVector> make(kivo::VersionVector vv = {}) {
        return std::make_shared<VersionVector>(std::move(vv));
    }
    // DecodeVersionVectorError for malformed bytes; no object is made.
    [[nodiscard]] static Result<std::shared_ptr<VersionVector>> decode(std::span<const std::uint8_t> bytes);

    [[nodiscard]] std::vector<std::uint8_t> encode() const;
    [[nodiscard]] bool eq(const VersionVector& other) const;
    [[nodiscard]] std::optional<VvOrdering> partial_cmp(const VersionVector& other) const;
    [[nodiscard]] bool includes_vv(const VersionVector& other) const;
    [[nodiscard]] bool includes_id(ID id) const;
    [[nodiscard]] std::optional<CounterSpan> intersect_span(IdSpan target) const;
    [[nodiscard]] std::vector<IdSpan> get_missing_span(const VersionVector& target) const;
    [[nodiscard]] VersionVectorDiff diff(const VersionVector& rhs) const;
    void merge(const VersionVector& other);
    void extend_to_include_vv(const VersionVector& other);
    // The peer's last counter (end - 1); none when absent or at 0.
    [[nodiscard]] std::optional<Counter> get_last(PeerID peer) const;
    void set_last(ID id);
    // A counter of 0 or less removes the peer.
    void set_end(ID id);
    [[nodiscard]] bool try_update_last(ID id);
    [[nodiscard]] std::unordered_map<PeerID, Counter> to_hashmap() const;

    // A copy of the engine value, taken under the read lock.
    [[nodiscard]] kivo::VersionVector to_kivo() const;

private:
    mutable std::shared_mutex lock_;
    kivo::VersionVector vv_;
};

class Frontiers {
public:
    Frontiers() = default;
    explicit Frontiers(kivo::Frontiers f) : f_(std::move(f)) {}
    [[nodiscard]] static std::shared_ptr<const Frontiers> make(kivo::Frontiers f = {}) {
        return std::make_shared<const Frontiers>(std::move(f));
    }
    [[nodiscard]] static std::shared_ptr<const Frontiers> from_id(ID id) { return make(kivo::Frontiers(id)); }
    [[nodiscard]] static std::shared_ptr<const Frontiers> from_ids(std::vector<ID> ids) {
        return make(kivo::Frontiers(std::move(ids)));
    }
    // DecodeError "Decode Frontiers error" for malformed bytes.
    [[nodiscard]] static Result<std::shared_ptr<const Frontiers>> decode(std::span<const std::uint8_t> bytes);

    [[nodiscard]] std::vector<std::uint8_t> encode() const { return f_.encode(); }
    [[nodiscard]] bool eq(const Frontiers& other) const { return f_ == other.f_; }
    [[nodiscard]] bool is_empty() const { return f_.empty(); }
    [[nodiscard]] std::vector<ID> to_vec() const { return f_.to_vec(); }
    [[nodiscard]] const kivo::Frontiers& to_kivo() const { return f_; }

private:
    kivo::Frontiers f_;
};

struct VersionRangeItem {
    PeerID peer = 0;
    Counter start = 0;
    Counter end = 0;
    bool operator==(const VersionRangeItem&) const = default;
};

class VersionRange {
public:
    VersionRange() = default;
    explicit VersionRange(kivo::VersionRange r) : r_(std::move(r)) {}
    [[nodiscard]] static std::shared_ptr<VersionRange> make(kivo::VersionRange r = {}) {
        return std::make_shared<VersionRange>(std::move(r));
    }
    // For every peer of the vector, counters 0 up to its end.
    [[nodiscard]] static std::shared_ptr<VersionRange> from_vv(const VersionVector& vv);

    void insert(PeerID peer, Counter start, Counter end);
    void clear();
    void extends_to_include_id_span(IdSpan span);
    [[nodiscard]] std::optional<CounterSpan> get(PeerID peer) const;
    [[nodiscard]] std::vector<VersionRangeItem> get_all_ranges() const;
    [[nodiscard]] std::vector<PeerID> get_peers() const;
    // A peer whose range is empty still counts.
    [[nodiscard]] bool is_empty() const;
    [[nodiscard]] bool contains_id(ID id) const;
    [[nodiscard]] bool contains_id_span(IdSpan span) const;
    [[nodiscard]] bool has_overlap_with(IdSpan span) const;
    [[nodiscard]] bool contains_ops_between(const VersionVector& a, const VersionVector& b) const;

    [[nodiscard]] kivo::VersionRange to_kivo() const;

private:
    mutable std::shared_mutex lock_;
    kivo::VersionRange r_;
};

// Each range entry as a peer map entry (start, end).
[[nodiscard]] PeerMap to_peer_map(const kivo::VersionRange& range);

} // namespace kivo::ffi
