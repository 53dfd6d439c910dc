#pragma once
// Operations: one run of atoms applied to one container by one peer.
//
// `Op` is the arena form kept by changes and the op log. It stores neither
// peer nor Lamport: both come from the change that holds it (atom k of an
// op has Lamport change.lamport + (op.counter - change.counter) + k).
// `RawOp` is a local op before conversion through the arena; `RemoteOp` is
// the portable form naming its container by ContainerID.

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/id.h"
#include "kivo-internal/op/content.h"

#include <cstddef>

namespace kivo {

struct Op {
    Counter counter = 0;
    ContainerIdx container;
    InnerContent content;

    std::size_t content_len() const { return content.content_len(); }
    std::size_t atom_len() const { return content_len(); }
    // other continues this op: counters follow, same container, contents merge.
    bool is_mergable(const Op& other) const;
    void merge(const Op& other);
    // The sub-op of atoms [from, to); counter grows by from.
    Op slice(std::size_t from, std::size_t to) const;
    std::size_t estimate_storage_size() const;
    bool operator==(const Op&) const = default;
};

struct RawOp {
    RawOpContent content;
    ID id;
    Lamport lamport = 0;
    ContainerIdx container;
};

struct RemoteOp {
    ContainerID container;
    Counter counter = 0;
    RawOpContent content;

    // List insert: the slice's atoms; list delete: |signed_len|; else 1.
    std::size_t content_len() const { return content.atom_len(); }
};

} // namespace kivo
