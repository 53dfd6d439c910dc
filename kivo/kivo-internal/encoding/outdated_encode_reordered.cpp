#include "kivo-internal/encoding/outdated_encode_reordered.h"

#include <memory>

namespace kivo {

namespace {

std::unexpected<KivoError> corrupt_reordered() {
    return std::unexpected(KivoError(KivoError::DecodeDataCorruptionError{}));
}

std::expected<InnerContent, KivoError> decode_delete(const DeleteStartSource& del_starts,
                                                     const ValueDecodeArena& arena, std::int32_t prop) {
    auto next = del_starts();
    if (!next) {
        return std::unexpected(std::move(next.error()));
    }
    if (!*next || (*next)->peer_idx >= arena.peers.size() || (*next)->len == 0) {
        return corrupt_reordered();
    }
    const auto& d = **next;
    return InnerContent{InnerListOp::new_del(ID(arena.peers[d.peer_idx], d.counter), prop, d.len)};
}

std::expected<InnerContent, KivoError>
decode_list_insert(encoding::Value& value, const SharedArena& shared_arena, std::int32_t prop) {
    auto* nested = std::get_if<encoding::NestedValue>(&value);
    if (nested == nullptr || !nested->value.is_list()) {
        return corrupt_reordered();
    }
    const auto& items = nested->value.as_list()->get();
    auto [start, end] = shared_arena.alloc_values(items);
    InnerListOp::Insert ins;
    ins.slice = SliceRange{std::uint32_t(start), std::uint32_t(end)};
    ins.pos = std::size_t(std::uint32_t(prop));
    return InnerContent{InnerListOp{ins}};
}

// Values of unknown containers are kept as plain values; kinds without a
// plain-value form keep their kind and payload-free scalars only.
KivoValue unknown_value(const encoding::Value& value) {
    using namespace encoding;
    if (const auto* v = std::get_if<NestedValue>(&value)) {
        return v->value;
    }
    if (const auto* v = std::get_if<I64Value>(&value)) {
        return KivoValue(v->value);
    }
    if (const auto* v = std::get_if<F64Value>(&value)) {
        return KivoValue(v->value);
    }
    if (const auto* v = std::get_if<StrValue>(&value)) {
        return KivoValue(std::string(v->value));
    }
    if (const auto* v = std::get_if<BinaryValue>(&value)) {
        return KivoValue(std::vector<std::uint8_t>(v->value.begin(), v->value.end()));
    }
    if (const auto* v = std::get_if<DeltaIntValue>(&value)) {
        return KivoValue(std::int64_t(v->value));
    }
    if (std::holds_alternative<TrueValue>(value)) {
        return KivoValue(true);
    }
    if (std::holds_alternative<FalseValue>(value)) {
        return KivoValue(false);
    }
    return KivoValue();
}

} // namespace

std::expected<InnerContent, KivoError>
decode_op(const ContainerID& cid, encoding::Value value, const DeleteStartSource& del_starts,
          const SharedArena& shared_arena, const ValueDecodeArena& arena,
          std::span<const std::vector<std::uint8_t>> positions, std::int32_t prop, ID id) {
    using namespace encoding;
    const ContainerType type = cid.container_type();
    switch (type.kind()) {
    case ContainerType::Kind::Text: {
        if (const auto* s = std::get_if<StrValue>(&value)) {
            auto [slice, range] = shared_arena.alloc_str_with_slice(s->value);
            return InnerContent{InnerListOp{InnerListOp::InsertText{
                std::move(slice), range.first, range.second - range.first, std::uint32_t(prop)}}};
        }
        if (std::holds_alternative<DeleteSeqValue>(value)) {
            return decode_delete(del_starts, arena, prop);
        }
        if (auto* m = std::get_if<MarkStart>(&value)) {
            const auto start = std::uint32_t(prop);
            return InnerContent{InnerListOp{InnerListOp::StyleStart{start, std::uint32_t(start + m->len),
                                                                    m->key, std::move(m->value), m->info}}};
        }
        if (std::holds_alternative<NullValue>(value)) {
            return InnerContent{InnerListOp{InnerListOp::StyleEnd{}}};
        }
        return corrupt_reordered();
    }
    case ContainerType::Kind::Map: {
        if (prop < 0 || std::size_t(prop) >= arena.keys.size()) {
            return corrupt_reordered();
        }
        const InternalString& key = arena.keys[std::size_t(prop)];
        if (std::holds_alternative<DeleteOnceValue>(value)) {
            return InnerContent{MapSet{key, std::nullopt}};
        }
        if (auto* v = std::get_if<NestedValue>(&value)) {
            return InnerContent{MapSet{key, std::move(v->value)}};
        }
        return corrupt_reordered();
    }
    case ContainerType::Kind::List:
    case ContainerType::Kind::MovableList: {
        if (std::holds_alternative<NestedValue>(value)) {
            return decode_list_insert(value, shared_arena, prop);
        }
        if (std::holds_alternative<DeleteSeqValue>(value)) {
            return decode_delete(del_starts, arena, prop);
        }
        if (type.kind() == ContainerType::Kind::MovableList) {
            if (const auto* m = std::get_if<ListMove>(&value)) {
                if (m->from_idx >= arena.peers.size()) {
                    return corrupt_reordered();
                }
                return InnerContent{InnerListOp{InnerListOp::Move{
                    std::uint32_t(m->from), IdLp(arena.peers[m->from_idx], Lamport(m->lamport)),
                    std::uint32_t(prop)}}};
            }
            if (auto* s = std::get_if<ListSet>(&value)) {
                if (s->peer_idx >= arena.peers.size()) {
                    return corrupt_reordered();
                }
                return InnerContent{InnerListOp{
                    InnerListOp::Set{IdLp(arena.peers[s->peer_idx], s->lamport), std::move(s->value)}}};
            }
        }
        return corrupt_reordered();
    }
    case ContainerType::Kind::Tree: {
        const auto* raw = std::get_if<RawTreeMoveValue>(&value);
        if (raw == nullptr) {
            // The document encoder's TreeMove needs tables a change block
            // does not have.
            return corrupt_reordered();
        }
        const RawTreeMove& m = raw->value;
        if (m.subject_peer_idx >= arena.peers.size()) {
            return corrupt_reordered();
        }
        TreeOp op;
        op.target = TreeID(arena.peers[m.subject_peer_idx], m.subject_cnt);
        if (!m.is_parent_null) {
            if (m.parent_peer_idx >= arena.peers.size()) {
                return corrupt_reordered();
            }
            const TreeID parent(arena.peers[m.parent_peer_idx], m.parent_cnt);
            if (parent == kDeletedTreeRoot) {
                op.kind = TreeOp::Kind::Delete;
                return InnerContent{std::make_shared<const TreeOp>(std::move(op))};
            }
            op.parent = parent;
        }
        if (m.position_idx >= positions.size()) {
            return corrupt_reordered();
        }
        op.position = positions[m.position_idx];
        op.kind = op.target.id() == id ? TreeOp::Kind::Create : TreeOp::Kind::Move;
        return InnerContent{std::make_shared<const TreeOp>(std::move(op))};
    }
    case ContainerType::Kind::Counter: {
        if (const auto* i = std::get_if<I64Value>(&value)) {
            return InnerContent{FutureInnerContent{FutureInnerContent::Counter{double(i->value)}}};
        }
        if (const auto* f = std::get_if<F64Value>(&value)) {
            return InnerContent{FutureInnerContent{FutureInnerContent::Counter{f->value}}};
        }
        return corrupt_reordered();
    }
    case ContainerType::Kind::Unknown:
        return InnerContent{FutureInnerContent{
            FutureInnerContent::Unknown{prop, std::make_shared<const KivoValue>(unknown_value(value))}}};
    }
    return corrupt_reordered();
}

} // namespace kivo
