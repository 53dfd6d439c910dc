#include "kivo-internal/encoding/tree_op_encoding.h"

#include "kivo-common/internal_error.h"

namespace kivo {

RawTreeMove Registers::encode_tree_op(const TreeOp& op) {
    RawTreeMove out;
    out.subject_peer_idx = peer.register_value(op.target.peer);
    out.subject_cnt = op.target.counter;
    if (op.kind == TreeOp::Kind::Delete) {
        out.parent_peer_idx = peer.register_value(kDeletedTreeRoot.peer);
        out.parent_cnt = kDeletedTreeRoot.counter;
        out.is_parent_null = false;
        out.position_idx = 0;
        return out;
    }
    if (op.parent) {
        out.parent_peer_idx = peer.register_value(op.parent->peer);
        out.parent_cnt = op.parent->counter;
        out.is_parent_null = false;
    } else {
        out.parent_peer_idx = 0;
        out.parent_cnt = 0;
        out.is_parent_null = true;
    }
    out.position_idx = position.register_value(op.position);
    return out;
}

EncodedTreeMove EncodedTreeMove::from_tree_op(const TreeOp& op, EncodedRegisters& registers) {
    EncodedTreeMove out;
    if (op.kind == TreeOp::Kind::Delete) {
        out.target_idx = registers.register_tree_id(op.target);
        out.parent_idx = registers.register_tree_id(kDeletedTreeRoot);
        out.is_parent_null = false;
        out.position = 0;
        return out;
    }
    const std::optional<size_t> position = registers.position.get(op.position);
    if (!position) {
        panic_missing("registered fractional index of a tree move");
    }
    out.position = *position;
    out.target_idx = registers.register_tree_id(op.target);
    if (op.parent) {
        out.parent_idx = registers.register_tree_id(*op.parent);
        out.is_parent_null = false;
    } else {
        out.parent_idx = 0;
        out.is_parent_null = true;
    }
    return out;
}

} // namespace kivo
