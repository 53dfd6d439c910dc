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
    // Raises the peer's entry to `end` when it is lower or absent.
    void extend_to_include_end_id(PeerID peer, Counter end);
    // Per peer, the span of counters this vector has beyond `other`.
    std::vector<IdSpan> diff(const VersionVector& other) const;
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
    // Empty input, a cut-off entry, a negative counter or one past 32 bits
    // is refused.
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

    std::optional<Counter> get(PeerID peer) const;
    Counter get_or_zero(PeerID peer) const { return get(peer).value_or(0); }
    void insert(PeerID peer, Counter end);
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

std::ostream& operator<<(std::ostream& os, const VersionVector& vv);
std::ostream& operator<<(std::ostream& os, const ImVersionVector& vv);
std::ostream& operator<<(std::ostream& os, const VersionRange& range);

} // namespace kivo
