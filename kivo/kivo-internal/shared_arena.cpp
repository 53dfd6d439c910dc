#include "kivo-internal/shared_arena.h"

#include <algorithm>

#include <iostream>

#include "kivo-common/internal_error.h"

namespace kivo {

namespace arena_detail {

struct LockedTextArena {
    std::mutex mutex;
    TextArena arena;
};

struct Inner {
    // Fields in declared order; each behind its own mutex.
    std::mutex id_to_idx_mutex;
    std::unordered_map<ContainerID, ContainerIdx> container_id_to_idx;
    std::mutex idx_to_id_mutex;
    std::vector<ContainerID> container_idx_to_id;
    std::mutex depth_mutex;
    std::vector<uint16_t> depth; // 0 unknown, 1 root, else parent's + 1
    std::mutex parents_mutex;
    std::unordered_map<ContainerIdx, std::optional<ContainerIdx>> parents;
    std::mutex values_mutex;
    std::vector<KivoValue> values;
    std::mutex roots_mutex;
    std::vector<ContainerIdx> root_c_idx;
    std::vector<ContainerIdx> forgotten_roots; // under roots_mutex
    std::shared_ptr<LockedTextArena> str;      // shared with forks
    std::mutex resolver_mutex;
    std::shared_ptr<const ParentResolver> parent_resolver;
};

// The registry fields while their locks are held.
struct Reg {
    std::unordered_map<ContainerID, ContainerIdx>& id_to_idx;
    std::vector<ContainerID>& idx_to_id;
    std::vector<uint16_t>& depth;
    std::unordered_map<ContainerIdx, std::optional<ContainerIdx>>& parents;
    std::vector<ContainerIdx>& roots;
    std::shared_ptr<const ParentResolver>& resolver;

