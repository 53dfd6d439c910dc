// The fast-snapshot body of a tree container.
//
//   body          := peer_count:varint  peer:u64le * peer_count  encoded_tree
//   encoded_tree  := columnar struct of 4 fields (varint 4, then):
//     node_ids    row table, 2 columns: peer_idx (delta-RLE u64),
//                 counter (delta-RLE i32)
//     nodes       row table, 5 columns: parent_idx_plus_two (delta-RLE u64:
//                 0 Root, 1 Deleted, k >= 2 the node at place k - 2),
//                 last_move_peer_idx (delta-RLE u64), last_move_counter
//                 (delta-RLE i32), last_move_lamport_minus_counter
//                 (delta-RLE i32, 32-bit wrapping), key_idx (plain u64)
//     keys        byte string: the sorted, distinct sort keys as a position
//                 arena (record of 1 field: a row table of common prefix
//                 with the previous key (RLE u64) and rest (plain bytes))
//     reserved    byte string, written empty, read and ignored
//
// Nodes are listed alive first, then deleted, each side in grouped order:
// a parent's children together and in sibling order, parents before their
// children. The peer table lists node-id peers first (in node order), then
// last-move peers not yet listed. Decoding appends every child at the end
// of its parent's list, so the grouped order is what keeps lists sorted;
// a body that breaks it (or any index out of range) is refused.

#include "kivo-columnar/table.h"
#include "kivo-internal/encoded_readers.h"
#include "kivo-internal/encoding/value_register.h"
#include "kivo-internal/state/peer_table.h"
#include "kivo-internal/state/tree_state.h"

#include "kivo-internal/encoding/prefixed_keys.h"

#include <map>
#include <unordered_map>

