#pragma once

// The set of operation ids that names a version: the latest operations of
// the version, everything in their causal past included.
//
// Three forms: empty, one id held inline, or a map from peer to counter
// holding two or more ids (at most one id per peer), stored as a list
// sorted by peer and shared by reference count. Copying copies the single
// id or shares the list; a change copies the list first, so holders of an
// older copy keep what they saw. A one-id map is never built: shrinking to
// one id goes back to the inline form.
//
// Binary form (`encode`): the ids ascending by (peer, counter): the count
// as a varint, then per id the peer as a varint and the counter as a
// zigzag varint.

#include "kivo-common/error.h"
#include "kivo-common/id.h"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <variant>
#include <vector>

namespace kivo {

class Frontiers {
public:
    Frontiers() = default;
    explicit Frontiers(ID id) : repr_(id) {}
    // Empty, one id or the map form, by the number of distinct peers given;
    // of two ids of one peer the larger counter is kept.
    explicit Frontiers(std::vector<ID> ids);

    [[nodiscard]] bool empty() const { return std::holds_alternative<std::monostate>(repr_); }
    [[nodiscard]] std::size_t size() const { return ids().size(); }
    // The ids; in the map form sorted by peer.
    [[nodiscard]] std::span<const ID> ids() const {
        if (const ID* one = std::get_if<ID>(&repr_)) {
            return std::span<const ID>(one, 1);
        }
        if (const auto* list = std::get_if<std::shared_ptr<const std::vector<ID>>>(&repr_)) {
            return **list;
        }
        return {};
    }
    [[nodiscard]] auto begin() const { return ids().begin(); }
    [[nodiscard]] auto end() const { return ids().end(); }
    [[nodiscard]] std::vector<ID> to_vec() const { return {ids().begin(), ids().end()}; }
    [[nodiscard]] bool is_single() const { return std::holds_alternative<ID>(repr_); }
    [[nodiscard]] std::optional<ID> as_single() const {
        if (const ID* one = std::get_if<ID>(&repr_)) {
            return *one;
        }
        return std::nullopt;
    }
    // True when both hold the same shared list allocation.
    [[nodiscard]] bool shares_list_with(const Frontiers& other) const {
        const auto* a = std::get_if<std::shared_ptr<const std::vector<ID>>>(&repr_);
        const auto* b = std::get_if<std::shared_ptr<const std::vector<ID>>>(&other.repr_);
        return a != nullptr && b != nullptr && *a == *b;
    }

    // The counter held for the peer.
    [[nodiscard]] std::optional<Counter> get(PeerID peer) const;
    [[nodiscard]] bool contains(ID id) const { return get(id.peer) == id.counter; }
    // Adds the id; an id of a peer already present keeps the larger counter.
    void push(ID id);
    // Removes the id when it is held exactly.
    void remove(ID id);
    // A new change (peer, counter) with these deps joined the version: when
    // the frontiers are the deps (compared only up to 8 ids) they become the
    // one new id; otherwise the deps leave and the new id joins.
    void update_frontiers_on_new_change(ID id, const Frontiers& deps);
    // The map form keeps only its first id (the lowest peer); empty and
    // single stay.
    void keep_one();
    // Per-peer union keeping the larger counter; no id is removed.
    void merge_with_greater(const Frontiers& other);
    // Keeps the ids for which pred holds.
    template <typename Pred>
    void retain(Pred pred) {
        std::vector<ID> kept;
        for (const ID& id : ids()) {
            if (pred(id)) {
                kept.push_back(id);
            }
        }
        *this = Frontiers(std::move(kept));
    }

    [[nodiscard]] std::vector<std::uint8_t> encode() const;
    // Empty input, malformed bytes and a negative counter are decode errors.
    [[nodiscard]] static std::expected<Frontiers, KivoError> decode(std::span<const std::uint8_t> bytes);

    // Set equality (both forms are kept canonical).
    friend bool operator==(const Frontiers& a, const Frontiers& b) {
        auto x = a.ids();
        auto y = b.ids();
        return std::equal(x.begin(), x.end(), y.begin(), y.end());
    }

private:
    std::variant<std::monostate, ID, std::shared_ptr<const std::vector<ID>>> repr_;
};

namespace version {
// Whether both lists hold the same ids in any order (lists of different
// lengths never do, even with a repeated id).
[[nodiscard]] bool are_frontiers_eq(std::span<const ID> a, std::span<const ID> b);
} // namespace version

// "[" ids in their debug form "<counter>@<peer>" separated by ", " "]".
std::ostream& operator<<(std::ostream& os, const Frontiers& f);

} // namespace kivo
