#include "kivo-internal/tree_op_encoding.h"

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

} // namespace kivo
