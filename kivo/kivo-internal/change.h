#pragma once
// One change: the operations one peer committed together, with the Lamport
// time of its first operation and what that operation depends on.
//
// Only the first operation depends on `deps`; every later one depends on
// the operation just before it. Atom k of the change (counting atoms from
// `id.counter`) has Lamport time `lamport + k`. Plain value, owned by its
// holder; `commit_msg` is shared when copied.

#include "kivo-common/id.h"
#include "kivo-internal/op/op.h"
#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/pre_commit.h"
#include "kivo-rle/rle_vec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kivo {

struct Change {
    ID id;
    Lamport lamport = 0;
    Frontiers deps;
    Timestamp timestamp = 0;
    std::shared_ptr<const std::string> commit_msg;
    RleVec<Op> ops;

    [[nodiscard]] PeerID peer() const { return id.peer; }
    [[nodiscard]] Counter ctr_start() const { return id.counter; }
    // Last op's counter + its atom length - the first op's counter; 0
    // without ops.
    [[nodiscard]] std::size_t atom_len() const { return std::size_t(std::uint32_t(ops.atom_span())); }
    // One past the last counter (32-bit, wrapping).
    [[nodiscard]] Counter ctr_end() const {
        return Counter(std::uint32_t(id.counter) + std::uint32_t(atom_len()));
    }
    // The last operation's id; the counter saturates at the largest value.
    [[nodiscard]] ID id_last() const;
    [[nodiscard]] IdSpan id_span() const { return IdSpan(id.peer, id.counter, ctr_end()); }
    [[nodiscard]] Lamport lamport_end() const { return Lamport(lamport + std::uint32_t(atom_len())); }
    [[nodiscard]] Lamport lamport_last() const { return Lamport(lamport + std::uint32_t(atom_len()) - 1); }

    // Whether `next` can be stored as a continuation of `last` in one change:
    // same peer, next starts where last ends, depends on exactly one id of
    // that peer, at most `merge_interval` seconds later, same message.
    [[nodiscard]] static bool can_merge_right(const Change& last, const Change& next,
                                              std::int64_t merge_interval);

    friend bool operator==(const Change& a, const Change& b);
};

std::ostream& operator<<(std::ostream& os, const Change& change);

} // namespace kivo
