#include "kivo-internal/oplog/frontiers.h"

namespace kivo {

namespace {

bool peer_less(const ID& a, const ID& b) {
    return a.peer < b.peer;
}

} // namespace

Frontiers::Frontiers(std::vector<ID> ids) {
    std::sort(ids.begin(), ids.end());
    // Sorted by (peer, counter): of each peer keep the last, the largest.
    std::vector<ID> unique;
    unique.reserve(ids.size());
    for (const ID& id : ids) {
        if (!unique.empty() && unique.back().peer == id.peer) {
            unique.back() = id;
        } else {
            unique.push_back(id);
        }
    }
    if (unique.size() == 1) {
        repr_ = unique.front();
    } else if (!unique.empty()) {
        repr_ = std::make_shared<const std::vector<ID>>(std::move(unique));
    }
}

std::optional<Counter> Frontiers::get(PeerID peer) const {
    auto list = ids();
    auto it = std::lower_bound(list.begin(), list.end(), ID(peer, 0), peer_less);
    if (it == list.end() || it->peer != peer) {
        return std::nullopt;
    }
    return it->counter;
}

void Frontiers::push(ID id) {
    if (empty()) {
        repr_ = id;
        return;
    }
    std::vector<ID> list = to_vec();
    list.push_back(id);
    *this = Frontiers(std::move(list));
}

void Frontiers::remove(ID id) {
    if (!contains(id)) {
        return;
    }
    std::vector<ID> list = to_vec();
    std::erase(list, id);
    *this = Frontiers(std::move(list));
}

void Frontiers::keep_one() {
    if (const auto* list = std::get_if<std::shared_ptr<const std::vector<ID>>>(&repr_)) {
        if (!(*list)->empty()) {
            // Copied out first: the assignment releases the list.
            const ID first = (*list)->front();
            repr_ = first;
        }
    }
}

void Frontiers::merge_with_greater(const Frontiers& other) {
    if (empty()) {
        *this = other;
        return;
    }
    if (other.empty() || shares_list_with(other)) {
        return;
    }
    std::vector<ID> list = to_vec();
    list.insert(list.end(), other.begin(), other.end());
    *this = Frontiers(std::move(list));
}

void Frontiers::update_frontiers_on_new_change(ID id, const Frontiers& deps) {
    if (size() <= 8 && *this == deps) {
        *this = Frontiers(id);
        return;
    }
    std::vector<ID> list;
    list.reserve(size() + 1);
    for (const ID& held : ids()) {
        if (!deps.contains(held)) {
            list.push_back(held);
        }
    }
    list.push_back(id);
    *this = Frontiers(std::move(list));
}

std::vector<std::uint8_t> Frontiers::encode() const {
    std::vector<std::uint8_t> out;
    write_varint(out, size());
    for (const ID& id : ids()) {
        write_varint(out, id.peer);
        write_zigzag32(out, id.counter);
    }
    return out;
}

std::expected<Frontiers, KivoError> Frontiers::decode(std::span<const std::uint8_t> bytes) {
    const auto fail = [] {
        return std::unexpected(KivoError(KivoError::DecodeError{"Decode Frontiers error"}));
    };
    if (bytes.empty()) {
        return fail();
    }
    ByteReader in(bytes);
    auto count = in.read_varint64();
    if (!count) {
        return fail();
    }
    // Each id takes at least two bytes; a count beyond that is corrupt and
    // must not size an allocation.
    if (*count > in.remaining() / 2) {
        return fail();
    }
    std::vector<ID> list;
    list.reserve(std::size_t(*count));
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto peer = in.read_varint64();
        if (!peer) {
            return fail();
        }
        // An operation's counter is never negative; version travel and the
        // exports at a version look frontiers up as operations.
        auto counter = in.read_zigzag32();
        if (!counter || *counter < 0) {
            return fail();
        }
        list.emplace_back(*peer, *counter);
    }
    return Frontiers(std::move(list));
}

namespace version {

bool are_frontiers_eq(std::span<const ID> a, std::span<const ID> b) {
    if (a.size() != b.size()) {
        return false;
    }
    std::vector<ID> x(a.begin(), a.end());
    std::vector<ID> y(b.begin(), b.end());
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    return x == y;
}

} // namespace version

std::ostream& operator<<(std::ostream& os, const Frontiers& f) {
    os << "[";
    bool first = true;
    for (const ID& id : f.ids()) {
        os << (first ? "" : ", ") << id;
        first = false;
    }
    return os << "]";
}

} // namespace kivo