    explicit Reg(Inner& in)
        : id_to_idx(in.container_id_to_idx), idx_to_id(in.container_idx_to_id), depth(in.depth),
          parents(in.parents), roots(in.root_c_idx), resolver(in.parent_resolver) {}
};

namespace {

[[noreturn]] void not_registered(ContainerIdx idx) {
    internal_error(idx.to_string() + " is not registered");
}

ContainerIdx register_locked(Reg& g, const ContainerID& id) {
    if (!g.id_to_idx.empty()) {
        if (auto it = g.id_to_idx.find(id); it != g.id_to_idx.end()) {
            return it->second;
        }
    }
    auto pos = static_cast<uint32_t>(g.idx_to_id.size());
    g.idx_to_id.push_back(id);
    auto idx = ContainerIdx::from_index_and_type(pos, id.container_type());
    g.id_to_idx.emplace(id, idx);
    if (id.is_root()) {
        g.roots.push_back(idx);
        g.parents.insert_or_assign(idx, std::nullopt);
        g.depth.push_back(1);
    } else {
        g.depth.push_back(0);
    }
    return idx;
}

// Depth of target, computed up the parent chain and cached per position.
// Iterative, so a long or cyclic chain cannot exhaust the stack: a chain
// longer than the 16-bit depth range answers unknown.
std::optional<uint16_t> depth_locked(Reg& g, ContainerIdx target) {
    std::vector<ContainerIdx> chain;
    ContainerIdx cur = target;
    uint32_t base = 0;
    while (true) {
        size_t pos = cur.to_index();
        if (pos >= g.depth.size()) {
            not_registered(cur);
        }
        if (g.depth[pos] != 0) {
            base = g.depth[pos];
            break;
        }
        if (auto pit = g.parents.find(cur); pit != g.parents.end()) {
            if (!pit->second) {
                g.depth[pos] = 1;
                base = 1;
                break;
            }
            chain.push_back(cur);
            cur = *pit->second;
        } else {
            ContainerID id = g.idx_to_id[pos];
            if (id.is_root()) {
                g.depth[pos] = 1;
                base = 1;
                break;
            }
            if (!g.resolver || !*g.resolver) {
                return std::nullopt;
            }
            auto parent = (*g.resolver)(id);
            if (!parent) {
                return std::nullopt;
            }
            ContainerIdx p;
            if (auto it = g.id_to_idx.find(*parent); it != g.id_to_idx.end()) {
                p = it->second;
                if (parent->is_root()) {
                    g.parents.try_emplace(p, std::nullopt);
                    if (g.depth[p.to_index()] == 0) {
                        g.depth[p.to_index()] = 1;
                    }
                }
            } else {
                p = register_locked(g, *parent);
            }
            // The link itself is not recorded here; set_parent does that.
            chain.push_back(cur);
            cur = p;
        }
        if (chain.size() > UINT16_MAX) {
            return std::nullopt;
        }
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        ++base;
        if (base > UINT16_MAX) {
            return std::nullopt;
        }
        g.depth[it->to_index()] = static_cast<uint16_t>(base);
    }
    return static_cast<uint16_t>(base);
}

void set_parent_locked(Reg& g, ContainerIdx child, std::optional<ContainerIdx> parent) {
    if (child.to_index() >= g.depth.size()) {
        not_registered(child);
    }
    g.parents.insert_or_assign(child, parent);
    if (!parent) {
        g.depth[child.to_index()] = 1;
        return;
    }
    auto d = depth_locked(g, *parent);
    g.depth[child.to_index()] = d && *d < UINT16_MAX ? static_cast<uint16_t>(*d + 1) : 0;
}

} // namespace
} // namespace arena_detail

using arena_detail::Inner;
using arena_detail::Reg;

struct ArenaGuards::Locks {
    std::unique_lock<std::mutex> id_to_idx, idx_to_id, depth, parents, roots, resolver;
    explicit Locks(Inner& in)
        : id_to_idx(in.id_to_idx_mutex), idx_to_id(in.idx_to_id_mutex), depth(in.depth_mutex),
          parents(in.parents_mutex), roots(in.roots_mutex), resolver(in.resolver_mutex) {}
};

ArenaGuards::ArenaGuards(std::shared_ptr<Inner> inner)
    : inner_(std::move(inner)), locks_(std::make_unique<Locks>(*inner_)) {}
ArenaGuards::ArenaGuards(ArenaGuards&&) noexcept = default;
ArenaGuards::~ArenaGuards() = default;

ContainerIdx ArenaGuards::register_container(const ContainerID& id) {
    Reg g(*inner_);
    return arena_detail::register_locked(g, id);
}

void ArenaGuards::set_parent(ContainerIdx child, std::optional<ContainerIdx> parent) {
    Reg g(*inner_);
    arena_detail::set_parent_locked(g, child, parent);
}

std::optional<uint16_t> ArenaGuards::get_depth(ContainerIdx idx) {
    Reg g(*inner_);
    return arena_detail::depth_locked(g, idx);
}

SharedArena::SharedArena() : inner_(std::make_shared<Inner>()) {
    inner_->str = std::make_shared<arena_detail::LockedTextArena>();
}

ContainerIdx SharedArena::register_container(const ContainerID& id) const {
    Inner& in = *inner_;
    std::lock_guard a(in.id_to_idx_mutex);
    if (!in.container_id_to_idx.empty()) {
        if (auto it = in.container_id_to_idx.find(id); it != in.container_id_to_idx.end()) {
            if (id.is_root()) {
                std::lock_guard r(in.roots_mutex);
                if (auto f = std::find(in.forgotten_roots.begin(), in.forgotten_roots.end(), it->second);
                    f != in.forgotten_roots.end()) {
                    in.forgotten_roots.erase(f);
                    in.root_c_idx.push_back(it->second);
                }
            }
            return it->second;
        }
    }
    std::lock_guard b(in.idx_to_id_mutex);
    auto pos = static_cast<uint32_t>(in.container_idx_to_id.size());
    in.container_idx_to_id.push_back(id);
    auto idx = ContainerIdx::from_index_and_type(pos, id.container_type());
    in.container_id_to_idx.emplace(id, idx);
    if (id.is_normal()) {
        std::lock_guard d(in.depth_mutex);
        in.depth.push_back(0);
    } else {
        {
            std::lock_guard r(in.roots_mutex);
            in.root_c_idx.push_back(idx);
        }
        {
            std::lock_guard p(in.parents_mutex);
            in.parents.insert_or_assign(idx, std::nullopt);
        }
        std::lock_guard d(in.depth_mutex);
        in.depth.push_back(1);
    }
    return idx;
}

std::optional<ContainerIdx> SharedArena::id_to_idx(const ContainerID& id) const {
    std::lock_guard a(inner_->id_to_idx_mutex);
    if (auto it = inner_->container_id_to_idx.find(id); it != inner_->container_id_to_idx.end()) {
        return it->second;
    }
    return std::nullopt;
}

std::optional<ContainerID> SharedArena::get_container_id(ContainerIdx idx) const {
    std::lock_guard b(inner_->idx_to_id_mutex);
    if (idx.to_index() >= inner_->container_idx_to_id.size()) {
        return std::nullopt;
    }
    return inner_->container_idx_to_id[idx.to_index()];
}

ContainerID SharedArena::into_container_id(ContainerIdx idx, ContainerType expected) const {
    if (idx.get_type() != expected && !(expected.is_unknown() && idx.get_type().is_unknown() &&
                                        container_kinds::to_idx_type_code(expected) == idx.type_code())) {
        internal_error(idx.to_string() + " is not of type " + expected.to_string());
    }
    auto id = get_container_id(idx);
    if (!id) {
        arena_detail::not_registered(idx);
    }
    return std::move(*id);
}

std::vector<ContainerIdx> SharedArena::root_containers() const {
    std::lock_guard r(inner_->roots_mutex);
    return inner_->root_c_idx;
}

std::size_t SharedArena::root_count() const {
    std::lock_guard r(inner_->roots_mutex);
    return inner_->root_c_idx.size();
}

void SharedArena::forget_roots_after(std::size_t count) const {
    std::lock_guard r(inner_->roots_mutex);
    auto& roots = inner_->root_c_idx;
    if (count >= roots.size()) {
        return;
    }
    inner_->forgotten_roots.insert(inner_->forgotten_roots.end(), roots.begin() + std::ptrdiff_t(count),
                                   roots.end());
    roots.resize(count);
}

void SharedArena::forget_roots_after(std::size_t count, const std::unordered_set<ContainerIdx>& keep) const {
    std::lock_guard r(inner_->roots_mutex);
    auto& roots = inner_->root_c_idx;
    if (count >= roots.size()) {
        return;
    }
    const auto gone = std::stable_partition(roots.begin() + std::ptrdiff_t(count), roots.end(),
                                            [&](ContainerIdx idx) { return keep.contains(idx); });
    inner_->forgotten_roots.insert(inner_->forgotten_roots.end(), gone, roots.end());
    roots.erase(gone, roots.end());
}

void SharedArena::list_roots_again(const std::unordered_set<ContainerIdx>& used) const {
    std::lock_guard r(inner_->roots_mutex);
    auto& forgotten = inner_->forgotten_roots;
    if (forgotten.empty()) {
        return;
    }
    const auto back = std::stable_partition(forgotten.begin(), forgotten.end(),
                                            [&](ContainerIdx idx) { return !used.contains(idx); });
    inner_->root_c_idx.insert(inner_->root_c_idx.end(), back, forgotten.end());
    forgotten.erase(back, forgotten.end());
}

std::vector<std::optional<ContainerIdx>> SharedArena::export_parents() const {
    Inner& in = *inner_;
    std::lock_guard b(in.idx_to_id_mutex);
    std::lock_guard p(in.parents_mutex);
    std::vector<std::optional<ContainerIdx>> out;
    out.reserve(in.container_idx_to_id.size());
    for (size_t pos = 0; pos < in.container_idx_to_id.size(); ++pos) {
        auto idx = ContainerIdx::from_index_and_type(static_cast<uint32_t>(pos),
                                                     in.container_idx_to_id[pos].container_type());
        auto it = in.parents.find(idx);
        out.push_back(it == in.parents.end() ? std::nullopt : it->second);
    }
    return out;
}

void SharedArena::log_all_containers(const std::function<void(const std::string&)>& sink) const {
    Inner& in = *inner_;
    std::lock_guard a(in.id_to_idx_mutex);
    std::lock_guard b(in.idx_to_id_mutex);
    auto emit = [&](const std::string& line) {
        if (sink) {
            sink(line);
        } else {
            std::clog << "INFO kivo: " << line << '\n';
        }
    };
    for (const auto& [id, idx] : in.container_id_to_idx) {
        emit("container " + id.debug_string() + " " + idx.to_string());
    }
    for (size_t pos = 0; pos < in.container_idx_to_id.size(); ++pos) {
        emit("container " + std::to_string(pos) + " " + in.container_idx_to_id[pos].debug_string());
    }
}

size_t SharedArena::len() const {
    std::lock_guard b(inner_->idx_to_id_mutex);
    return inner_->container_idx_to_id.size();
}

std::optional<ContainerIdx> SharedArena::get_parent(ContainerIdx child) const {
    auto parent = try_get_parent(child);
    if (!parent && !get_container_id(child)->is_root()) {
        internal_error("InternalError: Parent is not registered");
    }
    return parent;
}

std::optional<ContainerIdx> SharedArena::try_get_parent(ContainerIdx child) const {
    auto id = get_container_id(child);
    if (!id) {
        arena_detail::not_registered(child);
    }
    if (id->is_root()) {
        return std::nullopt;
    }
    {
        std::lock_guard p(inner_->parents_mutex);
        if (auto it = inner_->parents.find(child); it != inner_->parents.end()) {
            return it->second;
        }
    }
    std::shared_ptr<const ParentResolver> resolver;
    {
        std::lock_guard r(inner_->resolver_mutex);
        resolver = inner_->parent_resolver;
    }
    if (resolver && *resolver) {
        if (auto parent = (*resolver)(*id)) {
            ContainerIdx p = register_container(*parent);
            set_parent(child, p);
            return p;
        }
    }
    return std::nullopt;
}

void SharedArena::set_parent(ContainerIdx child, std::optional<ContainerIdx> parent) const {
    auto guards = get_arena_guards();
    guards.set_parent(child, parent);
}

std::optional<uint16_t> SharedArena::get_depth(ContainerIdx idx) const {
    auto guards = get_arena_guards();
    return guards.get_depth(idx);
}

void SharedArena::for_each_ancestor(ContainerIdx idx, const std::function<void(ContainerIdx)>& visit) const {
    std::optional<ContainerIdx> cur = idx;
    // A cyclic parent record (from corrupt stored state) must not spin
    // forever: no container tree is deeper than the 16-bit depth range.
    for (size_t steps = 0; cur && steps <= UINT16_MAX + 1u; ++steps) {
        visit(*cur);
        cur = get_parent(*cur);
    }
}

void SharedArena::set_parent_resolver(ParentResolver resolver) const {
    std::lock_guard r(inner_->resolver_mutex);
    inner_->parent_resolver = std::make_shared<const ParentResolver>(std::move(resolver));
}

std::pair<uint32_t, uint32_t> SharedArena::alloc_str(std::string_view text) const {
    std::lock_guard lock(inner_->str->mutex);
    TextArena& str = inner_->str->arena;
    const uint32_t start = str.len_unicode();
    str.alloc(text);
    return {start, str.len_unicode()};
}

void SharedArena::alloc_str_fast(std::string_view text) const {
    if (!is_valid_utf8(text)) {
        internal_error("alloc_str_fast was given bytes that are not UTF-8");
    }
    std::lock_guard lock(inner_->str->mutex);
    inner_->str->arena.alloc(text);
}

std::pair<BytesSlice, std::pair<uint32_t, uint32_t>>
SharedArena::alloc_str_with_slice(std::string_view text) const {
    std::lock_guard lock(inner_->str->mutex);
    TextArena& str = inner_->str->arena;
    const uint32_t start = str.len_unicode();
    const uint32_t byte_start = str.len_bytes();
    str.alloc(text);
    return {str.bytes().slice(byte_start, str.len_bytes()), {start, str.len_unicode()}};
}

BytesSlice SharedArena::text_slice_by_unicode_range(uint32_t start, uint32_t end) const {
    std::lock_guard lock(inner_->str->mutex);
    const TextArena& str = inner_->str->arena;
    if (str.len_bytes() == 0) {
        return str.bytes().slice(0, 0);
    }
    if (start > end) {
        internal_error("text range " + std::to_string(start) + ".." + std::to_string(end) + " is reversed");
    }
    auto [byte_start, byte_end] = str.unicode_range_to_byte_range(start, end);
    return str.bytes().slice(byte_start, byte_end);
}

TextArenaView SharedArena::str() const {
    return TextArenaView(std::unique_lock(inner_->str->mutex), &inner_->str->arena);
}

uint32_t SharedArena::alloc_value(KivoValue value) const {
    std::lock_guard v(inner_->values_mutex);
    inner_->values.push_back(std::move(value));
    return static_cast<uint32_t>(inner_->values.size() - 1);
}

std::pair<size_t, size_t> SharedArena::alloc_values(std::span<const KivoValue> items) const {
    std::lock_guard v(inner_->values_mutex);
    size_t start = inner_->values.size();
    inner_->values.reserve(start + items.size());
    inner_->values.insert(inner_->values.end(), items.begin(), items.end());
    return {start, inner_->values.size()};
}

std::optional<KivoValue> SharedArena::value_at(size_t index) const {
    std::lock_guard v(inner_->values_mutex);
    if (index >= inner_->values.size()) {
        return std::nullopt;
    }
    return inner_->values[index];
}

std::vector<KivoValue> SharedArena::get_values(size_t start, size_t end) const {
    std::lock_guard v(inner_->values_mutex);
    if (start > end || end > inner_->values.size()) {
        internal_error("range start index " + std::to_string(start) + " and end index " +
                       std::to_string(end) + " out of range for slice of length " +
                       std::to_string(inner_->values.size()));
    }
    return std::vector<KivoValue>(inner_->values.begin() + static_cast<long>(start),
                                  inner_->values.begin() + static_cast<long>(end));
}

ValuesView SharedArena::values_view(size_t start, size_t end) const {
    std::unique_lock v(inner_->values_mutex);
    if (start > end || end > inner_->values.size()) {
        internal_error("range start index " + std::to_string(start) + " and end index " +
                       std::to_string(end) + " out of range for slice of length " +
                       std::to_string(inner_->values.size()));
    }
    return ValuesView(std::move(v), &inner_->values, start, end);
}

namespace {
std::span<const KivoValue> raw_values(const ListSlice::RawValues& raw) {
    if (const auto* s = std::get_if<std::span<const KivoValue>>(&raw.values)) {
        return *s;
    }
    return std::get<std::vector<KivoValue>>(raw.values);
}
std::string_view raw_str(const ListSlice::RawStr& raw) {
    if (const auto* s = std::get_if<std::string_view>(&raw.str)) {
        return *s;
    }
    return std::get<std::string>(raw.str);
}
} // namespace

InnerContent SharedArena::convert_list_op(ListOp& l) const {
    auto list = std::visit(
        [&](auto& op) -> InnerListOp {
            using L = std::decay_t<decltype(op)>;
            if constexpr (std::is_same_v<L, ListOp::Insert>) {
                if (const auto* values = std::get_if<ListSlice::RawValues>(&op.slice.v)) {
                    auto [s, e] = alloc_values(raw_values(*values));
                    return InnerListOp{InnerListOp::Insert{
                        SliceRange{static_cast<uint32_t>(s), static_cast<uint32_t>(e)}, op.pos}};
                }
                const auto& str = std::get<ListSlice::RawStr>(op.slice.v);
                auto [slice, range] = alloc_str_with_slice(raw_str(str));
                return InnerListOp{InnerListOp::InsertText{std::move(slice), range.first,
                                                           static_cast<uint32_t>(str.unicode_len),
                                                           static_cast<uint32_t>(op.pos)}};
            } else if constexpr (std::is_same_v<L, DeleteSpanWithId>) {
                return InnerListOp{InnerListOp::Delete{op}};
            } else if constexpr (std::is_same_v<L, ListOp::Move>) {
                return InnerListOp{InnerListOp::Move{op.from, op.elem_id, op.to}};
            } else if constexpr (std::is_same_v<L, ListOp::Set>) {
                return InnerListOp{InnerListOp::Set{op.elem_id, std::move(op.value)}};
            } else if constexpr (std::is_same_v<L, ListOp::StyleStart>) {
                return InnerListOp{InnerListOp::StyleStart{op.start, op.end, std::move(op.key),
                                                           std::move(op.value), op.info}};
            } else {
                static_assert(std::is_same_v<L, ListOp::StyleEnd>);
                return InnerListOp{InnerListOp::StyleEnd{}};
            }
        },
        l.v);
    return InnerContent{std::move(list)};
}

Op SharedArena::inner_convert_op(RawOpContent content, Counter counter, ContainerIdx container) const {
    InnerContent converted = std::visit(
        [&](auto& c) -> InnerContent {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, MapSet>) {
                return InnerContent{std::move(c)};
            } else if constexpr (std::is_same_v<T, std::shared_ptr<const TreeOp>>) {
                return InnerContent{std::move(c)};
            } else if constexpr (std::is_same_v<T, RawOpContent::Counter>) {
                return InnerContent{FutureInnerContent{FutureInnerContent::Counter{c.value}}};
            } else if constexpr (std::is_same_v<T, RawOpContent::Unknown>) {
                return InnerContent{FutureInnerContent{FutureInnerContent::Unknown{
                    c.prop, std::make_shared<const KivoValue>(std::move(c.value))}}};
            } else {
                static_assert(std::is_same_v<T, ListOp>);
                return convert_list_op(c);
            }
        },
        content.v);
    return Op{counter, container, std::move(converted)};
}

