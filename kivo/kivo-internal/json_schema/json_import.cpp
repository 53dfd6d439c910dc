#include "kivo-internal/json_schema/json_import.h"

#include "kivo-common/overloaded.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

namespace kivo::json {

namespace {

std::unexpected<KivoError> json_import_refused(std::string why) {
    return std::unexpected(KivoError(KivoError::DecodeError{"Invalid JSON changes: " + std::move(why)}));
}

// Turns the peer numbers of one document into real peers.
struct JsonPeerResolver {
    const std::optional<std::vector<PeerID>>& peers;

    std::expected<PeerID, KivoError> peer(PeerID p) const {
        if (!peers) {
            return p;
        }
        if (p >= peers->size()) {
            return json_import_refused("peer index " + std::to_string(p) + " is outside \"peers\"");
        }
        return (*peers)[std::size_t(p)];
    }
    std::expected<ID, KivoError> id(const ID& i) const {
        auto p = peer(i.peer);
        if (!p) {
            return std::unexpected(p.error());
        }
        return ID(*p, i.counter);
    }
    std::expected<IdLp, KivoError> idlp(const IdLp& i) const {
        auto p = peer(i.peer);
        if (!p) {
            return std::unexpected(p.error());
        }
        return IdLp(*p, i.lamport);
    }
    std::expected<TreeID, KivoError> tree(const TreeID& t) const {
        auto p = peer(t.peer);
        if (!p) {
            return std::unexpected(p.error());
        }
        return TreeID(*p, t.counter);
    }
    std::expected<ContainerID, KivoError> container(const ContainerID& c) const {
        const auto* normal = c.as_normal();
        if (normal == nullptr || !peers) {
            return c;
        }
        auto p = peer(normal->peer);
        if (!p) {
            return std::unexpected(p.error());
        }
        return ContainerID::new_normal(ID(*p, normal->counter), c.container_type());
    }
    // Only a value that is itself a container reference carries a peer.
    std::expected<KivoValue, KivoError> value(const KivoValue& v) const {
        if (const ContainerID* c = v.as_container()) {
            auto resolved = container(*c);
            if (!resolved) {
                return std::unexpected(resolved.error());
            }
            return KivoValue(*resolved);
        }
        return v;
    }
};

std::expected<InnerContent, KivoError> json_delete_of(const ListOp::Delete& d,
                                                      const JsonPeerResolver& peers) {
    auto start = peers.id(d.start_id);
    if (!start) {
        return std::unexpected(start.error());
    }
    if (d.len == 0) {
        return json_import_refused("a delete of no elements at " + std::to_string(d.pos));
    }
    return InnerContent{InnerListOp::new_del(*start, d.pos, d.len)};
}

std::expected<InnerContent, KivoError> json_insert_of(const ListOp::Insert& ins, const SharedArena& arena,
                                                      const JsonPeerResolver& peers) {
    std::vector<KivoValue> values;
    values.reserve(ins.value.size());
    for (const KivoValue& v : ins.value) {
        auto resolved = peers.value(v);
        if (!resolved) {
            return std::unexpected(resolved.error());
        }
        values.push_back(std::move(*resolved));
    }
    auto [start, end] = arena.alloc_values(values);
    InnerListOp::Insert out;
    out.slice = SliceRange{std::uint32_t(start), std::uint32_t(end)};
    out.pos = ins.pos;
    return InnerContent{InnerListOp{out}};
}

std::expected<InnerContent, KivoError> json_list_content(const ListOp& op, const SharedArena& arena,
                                                         const JsonPeerResolver& peers) {
    if (const auto* ins = std::get_if<ListOp::Insert>(&op.op)) {
        return json_insert_of(*ins, arena, peers);
    }
    return json_delete_of(std::get<ListOp::Delete>(op.op), peers);
}

std::expected<InnerContent, KivoError>
json_movable_list_content(const MovableListOp& op, const SharedArena& arena, const JsonPeerResolver& peers) {
    return std::visit(Overloaded{
                          [&](const MovableListOp::Insert& ins) { return json_insert_of(ins, arena, peers); },
                          [&](const MovableListOp::Delete& del) { return json_delete_of(del, peers); },
                          [&](const MovableListOp::Move& mv) -> std::expected<InnerContent, KivoError> {
                              auto elem = peers.idlp(mv.elem_id);
                              if (!elem) {
                                  return std::unexpected(elem.error());
                              }
                              return InnerContent{InnerListOp{InnerListOp::Move{mv.from, *elem, mv.to}}};
                          },
                          [&](const MovableListOp::Set& set) -> std::expected<InnerContent, KivoError> {
                              auto elem = peers.idlp(set.elem_id);
                              auto value = peers.value(set.value);
                              if (!elem) {
                                  return std::unexpected(elem.error());
                              }
                              if (!value) {
                                  return std::unexpected(value.error());
                              }
                              return InnerContent{InnerListOp{InnerListOp::Set{*elem, std::move(*value)}}};
                          },
                      },
                      op.op);
}

std::expected<InnerContent, KivoError> json_text_content(const TextOp& op, const SharedArena& arena,
                                                         const JsonPeerResolver& peers) {
    return std::visit(Overloaded{
                          [&](const TextOp::Insert& ins) -> std::expected<InnerContent, KivoError> {
                              auto [slice, range] = arena.alloc_str_with_slice(ins.text);
                              return InnerContent{InnerListOp{InnerListOp::InsertText{
                                  std::move(slice), range.first, range.second - range.first, ins.pos}}};
                          },
                          [&](const TextOp::Delete& del) { return json_delete_of(del, peers); },
                          [&](const TextOp::Mark& m) -> std::expected<InnerContent, KivoError> {
                              if (m.end < m.start) {
                                  return json_import_refused("a mark ends before it starts");
                              }
                              return InnerContent{InnerListOp{InnerListOp::StyleStart{
                                  m.start, m.end, InternalString(m.style_key), m.style_value, m.info}}};
                          },
                          [&](const TextOp::MarkEnd&) -> std::expected<InnerContent, KivoError> {
                              return InnerContent{InnerListOp{InnerListOp::StyleEnd{}}};
                          },
                      },
                      op.op);
}

std::expected<InnerContent, KivoError> json_tree_content(const TreeOp& op, const JsonPeerResolver& peers) {
    auto placed = [&](kivo::TreeOp::Kind kind, const TreeID& target, const std::optional<TreeID>& parent,
                      const FractionalIndex& index) -> std::expected<InnerContent, KivoError> {
        auto t = peers.tree(target);
        if (!t) {
            return std::unexpected(t.error());
        }
        kivo::TreeOp out{kind, *t, std::nullopt, {}};
        if (parent) {
            auto p = peers.tree(*parent);
            if (!p) {
                return std::unexpected(p.error());
            }
            out.parent = *p;
        }
        const auto bytes = index.as_bytes();
        out.position.assign(bytes.begin(), bytes.end());
        return InnerContent{std::make_shared<const kivo::TreeOp>(std::move(out))};
    };
    return std::visit(Overloaded{
                          [&](const TreeOp::Create& c) {
                              return placed(kivo::TreeOp::Kind::Create, c.target, c.parent,
                                            c.fractional_index);
                          },
                          [&](const TreeOp::Move& m) {
                              return placed(kivo::TreeOp::Kind::Move, m.target, m.parent, m.fractional_index);
                          },
                          [&](const TreeOp::Delete& d) -> std::expected<InnerContent, KivoError> {
                              auto t = peers.tree(d.target);
                              if (!t) {
                                  return std::unexpected(t.error());
                              }
                              return InnerContent{std::make_shared<const kivo::TreeOp>(
                                  kivo::TreeOp{kivo::TreeOp::Kind::Delete, *t, std::nullopt, {}})};
                          },
                      },
                      op.op);
}

// The plain value an unknown container's op keeps, or a refusal for the
// kinds that only make sense inside a binary block.
std::expected<std::shared_ptr<const KivoValue>, KivoError> json_unknown_value(const OwnedValue& value,
                                                                              const JsonPeerResolver& peers) {
    using namespace encoding;
    auto boxed = [](KivoValue v) { return std::make_shared<const KivoValue>(std::move(v)); };
    return std::visit(
        Overloaded{
            [&](const NullValue&) -> std::expected<std::shared_ptr<const KivoValue>, KivoError> {
                return nullptr;
            },
            [&](const TrueValue&) -> std::expected<std::shared_ptr<const KivoValue>, KivoError> {
                return boxed(KivoValue(true));
            },
            [&](const FalseValue&) -> std::expected<std::shared_ptr<const KivoValue>, KivoError> {
                return boxed(KivoValue(false));
            },
            [&](const I64Value& v) -> std::expected<std::shared_ptr<const KivoValue>, KivoError> {
                return boxed(KivoValue(std::int64_t(v.value)));
            },
            [&](const F64Value& v) -> std::expected<std::shared_ptr<const KivoValue>, KivoError> {
                return boxed(KivoValue(v.value));
            },
            [&](const OwnedStrValue& v) -> std::expected<std::shared_ptr<const KivoValue>, KivoError> {
                return boxed(KivoValue(v.value));
            },
            [&](const OwnedBinaryValue& v) -> std::expected<std::shared_ptr<const KivoValue>, KivoError> {
                return boxed(KivoValue(v.value));
            },
            [&](const NestedValue& v) -> std::expected<std::shared_ptr<const KivoValue>, KivoError> {
                auto resolved = peers.value(v.value);
                if (!resolved) {
                    return std::unexpected(resolved.error());
                }
                return boxed(std::move(*resolved));
            },
            [&](const auto&) -> std::expected<std::shared_ptr<const KivoValue>, KivoError> {
                return json_import_refused("an unknown container's op holds a value of kind " +
                                           std::string(value.tag()));
            },
        },
        value.variant());
}

std::expected<InnerContent, KivoError> json_op_content(const ContainerID& container,
                                                       const JsonOpContent& content, const SharedArena& arena,
                                                       const JsonPeerResolver& peers) {
    const ContainerType type = container.container_type();
    auto mismatch = [&] {
        return json_import_refused("content does not fit a container of type " + type.to_string());
    };
    switch (type.kind()) {
    case ContainerType::Kind::List:
        if (const auto* op = std::get_if<ListOp>(&content)) {
            return json_list_content(*op, arena, peers);
        }
        return mismatch();
    case ContainerType::Kind::MovableList:
        if (const auto* op = std::get_if<MovableListOp>(&content)) {
            return json_movable_list_content(*op, arena, peers);
        }
        return mismatch();
    case ContainerType::Kind::Map:
        if (const auto* op = std::get_if<MapOp>(&content)) {
            if (const auto* ins = std::get_if<MapOp::Insert>(&op->op)) {
                auto value = peers.value(ins->value);
                if (!value) {
                    return std::unexpected(value.error());
                }
                return InnerContent{MapSet{InternalString(ins->key), std::move(*value)}};
            }
            return InnerContent{MapSet{InternalString(std::get<MapOp::Delete>(op->op).key), std::nullopt}};
        }
        return mismatch();
    case ContainerType::Kind::Text:
        if (const auto* op = std::get_if<TextOp>(&content)) {
            return json_text_content(*op, arena, peers);
        }
        return mismatch();
    case ContainerType::Kind::Tree:
        if (const auto* op = std::get_if<TreeOp>(&content)) {
            return json_tree_content(*op, peers);
        }
        return mismatch();
    case ContainerType::Kind::Counter:
        if (const auto* future = std::get_if<FutureOpWrapper>(&content)) {
            const OwnedValue& v = future->value.value;
            if (const auto* i = v.as<encoding::I64Value>()) {
                return InnerContent{FutureInnerContent{FutureInnerContent::Counter{double(i->value)}}};
            }
            if (const auto* f = v.as<encoding::F64Value>()) {
                return InnerContent{FutureInnerContent{FutureInnerContent::Counter{f->value}}};
            }
            return json_import_refused("a counter op's value is neither i64 nor f64");
        }
        return mismatch();
    case ContainerType::Kind::Unknown:
        if (const auto* future = std::get_if<FutureOpWrapper>(&content);
            future != nullptr && future->value.kind == FutureOp::Kind::Unknown) {
            auto value = json_unknown_value(future->value.value, peers);
            if (!value) {
                return std::unexpected(value.error());
            }
            return InnerContent{
                FutureInnerContent{FutureInnerContent::Unknown{future->prop, std::move(*value)}}};
        }
        return mismatch();
    }
    return mismatch();
}

std::expected<Change, KivoError> json_change_of(const JsonChange& jc, const SharedArena& arena,
                                                const JsonPeerResolver& peers) {
    Change change;
    auto id = peers.id(jc.id);
    if (!id) {
        return std::unexpected(id.error());
    }
    change.id = *id;
    change.lamport = jc.lamport;
    change.timestamp = jc.timestamp;
    if (jc.msg) {
        change.commit_msg = std::make_shared<const std::string>(*jc.msg);
    }
    for (const ID& dep : jc.deps) {
        auto d = peers.id(dep);
        if (!d) {
            return std::unexpected(d.error());
        }
        change.deps.push(*d);
    }
    std::int64_t next = jc.id.counter;
    for (const JsonOp& jop : jc.ops) {
        if (jop.counter != next) {
            return json_import_refused("op counter " + std::to_string(jop.counter) + " does not follow " +
                                       std::to_string(next));
        }
        auto container = peers.container(jop.container);
        if (!container) {
            return std::unexpected(container.error());
        }
        auto content = json_op_content(*container, jop.content, arena, peers);
        if (!content) {
            return std::unexpected(content.error());
        }
        Op op{jop.counter, arena.register_container(*container), std::move(*content)};
        const std::size_t len = op.atom_len();
        if (len == 0) {
            return json_import_refused("an op without atoms at counter " + std::to_string(jop.counter));
        }
        next += std::int64_t(len);
        if (next > std::numeric_limits<Counter>::max()) {
            return json_import_refused("counters run past the largest counter");
        }
        change.ops.push(std::move(op));
    }
    if (change.ops.empty()) {
        return json_import_refused("a change without ops");
    }
    return change;
}

} // namespace

std::expected<std::vector<Change>, KivoError> decode_json_changes(const JsonSchema& schema,
                                                                  const SharedArena& arena) {
    const JsonPeerResolver peers{schema.peers};
    std::vector<Change> out;
    out.reserve(schema.changes.size());
    for (const JsonChange& jc : schema.changes) {
        auto change = json_change_of(jc, arena, peers);
        if (!change) {
            return std::unexpected(change.error());
        }
        out.push_back(std::move(*change));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Change& a, const Change& b) { return a.lamport < b.lamport; });
    return out;
}

} // namespace kivo::json