namespace kivo {

namespace {

struct SnapshotTreeNode {
    std::uint64_t parent_idx_plus_two = 0;
    std::uint64_t last_move_peer_idx = 0;
    std::int32_t last_move_counter = 0;
    std::int32_t last_move_lamport_minus_counter = 0;
    std::uint64_t key_idx = 0;
};

using TreeNodeIdTable =
    columnar::RowTable<EncodedTreeID,
                       columnar::Field<&EncodedTreeID::peer_idx, columnar::DeltaRleColumn<std::uint64_t>>,
                       columnar::Field<&EncodedTreeID::counter, columnar::DeltaRleColumn<std::int32_t>>>;
using TreeNodeTable = columnar::RowTable<
    SnapshotTreeNode,
    columnar::Field<&SnapshotTreeNode::parent_idx_plus_two, columnar::DeltaRleColumn<std::uint64_t>>,
    columnar::Field<&SnapshotTreeNode::last_move_peer_idx, columnar::DeltaRleColumn<std::uint64_t>>,
    columnar::Field<&SnapshotTreeNode::last_move_counter, columnar::DeltaRleColumn<std::int32_t>>,
    columnar::Field<&SnapshotTreeNode::last_move_lamport_minus_counter,
                    columnar::DeltaRleColumn<std::int32_t>>,
    columnar::Field<&SnapshotTreeNode::key_idx, columnar::PlainColumn<std::uint64_t>>>;

KivoError tree_snapshot_corrupt() {
    return KivoError(KivoError::DecodeDataCorruptionError{});
}

} // namespace

void TreeState::encode_snapshot_body(std::vector<std::uint8_t>& out) const {
    std::vector<TreeNodeInfo> all = bfs_all_alive_nodes_for_fast_snapshot();
    {
        auto deleted = bfs_all_deleted_nodes_for_fast_snapshot();
        all.insert(all.end(), std::make_move_iterator(deleted.begin()),
                   std::make_move_iterator(deleted.end()));
    }
    ValueRegister<PeerID> peers;
    std::vector<EncodedTreeID> node_ids;
    node_ids.reserve(all.size());
    std::unordered_map<TreeID, std::uint64_t> place;
    std::map<std::vector<std::uint8_t>, std::uint64_t> keys;
    for (std::size_t j = 0; j < all.size(); ++j) {
        const auto bytes = all[j].position.as_bytes();
        keys.emplace(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 0);
        node_ids.push_back(EncodedTreeID{peers.register_value(all[j].id.peer), all[j].id.counter});
        place.emplace(all[j].id, j);
    }
    std::uint64_t next_key = 0;
    for (auto& [key, idx_] : keys) {
        idx_ = next_key++;
    }
    std::vector<SnapshotTreeNode> nodes;
    nodes.reserve(all.size());
    for (const TreeNodeInfo& info : all) {
        SnapshotTreeNode n;
        switch (info.parent.kind) {
        case TreeParentId::Kind::Root:
            n.parent_idx_plus_two = 0;
            break;
        case TreeParentId::Kind::Deleted:
            n.parent_idx_plus_two = 1;
            break;
        case TreeParentId::Kind::Node: {
            const auto it = place.find(info.parent.node);
            if (it == place.end()) {
                panic_missing("encoded place of the parent node");
            }
            n.parent_idx_plus_two = it->second + 2;
            break;
        }
        case TreeParentId::Kind::Unexist:
            panic_unreachable();
        }
        n.last_move_peer_idx = peers.register_value(info.last_move_op.peer);
        n.last_move_counter = info.last_move_op.counter;
        n.last_move_lamport_minus_counter = static_cast<std::int32_t>(
            info.last_move_op.lamport - static_cast<std::uint32_t>(info.last_move_op.counter));
        const auto bytes = info.position.as_bytes();
        n.key_idx = keys.at(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        nodes.push_back(n);
    }

    std::vector<std::span<const std::uint8_t>> sorted_keys;
    sorted_keys.reserve(keys.size());
    for (const auto& [key, i] : keys) {
        sorted_keys.emplace_back(key);
    }
    std::vector<EncodedPositionDelta> key_rows;
    key_rows.reserve(keys.size());
    for (const arena::PrefixedKey& k : arena::encode_prefixed_keys(sorted_keys)) {
        key_rows.push_back(EncodedPositionDelta{k.common_prefix_len,
                                                std::vector<std::uint8_t>(k.rest.begin(), k.rest.end())});
    }
    columnar::ColumnarEncoder key_enc;
    columnar::write_record_header(key_enc, 1);
    if (!PositionDeltaTable::encode(key_enc, key_rows)) {
        panic("tree key table did not encode");
    }

    columnar::ColumnarEncoder enc;
    columnar::write_record_header(enc, 4);
    if (!TreeNodeIdTable::encode(enc, node_ids) || !TreeNodeTable::encode(enc, nodes)) {
        panic("tree snapshot columns did not encode");
    }
    enc.write_bytes(key_enc.bytes());
    enc.write_bytes({});

    write_peer_table(out, peers.values());
    out.insert(out.end(), enc.bytes().begin(), enc.bytes().end());
}

std::expected<DecodedValue, KivoError> TreeState::decode_value(std::span<const std::uint8_t>) {
    panic("a tree container's value is read from its decoded state");
}

std::expected<TreeState, KivoError> TreeState::decode_snapshot_fast(ContainerIdx idx, DecodedValue value,
                                                                    const StateDecodeContext& ctx) {
    const std::span<const std::uint8_t> body = value.rest;
    ByteReader reader(body);
    auto peer_table = read_peer_table(reader);
    if (!peer_table) {
        return std::unexpected(tree_snapshot_corrupt());
    }
    const std::vector<PeerID> peers = std::move(*peer_table);

    TreeState state(idx, ctx.peer);
    columnar::ColumnarDecoder dec(reader.rest());
    if (auto h = columnar::read_record_header(dec, 4); !h) {
        return std::unexpected(KivoError::from(h.error()));
    }
    auto id_rows = TreeNodeIdTable::decode_iter(dec);
    if (!id_rows) {
        return std::unexpected(KivoError::from(id_rows.error()));
    }
    auto node_rows = TreeNodeTable::decode_iter(dec);
    if (!node_rows) {
        return std::unexpected(KivoError::from(node_rows.error()));
    }
    const auto key_bytes = dec.read_bytes();
    if (!key_bytes) {
        return std::unexpected(KivoError::from(key_bytes.error()));
    }
    if (auto reserved = dec.read_bytes(); !reserved) {
        return std::unexpected(KivoError::from(reserved.error()));
    }

    std::vector<FractionalIndex> keys;
    {
        columnar::ColumnarDecoder kd(*key_bytes);
        if (auto h = columnar::read_record_header(kd, 1); !h) {
            return std::unexpected(KivoError::from(h.error()));
        }
        auto rows = PositionDeltaTable::decode_iter(kd);
        if (!rows) {
            return std::unexpected(KivoError::from(rows.error()));
        }
        std::vector<std::uint8_t> prev;
        while (true) {
            auto row = rows->next();
            if (!row) {
                return std::unexpected(KivoError::from(row.error()));
            }
            if (!*row) {
                break;
            }
            if ((*row)->common_prefix_length > prev.size()) {
                return std::unexpected(tree_snapshot_corrupt());
            }
            std::vector<std::uint8_t> key(prev.begin(),
                                          prev.begin() + std::ptrdiff_t((*row)->common_prefix_length));
            key.insert(key.end(), (*row)->rest.begin(), (*row)->rest.end());
            keys.push_back(FractionalIndex::from_bytes(key));
            prev = std::move(key);
        }
    }

    // Nodes by place, to resolve parent places.
    std::vector<TreeID> placed;
    while (true) {
        auto id_row = id_rows->next();
        if (!id_row) {
            return std::unexpected(KivoError::from(id_row.error()));
        }
        auto node_row = node_rows->next();
        if (!node_row) {
            return std::unexpected(KivoError::from(node_row.error()));
        }
        if (!*id_row || !*node_row) {
            break;
        }
        const EncodedTreeID& nid = **id_row;
        const SnapshotTreeNode& n = **node_row;
        if (nid.peer_idx >= peers.size() || n.last_move_peer_idx >= peers.size() ||
            n.key_idx >= keys.size()) {
            return std::unexpected(tree_snapshot_corrupt());
        }
        const TreeID id{peers[nid.peer_idx], nid.counter};
        if (state.nodes_.contains(id) || id == kDeletedTreeRoot) {
            return std::unexpected(tree_snapshot_corrupt());
        }
        TreeParentId parent;
        if (n.parent_idx_plus_two == 0) {
            parent = TreeParentId::root();
        } else if (n.parent_idx_plus_two == 1) {
            parent = TreeParentId::deleted();
        } else {
            // A parent is always listed before its children.
            const std::uint64_t at = n.parent_idx_plus_two - 2;
            if (at >= placed.size()) {
                return std::unexpected(tree_snapshot_corrupt());
            }
            parent = TreeParentId::from_op_parent(placed[at]);
        }
        const PeerID mover = peers[n.last_move_peer_idx];
        const IdFull last_move{
            mover, n.last_move_counter,
            static_cast<Lamport>(static_cast<std::uint32_t>(n.last_move_counter) +
                                 static_cast<std::uint32_t>(n.last_move_lamport_minus_counter))};
        FractionalIndex key = keys[n.key_idx];
        NodePosition pos{key, last_move.idlp()};
        NodeChildren& list = state.children_of_mut(parent);
        if (!list.empty() && !(*list.get_node_position_at(list.size() - 1) < pos)) {
            return std::unexpected(tree_snapshot_corrupt());
        }
        list.push_child_in_order(std::move(pos), id);
        state.nodes_.emplace(id, TreeNodeEntry{parent, std::move(key), last_move});
        placed.push_back(id);
    }
    return state;
}

} // namespace kivo
