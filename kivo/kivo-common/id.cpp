#include "kivo-common/id.h"

#include <charconv>
#include <limits>

#include "kivo-common/error.h"
#include "kivo-common/internal_error.h"

namespace kivo {

namespace {

constexpr const char* kInvalidIdFormat = "Invalid ID format";

std::unexpected<KivoError> invalid_id() {
    return std::unexpected(KivoError(KivoError::DecodeError{kInvalidIdFormat}));
}

// An optional sign (when allowed), then one or more decimal digits; nothing
// else, within the range of T.
template <class T>
std::optional<T> parse_decimal(std::string_view text, bool allow_minus) {
    if (text.empty()) {
        return std::nullopt;
    }
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        if (text[0] == '-') {
            if (!allow_minus) {
                return std::nullopt;
            }
            negative = true;
        }
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    // Accumulate in 128 bits so any digit string is range-checked exactly.
    unsigned __int128 magnitude = 0;
    for (char c : text) {
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
        if (magnitude > (static_cast<unsigned __int128>(1) << 70)) {
            return std::nullopt;
        }
    }
    __int128 value = negative ? -static_cast<__int128>(magnitude) : static_cast<__int128>(magnitude);
    if (value < static_cast<__int128>(std::numeric_limits<T>::min()) ||
        value > static_cast<__int128>(std::numeric_limits<T>::max())) {
        return std::nullopt;
    }
    return static_cast<T>(value);
}

// Splits at every '@'; exactly two pieces.
std::optional<std::pair<std::string_view, std::string_view>> split_at(std::string_view text) {
    auto at = text.find('@');
    if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair(text.substr(0, at), text.substr(at + 1));
}

void put_be(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

} // namespace

std::string ID::to_string() const {
    return std::to_string(counter) + "@" + std::to_string(peer);
}

std::expected<ID, KivoError> ID::try_from(std::string_view text) {
    auto parts = split_at(text);
    if (!parts) {
        return invalid_id();
    }
    auto counter = parse_decimal<Counter>(parts->first, true);
    auto peer = parse_decimal<PeerID>(parts->second, false);
    if (!counter || !peer) {
        return invalid_id();
    }
    return ID(*peer, *counter);
}

std::vector<uint8_t> ID::to_bytes() const {
    std::vector<uint8_t> out;
    out.reserve(12);
    put_be(out, peer, 8);
    put_be(out, static_cast<uint32_t>(counter), 4);
    return out;
}

std::expected<ID, std::string> ID::from_bytes(std::span<const uint8_t> bytes) {
    if (bytes.size() != 12) {
        return std::unexpected("Invalid ID bytes. Expected 12 bytes but got " + std::to_string(bytes.size()) +
                               " bytes");
    }
    uint64_t peer = 0;
    for (int i = 0; i < 8; ++i) {
        peer = (peer << 8) | bytes[i];
    }
    uint32_t counter = 0;
    for (int i = 8; i < 12; ++i) {
        counter = (counter << 8) | bytes[i];
    }
    return ID(peer, static_cast<Counter>(counter));
}

void ID::serialize(std::vector<uint8_t>& out) const {
    write_varint(out, peer);
    write_zigzag32(out, counter);
}

std::expected<ID, DeserializeError> ID::deserialize(ByteReader& in) {
    auto peer = in.read_varint64();
    if (!peer) {
        return std::unexpected(peer.error());
    }
    auto counter = in.read_zigzag32();
    if (!counter) {
        return std::unexpected(counter.error());
    }
    return ID(*peer, *counter);
}

std::string IdLp::to_string() const {
    return "L" + std::to_string(lamport) + "@" + std::to_string(peer);
}

std::expected<IdLp, KivoError> IdLp::try_from(std::string_view text) {
    auto parts = split_at(text);
    if (!parts || parts->first.empty() || parts->first[0] != 'L') {
        return std::unexpected(KivoError(KivoError::DecodeError{kInvalidIdFormat}));
    }
    auto lamport = parse_decimal<Lamport>(parts->first.substr(1), false);
    auto peer = parse_decimal<PeerID>(parts->second, false);
    if (!lamport || !peer) {
        return std::unexpected(KivoError(KivoError::DecodeError{kInvalidIdFormat}));
    }
    return IdLp(*peer, *lamport);
}

CompactIdLp IdLp::compact() const {
    return CompactIdLp::make(peer, lamport);
}

std::string TreeID::to_string() const {
    return std::to_string(counter) + "@" + std::to_string(peer);
}

std::string TreeID::debug_string() const {
    return "TreeID { peer: " + std::to_string(peer) + ", counter: " + std::to_string(counter) + " }";
}

std::expected<TreeID, KivoError> TreeID::try_from(std::string_view text) {
    auto id = ID::try_from(text);
    if (!id) {
        return std::unexpected(id.error());
    }
    return TreeID(id->peer, id->counter);
}

CompactId CompactId::make(PeerID peer, Counter counter) {
    if (counter == INT32_MAX) {
        internal_error("CompactId cannot hold the counter 2147483647");
    }
    return CompactId(peer, static_cast<uint32_t>(counter) ^ 0x7FFFFFFFu);
}

std::optional<CompactId> CompactId::try_from(ID id) {
    if (id.counter == INT32_MAX) {
        return std::nullopt;
    }
    return CompactId::make(id.peer, id.counter);
}

CompactId CompactId::inc(Counter delta) const {
    auto sum = static_cast<Counter>(static_cast<uint32_t>(counter()) + static_cast<uint32_t>(delta));
    return CompactId::make(peer_, sum);
}

CompactIdLp CompactIdLp::make(PeerID peer, Lamport lamport) {
    if (lamport == UINT32_MAX) {
        internal_error("CompactIdLp cannot hold the Lamport time 4294967295");
    }
    return CompactIdLp(peer, ~lamport);
}

std::optional<CompactIdLp> CompactIdLp::try_from(IdLp id) {
    if (id.lamport == UINT32_MAX) {
        return std::nullopt;
    }
    return CompactIdLp::make(id.peer, id.lamport);
}

void CounterSpan::set_start(Counter s) {
    if (start < end) {
        start = std::min(s, end);
    } else {
        start = std::max(s, end);
    }
}

void CounterSpan::set_end(Counter e) {
    if (start < end) {
        end = std::max(e, start);
    } else {
        end = std::min(e, start);
    }
}

void CounterSpan::extend_include(Counter s, Counter e) {
    set_start(s);
    set_end(e);
}

CounterSpan CounterSpan::slice(size_t from, size_t to) const {
    if (from > to || to - from > content_len()) {
        internal_error("CounterSpan slice " + std::to_string(from) + ".." + std::to_string(to) +
                       " outside a span of length " + std::to_string(content_len()));
    }
    auto f = static_cast<int64_t>(from);
    auto t = static_cast<int64_t>(to);
    if (start < end) {
        return CounterSpan(static_cast<Counter>(start + f), static_cast<Counter>(start + t));
    }
    return CounterSpan(static_cast<Counter>(start - f), static_cast<Counter>(start - t));
}

std::string CounterSpan::debug_string() const {
    return std::to_string(start) + "~" + std::to_string(end);
}

IdSpan IdSpan::from_slice(const IdSpan& span, size_t from, size_t to) {
    return IdSpan(span.peer, span.counter.slice(from, to));
}

std::optional<IdSpan> IdSpan::get_intersection(const IdSpan& other) const {
    if (peer != other.peer) {
        return std::nullopt;
    }
    Counter s = std::max(counter.start, other.counter.start);
    Counter e = std::min(counter.end, other.counter.end);
    if (s < e) {
        return IdSpan(peer, s, e);
    }
    return std::nullopt;
}

std::optional<std::pair<size_t, size_t>> IdSpan::get_slice_range_on(const IdSpan& other) const {
    if (peer != other.peer) {
        return std::nullopt;
    }
    int64_t lo = std::min(counter.start, counter.end);
    int64_t hi = std::max(counter.start, counter.end);
    int64_t olo = std::min(other.counter.start, other.counter.end);
    int64_t ohi = std::max(other.counter.start, other.counter.end);
    if (lo < ohi && olo < hi) {
        return std::pair(static_cast<size_t>(std::max(lo, olo) - olo),
                         static_cast<size_t>(std::min(hi, ohi) - olo));
    }
    return std::nullopt;
}

std::map<PeerID, CounterSpan> IdSpan::to_id_span_vec() const {
    return {{peer, counter}};
}

bool IdSpan::is_mergable(const IdSpan& other) const {
    if (peer != other.peer) {
        return false;
    }
    const auto& a = counter;
    const auto& b = other.counter;
    if (a.content_len() == 1) {
        if (b.content_len() == 1) {
            return b.start == a.start + 1 || b.start == a.start - 1;
        }
        if (b.is_forward()) {
            return b.start == a.start + 1;
        }
        return b.start == a.start - 1;
    }
    if (b.start != a.end) {
        return false;
    }
    return b.content_len() == 1 || a.is_forward() == b.is_forward();
}

void IdSpan::merge(const IdSpan& other) {
    auto& a = counter;
    const auto& b = other.counter;
    if (a.content_len() == 1) {
        if (b.content_len() == 1) {
            a.end = b.start == a.start + 1 ? a.start + 2 : a.start - 2;
        } else {
            a.end = b.end;
        }
        return;
    }
    if (b.content_len() == 1) {
        a.end += a.is_forward() ? 1 : -1;
    } else {
        a.end = b.end;
    }
}

namespace {
// The text is written whole: the stream's width and fill do not apply.
std::ostream& write_whole(std::ostream& os, const std::string& text) {
    os.width(0);
    return os.write(text.data(), static_cast<std::streamsize>(text.size()));
}
} // namespace

std::ostream& operator<<(std::ostream& os, const ID& id) {
    return write_whole(os, id.to_string());
}
std::ostream& operator<<(std::ostream& os, const IdLp& id) {
    return write_whole(os, id.to_string());
}
std::ostream& operator<<(std::ostream& os, const IdFull& id) {
    return os << "IdFull { peer: " << id.peer << ", counter: " << id.counter << ", lamport: " << id.lamport
              << " }";
}
std::ostream& operator<<(std::ostream& os, const TreeID& id) {
    return write_whole(os, id.to_string());
}
std::ostream& operator<<(std::ostream& os, const CounterSpan& span) {
    return os << span.debug_string();
}
std::ostream& operator<<(std::ostream& os, const IdSpan& span) {
    return os << "IdSpan { peer: " << span.peer << ", counter: " << span.counter.debug_string() << " }";
}

} // namespace kivo
