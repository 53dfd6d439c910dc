#include "kivo-internal/json_schema/json_encode.h"

#include <algorithm>

#include "kivo-common/internal_error.h"

namespace kivo::json {

namespace {

// Maps the peers written into one change; the identity without a register.
struct PeerMap {
    ValueRegister<PeerID>* reg;

    PeerID peer(PeerID p) const { return reg ? PeerID(reg->register_value(p)) : p; }
    ID id(const ID& i) const { return ID(peer(i.peer), i.counter); }
    IdLp idlp(const IdLp& i) const { return IdLp(peer(i.peer), i.lamport); }
    TreeID tree(const TreeID& t) const { return TreeID(peer(t.peer), t.counter); }
    ContainerID container(const ContainerID& c) const {
        if (const auto* normal = c.as_normal(); normal && reg) {
            return ContainerID::new_normal(ID(peer(normal->peer), normal->counter), c.container_type());
        }
        return c;
    }
    // Only a value that is itself a container reference is rewritten.
    KivoValue value(const KivoValue& v) const {
        if (const ContainerID* c = v.as_container(); c && reg) {
            return KivoValue(container(*c));
        }
        return v;
    }
};

ListOp::Delete delete_of(const DeleteSpanWithId& d, const PeerMap& map) {
    return ListOp::Delete{std::int32_t(d.span.pos), std::int32_t(d.span.signed_len), map.id(d.id_start)};
}

std::vector<KivoValue> inserted_values(const InnerListOp::Insert& ins, const SharedArena& arena,
                                       const PeerMap& map) {
    std::vector<KivoValue> values = arena.get_values(ins.slice.start, ins.slice.end);
    for (KivoValue& v : values) {
        v = map.value(v);
    }
    return values;
}

JsonOpContent list_content(const InnerListOp& op, ContainerType kind, const SharedArena& arena,
                           const PeerMap& map) {
    const bool movable = kind == ContainerType::MovableList;
    return std::visit(
        [&](const auto& l) -> JsonOpContent {
            using L = std::decay_t<decltype(l)>;
            if constexpr (std::is_same_v<L, InnerListOp::InsertText>) {
                return TextOp{TextOp::Insert{l.pos, std::string(l.slice.as_str())}};
            } else if constexpr (std::is_same_v<L, InnerListOp::Insert>) {
                ListOp::Insert ins{std::uint32_t(l.pos), inserted_values(l, arena, map)};
                if (movable) {
                    return MovableListOp{std::move(ins)};
                }
                return ListOp{std::move(ins)};
            } else if constexpr (std::is_same_v<L, InnerListOp::Delete>) {
                auto del = delete_of(l.span, map);
                if (kind == ContainerType::Text) {
                    return TextOp{del};
                }
                if (movable) {
                    return MovableListOp{del};
                }
                return ListOp{del};
            } else if constexpr (std::is_same_v<L, InnerListOp::Move>) {
                return MovableListOp{MovableListOp::Move{l.from, l.to, map.idlp(l.elem_id)}};
            } else if constexpr (std::is_same_v<L, InnerListOp::Set>) {
                KivoValue value = map.value(l.value);
                return MovableListOp{MovableListOp::Set{map.idlp(l.elem_id), std::move(value)}};
            } else if constexpr (std::is_same_v<L, InnerListOp::StyleStart>) {
                return TextOp{TextOp::Mark{l.start, l.end, std::string(l.key.as_str()), l.value, l.info}};
            } else {
                return TextOp{TextOp::MarkEnd{}};
            }
        },
        op.v);
}

JsonOpContent tree_content(const kivo::TreeOp& op, const PeerMap& map) {
    const TreeID target = map.tree(op.target);
    switch (op.kind) {
    case kivo::TreeOp::Kind::Delete:
        return TreeOp{TreeOp::Delete{target}};
    case kivo::TreeOp::Kind::Create:
    case kivo::TreeOp::Kind::Move: {
        std::optional<TreeID> parent;
        if (op.parent) {
            parent = map.tree(*op.parent);
        }
        auto index = FractionalIndex::from_bytes(op.position);
        if (op.kind == kivo::TreeOp::Kind::Create) {
            return TreeOp{TreeOp::Create{target, parent, std::move(index)}};
        }
        return TreeOp{TreeOp::Move{target, parent, std::move(index)}};
    }
    }
    panic_unreachable();
}

JsonOpContent content_of(const Op& op, ContainerType kind, const SharedArena& arena, const PeerMap& map) {
    if (const auto* list = op.content.as_list()) {
        return list_content(*list, kind, arena, map);
    }
    if (const auto* set = std::get_if<MapSet>(&op.content.v)) {
        if (set->value) {
            return MapOp{MapOp::Insert{std::string(set->key.as_str()), map.value(*set->value)}};
        }
        return MapOp{MapOp::Delete{std::string(set->key.as_str())}};
    }
    if (const auto* tree = std::get_if<std::shared_ptr<const kivo::TreeOp>>(&op.content.v)) {
        return tree_content(**tree, map);
    }
    const auto& future = std::get<FutureInnerContent>(op.content.v);
    if (const auto* counter = std::get_if<FutureInnerContent::Counter>(&future.v)) {
        return FutureOpWrapper{
            FutureOp{FutureOp::Kind::Counter, OwnedValue(encoding::F64Value{counter->value})}, 0};
    }
    const auto& unknown = std::get<FutureInnerContent::Unknown>(future.v);
    OwnedValue value =
        unknown.value ? OwnedValue(encoding::NestedValue{*unknown.value}) : OwnedValue(encoding::NullValue{});
    return FutureOpWrapper{FutureOp{FutureOp::Kind::Unknown, std::move(value)}, unknown.prop};
}

} // namespace

JsonChange encode_change(const Change& change, const SharedArena& arena, ValueRegister<PeerID>* peers) {
    const PeerMap map{peers};
    JsonChange out;
    for (const Op& op : change.ops) {
        auto cid = arena.get_container_id(op.container);
        if (!cid) {
            panic_missing("container id of an exported op");
        }
        // The container's peer is met before the peers of the content.
        ContainerID container = map.container(*cid);
        JsonOpContent content = content_of(op, cid->container_type(), arena, map);
        out.ops.push_back(JsonOp{std::move(container), std::move(content), op.counter});
    }
    out.id = map.id(change.id);
    std::vector<ID> deps = change.deps.to_vec();
    std::sort(deps.begin(), deps.end(), [](const ID& a, const ID& b) {
        return a.peer != b.peer ? a.peer < b.peer : a.counter < b.counter;
    });
    for (const ID& d : deps) {
        out.deps.push_back(map.id(d));
    }
    out.lamport = change.lamport;
    out.timestamp = change.timestamp;
    if (change.commit_msg) {
        out.msg = *change.commit_msg;
    }
    return out;
}

} // namespace kivo::json
