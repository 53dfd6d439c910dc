#include "kivo-ffi/version.h"

#include <limits>
#include <mutex>

namespace kivo::ffi {

namespace {

// counter + 1 without leaving the 32-bit range.
Counter version_next_counter(Counter c) {
    return c == std::numeric_limits<Counter>::max() ? c : c + 1;
}

PeerMap version_span_map(const kivo::IdSpanMap& spans) {
    PeerMap out;
    out.reserve(spans.size());
    for (const auto& [peer, span] : spans) {
        out.emplace(peer, span);
    }
    return out;
}

} // namespace

PeerMap to_peer_map(const kivo::VersionRange& range) {
    PeerMap out;
    out.reserve(range.size());
    for (const auto& [peer, span] : range) {
        out.emplace(peer, CounterSpan{span.first, span.second});
    }
    return out;
}

VersionVectorDiff VersionVectorDiff::from(const kivo::VersionVectorDiff& d) {
    return VersionVectorDiff{version_span_map(d.left), version_span_map(d.right)};
}

// ---- version vector ----

Result<std::shared_ptr<VersionVector>> VersionVector::decode(std::span<const std::uint8_t> bytes) {
    return guard([&]() -> Result<std::shared_ptr<VersionVector>> {
        auto vv = kivo::VersionVector::decode(bytes);
        if (!vv) {
            return std::unexpected(Error::from(vv.error()));
        }
        return make(std::move(*vv));
    });
}

std::vector<std::uint8_t> VersionVector::encode() const {
    std::shared_lock l(lock_);
    return vv_.encode();
}

kivo::VersionVector VersionVector::to_kivo() const {
    std::shared_lock l(lock_);
    return vv_;
}

// Both read under their locks, this object's first; one lock for one object.
template <class F>
auto version_read_both(const VersionVector& a, const kivo::VersionVector& av, std::shared_mutex& al,
                       const VersionVector& b, const kivo::VersionVector& bv, std::shared_mutex& bl, F f) {
    std::shared_lock la(al);
    if (&a == &b) {
        return f(av, av);
    }
    std::shared_lock lb(bl);
    return f(av, bv);
}

bool VersionVector::eq(const VersionVector& other) const {
    return version_read_both(*this, vv_, lock_, other, other.vv_, other.lock_,
                             [](const auto& a, const auto& b) { return a == b; });
}

std::optional<VvOrdering> VersionVector::partial_cmp(const VersionVector& other) const {
    return version_read_both(*this, vv_, lock_, other, other.vv_, other.lock_,
                             [](const auto& a, const auto& b) { return a.partial_cmp(b); });
}

bool VersionVector::includes_vv(const VersionVector& other) const {
    return version_read_both(*this, vv_, lock_, other, other.vv_, other.lock_,
                             [](const auto& a, const auto& b) { return a.includes_vv(b); });
}

std::vector<IdSpan> VersionVector::get_missing_span(const VersionVector& target) const {
    return version_read_both(*this, vv_, lock_, target, target.vv_, target.lock_,
                             [](const auto& a, const auto& b) { return a.get_missing_span(b); });
}

VersionVectorDiff VersionVector::diff(const VersionVector& rhs) const {
    return version_read_both(*this, vv_, lock_, rhs, rhs.vv_, rhs.lock_,
                             [](const auto& a, const auto& b) { return VersionVectorDiff::from(a.diff(b)); });
}

bool VersionVector::includes_id(ID id) const {
    std::shared_lock l(lock_);
    return vv_.includes_id(id);
}

std::optional<CounterSpan> VersionVector::intersect_span(IdSpan target) const {
    std::shared_lock l(lock_);
    return vv_.intersect_span(target);
}

void VersionVector::merge(const VersionVector& other) {
    if (&other == this) {
        return; // a version merged with itself is itself
    }
    std::unique_lock l(lock_);
    std::shared_lock lo(other.lock_);
    vv_.merge(other.vv_);
}

void VersionVector::extend_to_include_vv(const VersionVector& other) {
    if (&other == this) {
        return;
    }
    std::unique_lock l(lock_);
    std::shared_lock lo(other.lock_);
    for (const auto& [peer, end] : other.vv_) {
        vv_.extend_to_include_end_id(peer, end);
    }
}

std::optional<Counter> VersionVector::get_last(PeerID peer) const {
    std::shared_lock l(lock_);
    const auto end = vv_.get(peer);
    if (!end || *end <= 0) {
        return std::nullopt;
    }
    return *end - 1;
}

void VersionVector::set_last(ID id) {
    std::unique_lock l(lock_);
    vv_.insert(id.peer, version_next_counter(id.counter));
}

void VersionVector::set_end(ID id) {
    std::unique_lock l(lock_);
    if (id.counter <= 0) {
        vv_.remove(id.peer);
    } else {
        vv_.insert(id.peer, id.counter);
    }
}

bool VersionVector::try_update_last(ID id) {
    std::unique_lock l(lock_);
    const auto end = vv_.get(id.peer);
    if (end && *end >= version_next_counter(id.counter)) {
        return false;
    }
    vv_.insert(id.peer, version_next_counter(id.counter));
    return true;
}

std::unordered_map<PeerID, Counter> VersionVector::to_hashmap() const {
    std::shared_lock l(lock_);
    return {vv_.begin(), vv_.end()};
}

// ---- frontiers ----

Result<std::shared_ptr<const Frontiers>> Frontiers::decode(std::span<const std::uint8_t> bytes) {
    return guard([&]() -> Result<std::shared_ptr<const Frontiers>> {
        auto f = kivo::Frontiers::decode(bytes);
        if (!f) {
            return std::unexpected(Error::from(f.error()));
        }
        return make(std::move(*f));
    });
}

// ---- version range ----

std::shared_ptr<VersionRange> VersionRange::from_vv(const VersionVector& vv) {
    return make(kivo::VersionRange::from_vv(vv.to_kivo()));
}

void VersionRange::insert(PeerID peer, Counter start, Counter end) {
    std::unique_lock l(lock_);
    r_.insert(peer, start, end);
}

void VersionRange::clear() {
    std::unique_lock l(lock_);
    r_.clear();
}

void VersionRange::extends_to_include_id_span(IdSpan span) {
    std::unique_lock l(lock_);
    r_.extends_to_include_id_span(span);
}

std::optional<CounterSpan> VersionRange::get(PeerID peer) const {
    std::shared_lock l(lock_);
    const auto range = r_.get(peer);
    if (!range) {
        return std::nullopt;
    }
    return CounterSpan{range->first, range->second};
}

std::vector<VersionRangeItem> VersionRange::get_all_ranges() const {
    std::shared_lock l(lock_);
    std::vector<VersionRangeItem> out;
    out.reserve(r_.size());
    for (const auto& [peer, span] : r_) {
        out.push_back(VersionRangeItem{peer, span.first, span.second});
    }
    return out;
}

std::vector<PeerID> VersionRange::get_peers() const {
    std::shared_lock l(lock_);
    std::vector<PeerID> out;
    out.reserve(r_.size());
    for (const auto& entry : r_) {
        out.push_back(entry.first);
    }
    return out;
}

bool VersionRange::is_empty() const {
    std::shared_lock l(lock_);
    return r_.empty();
}

bool VersionRange::contains_id(ID id) const {
    std::shared_lock l(lock_);
    return r_.contains_id(id);
}

bool VersionRange::contains_id_span(IdSpan span) const {
    std::shared_lock l(lock_);
    return r_.contains_id_span(span);
}

bool VersionRange::has_overlap_with(IdSpan span) const {
    std::shared_lock l(lock_);
    return r_.has_overlap_with(span);
}

bool VersionRange::contains_ops_between(const VersionVector& a, const VersionVector& b) const {
    // Each argument copied under its own lock, released before the next.
    const kivo::VersionVector va = a.to_kivo();
    const kivo::VersionVector vb = b.to_kivo();
    std::shared_lock l(lock_);
    return r_.contains_ops_between(va, vb);
}

kivo::VersionRange VersionRange::to_kivo() const {
    std::shared_lock l(lock_);
    return r_;
}

} // namespace kivo::ffi
