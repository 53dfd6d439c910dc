#include "kivo-internal/version.h"

namespace kivo {

namespace {

template <typename V>
Counter lookup(const V& v, PeerID peer) {
    return v.get(peer).value_or(0);
}

// Every entry of both sides is visited; a peer absent on one side counts as
// counter 0 there.
template <typename V>
std::optional<VvOrdering> partial_order(const V& a, const V& b) {
    bool equal = true;
    bool a_at_least = true;
    bool a_at_most = true;
    for (const auto& [peer, cb] : b) {
        if (auto ca = a.get(peer)) {
            equal &= (*ca == cb);
            a_at_least &= (*ca >= cb);
            a_at_most &= (*ca <= cb);
        } else {
            equal &= (cb <= 0);
            a_at_least &= (cb <= 0);
        }
    }
    for (const auto& [peer, ca] : a) {
        if (!b.get(peer)) {
            equal &= (ca <= 0);
            a_at_most &= (ca <= 0);
        }
    }
    if (equal) {
        return VvOrdering::Equal;
    }
    if (a_at_least) {
        return VvOrdering::Greater;
    }
    if (a_at_most) {
        return VvOrdering::Less;
    }
    return std::nullopt;
}

template <typename V>
bool general_equal(const V& a, const V& b) {
    for (const auto& [peer, ca] : a) {
        if (lookup(b, peer) != ca) {
            return false;
        }
    }
    for (const auto& [peer, cb] : b) {
        if (lookup(a, peer) != cb) {
            return false;
        }
    }
    return true;
}

template <typename V>
bool all_zero(const V& v) {
    for (const auto& [peer, c] : v) {
        if (c != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<Counter> VersionVector::get(PeerID peer) const {
    auto it = map_.find(peer);
    if (it == map_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<VvOrdering> VersionVector::partial_cmp(const VersionVector& other) const {
    return partial_order(*this, other);
}

bool VersionVector::includes_vv(const VersionVector& other) const {
    auto ord = partial_cmp(other);
    return ord == VvOrdering::Greater || ord == VvOrdering::Equal;
}

bool VersionVector::operator==(const VersionVector& other) const {
    if (map_.empty()) {
        return all_zero(other);
    }
    if (other.map_.empty()) {
        return all_zero(*this);
    }
    return general_equal(*this, other);
}

const ImVersionVector::Map& ImVersionVector::empty_map() {
    static const Map empty;
    return empty;
}

std::optional<Counter> ImVersionVector::get(PeerID peer) const {
    if (!map_) {
        return std::nullopt;
    }
    auto it = map_->find(peer);
    if (it == map_->end()) {
        return std::nullopt;
    }
    return it->second;
}

void ImVersionVector::insert(PeerID peer, Counter end) {
    auto copy = map_ ? std::make_shared<Map>(*map_) : std::make_shared<Map>();
    (*copy)[peer] = end;
    map_ = std::move(copy);
}

std::optional<VvOrdering> ImVersionVector::partial_cmp(const ImVersionVector& other) const {
    return partial_order(*this, other);
}

bool ImVersionVector::operator==(const ImVersionVector& other) const {
    return general_equal(*this, other);
}

} // namespace kivo
