#include "kivo-internal/remote_change.h"

#include <limits>

#include "kivo-common/internal_error.h"
#include "kivo-internal/utils/string_slice.h"

namespace kivo {

namespace {

ListOp remote_list_op(const InnerListOp& list, ContainerType type, const SharedArena& arena) {
    return std::visit(
        [&](const auto& l) -> ListOp {
            using L = std::decay_t<decltype(l)>;
            if constexpr (std::is_same_v<L, InnerListOp::Insert>) {
                if (type == ContainerType::Text) {
                    std::string text(arena.text_slice_by_unicode_range(l.slice.start, l.slice.end).as_str());
                    size_t len = utf8::count_chars(text);
                    return ListOp{ListOp::Insert{ListSlice{ListSlice::RawStr{std::move(text), len}}, l.pos}};
                }
                return ListOp{ListOp::Insert{
                    ListSlice::from_values(arena.get_values(l.slice.start, l.slice.end)), l.pos}};
            } else if constexpr (std::is_same_v<L, InnerListOp::InsertText>) {
                return ListOp{ListOp::Insert{
                    ListSlice{ListSlice::RawStr{std::string(l.slice.as_str()), l.unicode_len}}, l.pos}};
            } else if constexpr (std::is_same_v<L, InnerListOp::Delete>) {
                return ListOp{l.span};
            } else if constexpr (std::is_same_v<L, InnerListOp::Move>) {
                return ListOp{ListOp::Move{l.from, l.to, l.elem_id}};
            } else if constexpr (std::is_same_v<L, InnerListOp::Set>) {
                return ListOp{ListOp::Set{l.elem_id, l.value}};
            } else if constexpr (std::is_same_v<L, InnerListOp::StyleStart>) {
                return ListOp{ListOp::StyleStart{l.start, l.end, l.key, l.value, l.info}};
            } else {
                static_assert(std::is_same_v<L, InnerListOp::StyleEnd>);
                return ListOp{ListOp::StyleEnd{}};
            }
        },
        list.v);
}

} // namespace

RemoteOp to_remote_op(const Op& op, const SharedArena& arena) {
    auto id = arena.get_container_id(op.container);
    if (!id) {
        internal_error(op.container.to_string() + " is not registered");
    }
    ContainerType type = id->container_type();
    RawOpContent content = std::visit(
        [&](const auto& c) -> RawOpContent {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, InnerListOp>) {
                return RawOpContent{remote_list_op(c, type, arena)};
            } else if constexpr (std::is_same_v<T, MapSet>) {
                return RawOpContent{c};
            } else if constexpr (std::is_same_v<T, std::shared_ptr<const TreeOp>>) {
                return RawOpContent{c};
            } else {
                static_assert(std::is_same_v<T, FutureInnerContent>);
                if (const auto* counter = std::get_if<FutureInnerContent::Counter>(&c.v)) {
                    return RawOpContent{RawOpContent::Counter{counter->value}};
                }
                const auto& unknown = std::get<FutureInnerContent::Unknown>(c.v);
                return RawOpContent{
                    RawOpContent::Unknown{unknown.prop, unknown.value ? *unknown.value : KivoValue()}};
            }
        },
        op.content.v);
    return RemoteOp{std::move(*id), op.counter, std::move(content)};
}

namespace pending_changes {

namespace {
int64_t op_atom_len(const Op& op) {
    size_t len = op.atom_len();
    if (len > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        internal_error("an operation of " + std::to_string(len) + " atoms does not fit 32 bits");
    }
    return static_cast<int64_t>(len);
}
} // namespace

ImportStatus import_status(const VersionVector& vv, ID id, std::span<const Op> ops, const Frontiers& deps) {
    int64_t atom_len = 0;
    if (!ops.empty()) {
        atom_len = static_cast<int64_t>(ops.back().counter) + op_atom_len(ops.back()) - ops.front().counter;
    }
    const int64_t start = id.counter;
    const int64_t end = start + atom_len;
    const int64_t v = vv.get(id.peer).value_or(0);
    if (v >= end) {
        return ImportStatus{ImportStatus::Kind::AlreadyApplied, {}};
    }
    if (v < start) {
        return ImportStatus{ImportStatus::Kind::Pending, ID(id.peer, static_cast<Counter>(start - 1))};
    }
    for (const ID& dep : deps.ids()) {
        if (vv.get(dep.peer).value_or(0) <= dep.counter) {
            return ImportStatus{ImportStatus::Kind::Pending, dep};
        }
    }
    return ImportStatus{ImportStatus::Kind::CanApply, {}};
}

} // namespace pending_changes

} // namespace kivo
