#pragma once
// Version vectors and their partial order.
//
// A version vector maps a peer to the exclusive end of that peer's counters
// that the version includes. An absent peer and a peer at 0 mean the same,
// so {p: 0} equals the empty vector and comparisons never shortcut on size.
// `VersionVector` is the mutable form; `ImVersionVector` is the persistent
// form kept in causal-graph nodes: copies share one immutable table and a
// change copies it first.

#include "kivo-common/id.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace kivo {

enum class VvOrdering { Less, Equal, Greater };

class VersionVector {
public:
    using Map = std::unordered_map<PeerID, Counter>;

    VersionVector() = default;
    VersionVector(std::initializer_list<std::pair<const PeerID, Counter>> entries) : map_(entries) {}

    // The peer's end counter, or none when absent.
    std::optional<Counter> get(PeerID peer) const;
    void insert(PeerID peer, Counter end) { map_[peer] = end; }
    bool empty() const { return map_.empty(); }
    std::size_t size() const { return map_.size(); }
    Map::const_iterator begin() const { return map_.begin(); }
    Map::const_iterator end() const { return map_.end(); }

    // Less, Equal, Greater, or none for concurrent versions.
    std::optional<VvOrdering> partial_cmp(const VersionVector& other) const;
    // True exactly when partial_cmp(self, other) is Greater or Equal.
    bool includes_vv(const VersionVector& other) const;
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
    void insert(PeerID peer, Counter end);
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

} // namespace kivo
