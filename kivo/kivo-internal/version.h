#pragma once
// Version vectors and their partial order.
//
// A version vector maps a peer to the exclusive end of that peer's counters
// that the version includes. An absent peer and a peer at 0 mean the same,
// so {p: 0} equals the empty vector and comparisons never shortcut on size.
// `VersionVector` is the mutable form; `ImVersionVector` is the persistent
// form kept in causal-graph nodes: copies share one immutable table and a
// change copies it first.
//
// Binary form (`encode`): the entry count as a varint, then per entry (in
// the map's order) the peer as a varint and the counter as a zigzag varint.
//
// `VersionRange` names per peer one range of counters [start, end); it
// describes sets of operations such as the changes between two versions.
//
// `IdSpanMap` holds at most one counter span per peer (inserting replaces);
// `VersionVectorDiff` is what one version has beyond another on each side.

#include "kivo-common/error.h"
#include "kivo-common/id.h"

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kivo {

enum class VvOrdering { Less, Equal, Greater };

class ImVersionVector;

// Peers are random 64-bit values: one multiply spreads them well enough.
struct PeerHash {
    std::size_t operator()(PeerID peer) const noexcept {
        return std::size_t((peer * 0x9E3779B97F4A7C15ull) ^ (peer >> 29));
    }
};

using IdSpanMap = std::unordered_map<PeerID, CounterSpan, PeerHash>;

// For a.diff(b): `left` is what a has and b lacks (retreated to go from a
// to b), `right` what b has and a lacks (applied forwards).
struct VersionVectorDiff {
    IdSpanMap left;
    IdSpanMap right;

    [[nodiscard]] std::vector<IdSpan> get_id_spans_left() const;
    [[nodiscard]] std::vector<IdSpan> get_id_spans_right() const;
    bool operator==(const VersionVectorDiff&) const = default;
};

class VersionVector {
public:
    using Map = std::unordered_map<PeerID, Counter>;

    VersionVector() = default;
    VersionVector(std::initializer_list<std::pair<const PeerID, Counter>> entries) : map_(entries) {}

    // The peer's end counter, or none when absent.
    std::optional<Counter> get(PeerID peer) const;
    // The peer's end counter, 0 when absent.
    Counter get_or_zero(PeerID peer) const { return get(peer).value_or(0); }
    void insert(PeerID peer, Counter end) { map_[peer] = end; }
    void remove(PeerID peer) { map_.erase(peer); }
    void clear() { map_.clear(); }
    bool empty() const { return map_.empty(); }
    std::size_t size() const { return map_.size(); }
    Map::const_iterator begin() const { return map_.begin(); }
    Map::const_iterator end() const { return map_.end(); }

    // Per peer the larger counter of the two.
    void merge(const VersionVector& other);
    void merge(const ImVersionVector& other);
    // Raises the peer's entry to `end` when it is lower or absent (an absent
    // peer is inserted even with 0).
    void extend_to_include_end_id(PeerID peer, Counter end);
    // `id.counter` is an exclusive end: raises a present peer's entry to it;
    // an absent peer is inserted only when the counter is above 0.
    void extend_to_include_end_id(ID id);
    // `id` is the last included operation: the entry becomes at least
    // id.counter + 1.
    void extend_to_include_last_id(ID id);
    // The entry becomes at least the span's normalised end.
    void extend_to_include(const IdSpan& span);
    // Cuts the peer's entry down to the span's normalised start; a start of
    // 0 removes the peer.
    void shrink_to_exclude(const IdSpan& span);
    void extend_to_include_vv(const ImVersionVector& other);
    void extend_to_include_vv(const VersionVector& other) { merge(other); }
    // For each (peer, end) of target that this vector has not reached, the
    // span [own entry or 0, end); an absent peer always gives a span.
    [[nodiscard]] std::vector<IdSpan> get_missing_span(const VersionVector& target) const;
    // Both sides' spans beyond the other.
    [[nodiscard]] VersionVectorDiff diff(const VersionVector& rhs) const;
    // Per peer, the span of counters this vector has beyond `other`
    // (non-empty spans only).
    [[nodiscard]] std::vector<IdSpan> sub_iter(const VersionVector& other) const;
    [[nodiscard]] std::pair<std::vector<IdSpan>, std::vector<IdSpan>>
    diff_iter(const VersionVector& other) const {
        return {sub_iter(other), other.sub_iter(*this)};
    }
    // As sub_iter, as a map; a peer other lacks gives [0, a) only for a > 0.
    [[nodiscard]] IdSpanMap sub_vec(const VersionVector& other) const;
    // [0, a) for every entry, zero entries included.
    [[nodiscard]] IdSpanMap to_spans() const;
    // Each span's normalised end raises its peer's entry.
    void forward(const IdSpanMap& spans);
    // shrink_to_exclude of every span.
    void retreat(const IdSpanMap& spans);
    ImVersionVector to_im_vv() const;
    static VersionVector from_im_vv(const ImVersionVector& im);

    // Less, Equal, Greater, or none for concurrent versions.
    std::optional<VvOrdering> partial_cmp(const VersionVector& other) const;
    // True exactly when partial_cmp(other) is Greater or Equal.
    bool includes_vv(const VersionVector& other) const;
    // The peer is present and the counter lies below its end.
    bool includes_id(ID id) const;
    // Peers present in both, each with the smaller counter; zero minima are
    // left out.
    VersionVector intersection(const VersionVector& other) const;
    // The forward part [lo, min(hi, end)) of the span that this vector
    // includes, or none.
    std::optional<CounterSpan> intersect_span(const IdSpan& span) const;
    // Sum over peers of |this - other| (absent counts 0), 32-bit wrapping.
    Counter distance_between(const VersionVector& other) const;
    // (peer, this vector's counter, other's counter or none) for every entry
    // of this vector.
    std::vector<std::tuple<PeerID, Counter, std::optional<Counter>>>
    sub_iter_im(const ImVersionVector& other) const;
    // Every entry of this vector against other, then every entry of other
    // against this one: (peer, this side's counter, the other side's counter or none).
    std::vector<std::tuple<PeerID, Counter, std::optional<Counter>>>
    iter_between(const VersionVector& other) const;

    std::vector<std::uint8_t> encode() const;
    // Empty input, a cut-off entry or a counter past 32 bits is refused;
    // every vector encode writes, negative counters included, reads back.
    static std::expected<VersionVector, KivoError> decode(std::span<const std::uint8_t> bytes);

    bool operator==(const VersionVector& other) const;

private:
    Map map_;
};

class ImVersionVector {
public:
    using Map = std::unordered_map<PeerID, Counter>;

    ImVersionVector() = default;
    ImVersionVector(std::initializer_list<std::pair<const PeerID, Counter>> entries)
        : map_(std::make_shared<const Map>(entries)) {}
    static ImVersionVector from_vv(const VersionVector& vv) { return vv.to_im_vv(); }

    std::optional<Counter> get(PeerID peer) const;
    Counter get_or_zero(PeerID peer) const { return get(peer).value_or(0); }
    bool contains_key(PeerID peer) const { return get(peer).has_value(); }
    void insert(PeerID peer, Counter end);
    // The removed counter; the table is copied only when the peer is held.
    std::optional<Counter> remove(PeerID peer);
    // Copies of this vector keep their entries.
    void clear() { map_.reset(); }
    // A missing peer counts as 0.
    bool includes_id(ID id) const { return id.counter < get_or_zero(id.peer); }
    void extend_to_include_last_id(ID id);
    void extend_to_include_vv(const ImVersionVector& other) { merge(other); }
    std::vector<std::uint8_t> encode() const { return to_vv().encode(); }
    // Every failure is DecodeVersionVectorError.
    static std::expected<ImVersionVector, KivoError> decode(std::span<const std::uint8_t> bytes);
    // Per peer the larger counter; copies the table only when it changes.
    void merge(const ImVersionVector& other);
    void extend_to_include_end_id(PeerID peer, Counter end);
    VersionVector to_vv() const { return VersionVector::from_im_vv(*this); }
    bool empty() const { return !map_ || map_->empty(); }
    std::size_t size() const { return map_ ? map_->size() : 0; }
    Map::const_iterator begin() const { return map_ ? map_->begin() : empty_map().begin(); }
    Map::const_iterator end() const { return map_ ? map_->end() : empty_map().end(); }

    std::optional<VvOrdering> partial_cmp(const ImVersionVector& other) const;
    bool operator==(const ImVersionVector& other) const;

private:
    static const Map& empty_map();
    std::shared_ptr<const Map> map_;
};

class VersionRange {
public:
    using Map = std::unordered_map<PeerID, std::pair<Counter, Counter>>;

    static VersionRange from_vv(const VersionVector& vv);

    std::optional<std::pair<Counter, Counter>> get(PeerID peer) const;
    void insert(PeerID peer, Counter start, Counter end) { map_[peer] = {start, end}; }
    void clear() { map_.clear(); }
    bool empty() const { return map_.empty(); }
    std::size_t size() const { return map_.size(); }
    Map::const_iterator begin() const { return map_.begin(); }
    Map::const_iterator end() const { return map_.end(); }

    bool contains_id(ID id) const;
    // The span's normalized counters all lie in the peer's range.
    bool contains_id_span(const IdSpan& span) const;
    bool has_overlap_with(const IdSpan& span) const;
    // Whether the range holds every span by which one vector is ahead of
    // the other, each widened by one counter at its low end.
    bool contains_ops_between(const VersionVector& a, const VersionVector& b) const;
    // Widens (or creates) the peer's range to cover the span.
    void extends_to_include_id_span(const IdSpan& span);

    bool operator==(const VersionRange& other) const = default;

private:
    Map map_;
};

// Free operations on span maps (used by the JSON change export).
namespace version {
// Widens the peer's span to the hull of it and the span read as
// [start, end) (a backwards span as [end + 1, start + 1)); an absent peer
// gets that range.
void merge(IdSpanMap& map, const IdSpan& span);
// When the peer's stored start lies below the span's raw end, the stored
// start becomes that end.
void subtract_start(IdSpanMap& map, const IdSpan& span);
} // namespace version

std::ostream& operator<<(std::ostream& os, const VersionVector& vv);
std::ostream& operator<<(std::ostream& os, const ImVersionVector& vv);
std::ostream& operator<<(std::ostream& os, const VersionRange& range);

} // namespace kivo