Op SharedArena::inner_convert_op(RawOpContent content, PeerID, Counter counter, Lamport,
                                 ContainerIdx container) const {
    return inner_convert_op(std::move(content), counter, container);
}

Op SharedArena::convert_single_op(const ContainerID& container, Counter counter, RawOpContent content) const {
    ContainerIdx idx = register_container(container);
    return inner_convert_op(std::move(content), counter, idx);
}

SharedArena SharedArena::fork() const {
    Inner& in = *inner_;
    std::lock_guard a(in.id_to_idx_mutex);
    std::lock_guard b(in.idx_to_id_mutex);
    std::lock_guard c(in.depth_mutex);
    std::lock_guard d(in.parents_mutex);
    std::lock_guard e(in.values_mutex);
    std::lock_guard f(in.roots_mutex);
    std::lock_guard g(in.resolver_mutex);
    auto out = std::make_shared<Inner>();
    out->container_id_to_idx = in.container_id_to_idx;
    out->container_idx_to_id = in.container_idx_to_id;
    out->depth = in.depth;
    out->parents = in.parents;
    out->values = in.values;
    out->root_c_idx = in.root_c_idx;
    out->forgotten_roots = in.forgotten_roots;
    out->str = in.str;
    out->parent_resolver = in.parent_resolver;
    return SharedArena(std::move(out));
}

bool SharedArena::can_import_snapshot() const {
    {
        std::lock_guard lock(inner_->str->mutex);
        if (inner_->str->arena.len_bytes() != 0) {
            return false;
        }
    }
    std::lock_guard v(inner_->values_mutex);
    return inner_->values.empty();
}

ArenaGuards SharedArena::get_arena_guards() const {
    return ArenaGuards(inner_);
}

} // namespace kivo
