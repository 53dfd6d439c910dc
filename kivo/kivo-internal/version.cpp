#include "kivo-internal/version.h"

#include <algorithm>
#include <limits>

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

// Normalized bounds [lo, hi) of a forward or reversed span.
std::pair<Counter, Counter> norm_bounds(const CounterSpan& span) {
    if (span.start <= span.end) {
        return {span.start, span.end};
    }
    return {Counter(span.end + 1), Counter(std::uint32_t(span.start) + 1)};
}

Counter saturating_next(Counter c) {
    return c == std::numeric_limits<Counter>::max() ? c : Counter(c + 1);
}

Counter wrapping_add(Counter a, Counter b) {
    return Counter(std::uint32_t(a) + std::uint32_t(b));
}

Counter wrapping_abs_diff(Counter a, Counter b) {
    const Counter d = Counter(std::uint32_t(a) - std::uint32_t(b));
    return d < 0 ? Counter(0u - std::uint32_t(d)) : d;
}

template <typename V>
void write_entries(std::ostream& os, const V& v) {
    os << "{";
    bool first = true;
    for (const auto& [peer, c] : v) {
        os << (first ? "" : ", ") << peer << ": " << c;
        first = false;
    }
    os << "}";
}

} // namespace

void VersionVector::merge(const VersionVector& other) {
    for (const auto& [peer, c] : other) {
        extend_to_include_end_id(peer, c);
    }
}

void VersionVector::merge(const ImVersionVector& other) {
    for (const auto& [peer, c] : other) {
        extend_to_include_end_id(peer, c);
    }
}

void VersionVector::extend_to_include_end_id(PeerID peer, Counter end) {
    auto [it, inserted] = map_.try_emplace(peer, end);
    if (!inserted && it->second < end) {
        it->second = end;
    }
}

void VersionVector::extend_to_include_end_id(ID id) {
    if (auto it = map_.find(id.peer); it != map_.end()) {
        it->second = std::max(it->second, id.counter);
    } else if (id.counter > 0) {
        map_.emplace(id.peer, id.counter);
    }
}

void VersionVector::extend_to_include_last_id(ID id) {
    const Counter end = saturating_next(id.counter);
    if (auto it = map_.find(id.peer); it != map_.end()) {
        if (id.counter >= it->second) {
            it->second = end;
        }
    } else {
        map_.emplace(id.peer, end);
    }
}

void VersionVector::extend_to_include(const IdSpan& span) {
    // Normalised bounds: {s, s} covers nothing at s + 1.
    extend_to_include_end_id(span.peer, span.counter.norm_end());
}

void VersionVector::shrink_to_exclude(const IdSpan& span) {
    const Counter start = span.counter.min();
    if (start == 0) {
        map_.erase(span.peer);
        return;
    }
    if (auto it = map_.find(span.peer); it != map_.end() && it->second > start) {
        it->second = start;
    }
}

void VersionVector::extend_to_include_vv(const ImVersionVector& other) {
    merge(other);
}

std::vector<IdSpan> VersionVector::get_missing_span(const VersionVector& target) const {
    std::vector<IdSpan> out;
    for (const auto& [peer, end] : target) {
        auto own = get(peer);
        if (own && *own >= end) {
            continue;
        }
        out.emplace_back(peer, own.value_or(0), end);
    }
    return out;
}

VersionVectorDiff VersionVector::diff(const VersionVector& rhs) const {
    VersionVectorDiff out;
    for (const auto& [peer, x] : map_) {
        if (auto y = rhs.get(peer)) {
            if (*y < x) {
                out.left.insert_or_assign(peer, CounterSpan(*y, x));
            } else if (*y > x) {
                out.right.insert_or_assign(peer, CounterSpan(x, *y));
            }
        } else {
            out.left.insert_or_assign(peer, CounterSpan(0, x));
        }
    }
    for (const auto& [peer, y] : rhs) {
        if (!map_.contains(peer)) {
            out.right.insert_or_assign(peer, CounterSpan(0, y));
        }
    }
    return out;
}

std::vector<IdSpan> VersionVector::sub_iter(const VersionVector& other) const {
    std::vector<IdSpan> out;
    for (const auto& [peer, c] : map_) {
        const Counter d = other.get_or_zero(peer);
        if (c > d) {
            out.emplace_back(peer, d, c);
        }
    }
    return out;
}

IdSpanMap VersionVector::sub_vec(const VersionVector& other) const {
    IdSpanMap out;
    for (const auto& [peer, a] : map_) {
        if (auto b = other.get(peer)) {
            if (*b < a) {
                out.insert_or_assign(peer, CounterSpan(*b, a));
            }
        } else if (a > 0) {
            out.insert_or_assign(peer, CounterSpan(0, a));
        }
    }
    return out;
}

IdSpanMap VersionVector::to_spans() const {
    IdSpanMap out;
    for (const auto& [peer, a] : map_) {
        out.insert_or_assign(peer, CounterSpan(0, a));
    }
    return out;
}

