#pragma once
// The op log's changes as JSON change records (json_schema.h, json_op.h):
// the encoder behind the document's JSON exports.
//
// With a peer register the peers are compressed: every peer written inside
// a change becomes its index in the register, which hands out indexes in
// order of first use. Per change the register meets, in this order: for
// each op in counter order its container's peer (normal containers only),
// then the peers inside its content (a container-reference value, a
// deletion's start id, a move's or set's element, a tree target and
// parent); then the change's own peer; then its dependencies' peers in
// ascending (peer, counter) order. Root container texts are never changed.
// Without a register every peer is written as it is.
//
// The caller holds the op log's lock (the arena must not change meanwhile).
#include <cstdint>

#include "kivo-internal/change.h"
#include "kivo-internal/encoding/value_register.h"
#include "kivo-internal/json_schema/json_schema.h"
#include "kivo-internal/shared_arena.h"

namespace kivo::json {

// One change with its ops converted by its containers' kinds. A container
// the arena does not know is a broken invariant of the op log.
[[nodiscard]] JsonChange encode_change(const Change& change, const SharedArena& arena,
                                       ValueRegister<PeerID>* peers = nullptr);

} // namespace kivo::json
