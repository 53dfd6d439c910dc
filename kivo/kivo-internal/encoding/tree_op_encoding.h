#pragma once
// A tree operation as the change-block encoder stores it: indices into the
// encoder's peer and position registers instead of full ids and keys.
// A delete moves the node under the deleted-nodes root, peer 2^64 - 1 and
// counter 2147483647.
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "kivo-common/id.h"
#include "kivo-internal/encoding/value_register.h"
#include "kivo-internal/op/content.h"

namespace kivo {

struct RawTreeMove {
    size_t subject_peer_idx = 0;
    Counter subject_cnt = 0;
    bool is_parent_null = false;
    size_t parent_peer_idx = 0;
    Counter parent_cnt = 0;
    size_t position_idx = 0;
    friend bool operator==(const RawTreeMove&, const RawTreeMove&) = default;
};

// The registers of the change-block encoder that tree moves refer to.
struct Registers {
    ValueRegister<PeerID> peer;
    ValueRegister<std::vector<uint8_t>> position;

    [[nodiscard]] RawTreeMove encode_tree_op(const TreeOp& op);
};

inline constexpr TreeID kDeletedTreeRoot{UINT64_MAX, INT32_MAX};

struct EncodedRegisters;

// A tree operation as the document encoder stores it: the target and the
// parent as indices into the tree-id register (whose entries are a peer
// index and a counter), the position as an index into the position
// register. A root-level parent has `is_parent_null` set and index 0.
struct EncodedTreeMove {
    size_t target_idx = 0;
    bool is_parent_null = false;
    size_t parent_idx = 0;
    size_t position = 0;
    friend bool operator==(const EncodedTreeMove&, const EncodedTreeMove&) = default;

    // The position of a create or move must have been registered already
    // (the encoder registers every position before the values); a missing
    // one stops the call.
    [[nodiscard]] static EncodedTreeMove from_tree_op(const TreeOp& op, EncodedRegisters& registers);
};

// The registers of the document encoder that tree moves refer to.
struct EncodedRegisters {
    ValueRegister<PeerID> peer;
    ValueRegister<std::pair<size_t, Counter>> tree_id;
    ValueRegister<std::vector<uint8_t>> position;

    // Registers the id's peer, then (peer index, counter); returns the latter's index.
    size_t register_tree_id(const TreeID& id) {
        const size_t p = peer.register_value(id.peer);
        return tree_id.register_value({p, id.counter});
    }
    [[nodiscard]] EncodedTreeMove encode_tree_op(const TreeOp& op) {
        return EncodedTreeMove::from_tree_op(op, *this);
    }
};

} // namespace kivo