// An empty span names no operation. Its normalised bounds sit one past it
// ({0, 0} would include counter 0), so forward and retreat pass it over;
// diff gives such spans for zero entries and must still move a to b.
void VersionVector::forward(const IdSpanMap& spans) {
    for (const auto& [peer, span] : spans) {
        if (!span.is_empty()) {
            extend_to_include(IdSpan(peer, span));
        }
    }
}

void VersionVector::retreat(const IdSpanMap& spans) {
    for (const auto& [peer, span] : spans) {
        if (!span.is_empty()) {
            shrink_to_exclude(IdSpan(peer, span));
        }
    }
}

std::vector<IdSpan> VersionVectorDiff::get_id_spans_left() const {
    std::vector<IdSpan> out;
    for (const auto& [peer, span] : left) {
        out.emplace_back(peer, span);
    }
    return out;
}

std::vector<IdSpan> VersionVectorDiff::get_id_spans_right() const {
    std::vector<IdSpan> out;
    for (const auto& [peer, span] : right) {
        out.emplace_back(peer, span);
    }
    return out;
}

ImVersionVector VersionVector::to_im_vv() const {
    ImVersionVector out;
    for (const auto& [peer, c] : map_) {
        out.insert(peer, c);
    }
    return out;
}

VersionVector VersionVector::from_im_vv(const ImVersionVector& im) {
    VersionVector out;
    for (const auto& [peer, c] : im) {
        out.insert(peer, c);
    }
    return out;
}

bool VersionVector::includes_id(ID id) const {
    auto c = get(id.peer);
    return c && id.counter < *c;
}

VersionVector VersionVector::intersection(const VersionVector& other) const {
    VersionVector out;
    for (const auto& [peer, c] : map_) {
        if (auto d = other.get(peer)) {
            const Counter m = std::min(c, *d);
            if (m != 0) {
                out.insert(peer, m);
            }
        }
    }
    return out;
}

std::optional<CounterSpan> VersionVector::intersect_span(const IdSpan& span) const {
    auto c = get(span.peer);
    if (!c) {
        return std::nullopt;
    }
    auto [lo, hi] = norm_bounds(span.counter);
    if (lo >= *c) {
        return std::nullopt;
    }
    return CounterSpan(lo, std::min(hi, *c));
}

Counter VersionVector::distance_between(const VersionVector& other) const {
    Counter sum = 0;
    for (const auto& [peer, c] : map_) {
        if (auto d = other.get(peer)) {
            sum = wrapping_add(sum, wrapping_abs_diff(c, *d));
        } else if (c > 0) {
            sum = wrapping_add(sum, c);
        }
    }
    for (const auto& [peer, d] : other) {
        if (!get(peer)) {
            sum = wrapping_add(sum, d);
        }
    }
    return sum;
}

std::vector<std::tuple<PeerID, Counter, std::optional<Counter>>>
VersionVector::sub_iter_im(const ImVersionVector& other) const {
    std::vector<std::tuple<PeerID, Counter, std::optional<Counter>>> out;
    for (const auto& [peer, c] : map_) {
        out.emplace_back(peer, c, other.get(peer));
    }
    return out;
}

std::vector<std::tuple<PeerID, Counter, std::optional<Counter>>>
VersionVector::iter_between(const VersionVector& other) const {
    std::vector<std::tuple<PeerID, Counter, std::optional<Counter>>> out;
    for (const auto& [peer, c] : map_) {
        out.emplace_back(peer, c, other.get(peer));
    }
    for (const auto& [peer, d] : other) {
        out.emplace_back(peer, d, get(peer));
    }
    return out;
}

std::vector<std::uint8_t> VersionVector::encode() const {
    std::vector<std::uint8_t> out;
    write_varint(out, map_.size());
    for (const auto& [peer, c] : map_) {
        write_varint(out, peer);
        write_zigzag32(out, c);
    }
    return out;
}

std::expected<VersionVector, KivoError> VersionVector::decode(std::span<const std::uint8_t> bytes) {
    const auto fail = [] { return std::unexpected(KivoError(KivoError::DecodeVersionVectorError{})); };
    if (bytes.empty()) {
        return fail();
    }
    ByteReader in(bytes);
    auto count = in.read_varint64();
    // Each entry takes at least two bytes; a larger count is corrupt.
    if (!count || *count > in.remaining() / 2) {
        return fail();
    }
    VersionVector out;
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto peer = in.read_varint64();
        if (!peer) {
            return fail();
        }
        // Any 32-bit counter, negative ones included: what encode writes
        // reads back. Stored versions check their own range.
        auto counter = in.read_zigzag32();
        if (!counter) {
            return fail();
        }
        out.insert(*peer, *counter);
    }
    return out;
}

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

void ImVersionVector::merge(const ImVersionVector& other) {
    if (other.empty() || map_ == other.map_) {
        return;
    }
    if (empty()) {
        map_ = other.map_;
        return;
    }
    std::shared_ptr<Map> copy;
    for (const auto& [peer, c] : other) {
        const auto old = get(peer);
        if (old && *old >= c) {
            continue;
        }
        if (!copy) {
            copy = std::make_shared<Map>(*map_);
        }
        (*copy)[peer] = c;
    }
    if (copy) {
        map_ = std::move(copy);
    }
}

std::optional<Counter> ImVersionVector::remove(PeerID peer) {
    auto old = get(peer);
    if (!old) {
        return std::nullopt;
    }
    auto copy = std::make_shared<Map>(*map_);
    copy->erase(peer);
    map_ = std::move(copy);
    return old;
}

void ImVersionVector::extend_to_include_last_id(ID id) {
    const auto old = get(id.peer);
    if (!old || id.counter >= *old) {
        insert(id.peer, saturating_next(id.counter));
    }
}

std::expected<ImVersionVector, KivoError> ImVersionVector::decode(std::span<const std::uint8_t> bytes) {
    auto vv = VersionVector::decode(bytes);
    if (!vv) {
        return std::unexpected(KivoError(KivoError::DecodeVersionVectorError{}));
    }
    return vv->to_im_vv();
}

void ImVersionVector::extend_to_include_end_id(PeerID peer, Counter end) {
    const auto old = get(peer);
    if (!old || *old < end) {
        insert(peer, end);
    }
}

std::optional<VvOrdering> ImVersionVector::partial_cmp(const ImVersionVector& other) const {
    return partial_order(*this, other);
}

bool ImVersionVector::operator==(const ImVersionVector& other) const {
    return general_equal(*this, other);
}

VersionRange VersionRange::from_vv(const VersionVector& vv) {
    VersionRange out;
    for (const auto& [peer, c] : vv) {
        out.insert(peer, 0, c);
    }
    return out;
}

std::optional<std::pair<Counter, Counter>> VersionRange::get(PeerID peer) const {
    auto it = map_.find(peer);
    if (it == map_.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool VersionRange::contains_id(ID id) const {
    auto r = get(id.peer);
    return r && r->first <= id.counter && id.counter < r->second;
}

bool VersionRange::contains_id_span(const IdSpan& span) const {
    auto r = get(span.peer);
    if (!r) {
        return false;
    }
    auto [lo, hi] = norm_bounds(span.counter);
    return r->first <= lo && hi <= r->second;
}

bool VersionRange::has_overlap_with(const IdSpan& span) const {
    auto r = get(span.peer);
    if (!r) {
        return false;
    }
    auto [lo, hi] = norm_bounds(span.counter);
    return r->first < hi && lo < r->second;
}

bool VersionRange::contains_ops_between(const VersionVector& a, const VersionVector& b) const {
    // The low end is widened by one: b - 1 (saturating), so a range from
    // `from_vv` (starting at 0) never holds a peer that one side lacks.
    const auto holds = [this](PeerID peer, Counter low, Counter high) {
        const Counter start = low == std::numeric_limits<Counter>::min() ? low : Counter(low - 1);
        auto r = get(peer);
        return r && r->first <= start && high <= r->second;
    };
    for (const auto& [peer, ca] : a) {
        const Counter cb = b.get_or_zero(peer);
        if (cb < ca && !holds(peer, cb, ca)) {
            return false;
        }
    }
    for (const auto& [peer, cb] : b) {
        const Counter ca = a.get_or_zero(peer);
        if (ca < cb && !holds(peer, ca, cb)) {
            return false;
        }
    }
    return true;
}

void VersionRange::extends_to_include_id_span(const IdSpan& span) {
    auto [lo, hi] = norm_bounds(span.counter);
    auto [it, inserted] = map_.try_emplace(span.peer, lo, hi);
    if (!inserted) {
        it->second.first = std::min(it->second.first, lo);
        it->second.second = std::max(it->second.second, hi);
    }
}

namespace version {

void merge(IdSpanMap& map, const IdSpan& span) {
    // Raw bounds: {5, 5} stays the empty [5, 5).
    const bool forward = span.counter.end >= span.counter.start;
    const Counter s = forward ? span.counter.start : Counter(span.counter.end + 1);
    const Counter e = forward ? span.counter.end : Counter(span.counter.start + 1);
    auto [it, inserted] = map.try_emplace(span.peer, s, e);
    if (!inserted) {
        it->second = CounterSpan(std::min(it->second.start, s), std::max(it->second.end, e));
    }
}

void subtract_start(IdSpanMap& map, const IdSpan& span) {
    if (auto it = map.find(span.peer); it != map.end() && it->second.start < span.counter.end) {
        it->second.start = span.counter.end;
    }
}

} // namespace version

std::ostream& operator<<(std::ostream& os, const VersionVector& vv) {
    write_entries(os, vv);
    return os;
}

std::ostream& operator<<(std::ostream& os, const ImVersionVector& vv) {
    write_entries(os, vv);
    return os;
}

std::ostream& operator<<(std::ostream& os, const VersionRange& range) {
    os << "{";
    bool first = true;
    for (const auto& [peer, r] : range) {
        os << (first ? "" : ", ") << peer << ": (" << r.first << ", " << r.second << ")";
        first = false;
    }
    return os << "}";
}

} // namespace kivo
