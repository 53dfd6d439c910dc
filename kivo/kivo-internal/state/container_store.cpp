#include "kivo-internal/state/container_store.h"

#include "kivo-common/internal_error.h"
#include "kivo-common/leb128.h"

#include <bit>
#include <cstring>
#include <set>

namespace kivo {

namespace {

const std::array<std::uint8_t, 2> kFrontiersKey = {'f', 'r'};

KivoError stored_form_error(std::string_view what) {
    return KivoError(KivoError::DecodeError{"Invalid stored container state: " + std::string(what)});
}

// The value of a kind with a value section, and what follows it.
template <typename K>
std::expected<DecodedValue, KivoError> kind_value(std::span<const std::uint8_t> body) {
    return K::decode_value(body);
}

template <typename K>
std::expected<State, KivoError> kind_state(ContainerIdx idx, KivoValue value,
                                           std::span<const std::uint8_t> rest,
                                           const StateDecodeContext& ctx) {
    auto s = K::decode_snapshot_fast(idx, DecodedValue{std::move(value), rest}, ctx);
    if (!s) {
        return std::unexpected(s.error());
    }
    return State::from(std::move(*s));
}

double read_f64_le(std::span<const std::uint8_t> bytes) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | bytes[std::size_t(i)];
    }
    return std::bit_cast<double>(bits);
}

} // namespace

// ---- header ---------------------------------------------------------------------

std::expected<StoredHeader, KivoError> read_stored_header(std::span<const std::uint8_t> bytes) {
    ByteReader r(bytes);
    StoredHeader h;
    auto kind = r.read_u8();
    if (!kind) {
        return std::unexpected(stored_form_error("missing kind"));
    }
    h.kind = container_kinds::from_code_byte(*kind);
    auto depth = r.read_varint64();
    if (!depth) {
        return std::unexpected(stored_form_error(deserialize_error_message(depth.error())));
    }
    h.depth = *depth;
    auto flag = r.read_u8();
    if (!flag) {
        return std::unexpected(stored_form_error("missing parent flag"));
    }
    if (*flag == 1) {
        auto parent = ContainerID::deserialize(r);
        if (!parent) {
            return std::unexpected(stored_form_error(deserialize_error_message(parent.error())));
        }
        h.parent = std::move(*parent);
    } else if (*flag != 0) {
        return std::unexpected(stored_form_error("invalid parent flag"));
    }
    h.value_offset = r.position();
    return h;
}

// ---- ContainerWrapper -----------------------------------------------------------

ContainerWrapper ContainerWrapper::new_live(State state, const SharedArena& arena) {
    ContainerWrapper w;
    const ContainerIdx idx = state.container_idx();
    w.kind_ = idx.get_type();
    if (auto parent = arena.get_parent(idx)) {
        auto id = arena.get_container_id(*parent);
        if (!id) {
            panic_missing("the parent's container id");
        }
        w.parent_ = std::move(*id);
    }
    auto depth = arena.get_depth(idx);
    if (!depth) {
        panic_missing("the depth of a new container");
    }
    w.depth_ = *depth;
    w.state_ = std::move(state);
    return w;
}

std::expected<ContainerWrapper, KivoError> ContainerWrapper::new_from_bytes(SharedBytes bytes) {
    auto h = read_stored_header(bytes.span());
    if (!h) {
        return std::unexpected(h.error());
    }
    ContainerWrapper w;
    w.kind_ = h->kind;
    w.depth_ = h->depth;
    w.parent_ = std::move(h->parent);
    w.value_offset_ = h->value_offset;
    w.bytes_ = std::move(bytes);
    w.flushed_ = true;
    return w;
}

std::expected<std::optional<ContainerID>, KivoError>
ContainerWrapper::decode_parent(std::span<const std::uint8_t> bytes) {
    auto h = read_stored_header(bytes);
    if (!h) {
        return std::unexpected(h.error());
    }
    return std::move(h->parent);
}

std::expected<void, KivoError> ContainerWrapper::ensure_header() {
    if (value_offset_) {
        return {};
    }
    if (!bytes_) {
        panic("ContainerWrapper is empty");
    }
    auto h = read_stored_header(bytes_->span());
    if (!h) {
        return std::unexpected(h.error());
    }
    value_offset_ = h->value_offset;
    return {};
}

std::expected<void, KivoError> ContainerWrapper::decode_value(ContainerIdx idx,
                                                              const StateDecodeContext& ctx) {
    if (value_ || state_ || !bytes_) {
        return {};
    }
    if (auto r = ensure_header(); !r) {
        return r;
    }
    const std::span<const std::uint8_t> all = bytes_->span();
    if (*value_offset_ > all.size()) {
        panic("the value offset lies beyond the stored form");
    }
    const std::span<const std::uint8_t> body = all.subspan(*value_offset_);
    auto with_value = [&](std::expected<DecodedValue, KivoError> v) -> std::expected<void, KivoError> {
        if (!v) {
            return std::unexpected(v.error());
        }
        state_offset_ = all.size() - v->rest.size();
        value_ = std::move(v->value);
        return {};
    };
    switch (idx.type_code()) {
    case 0:
        return with_value(kind_value<MapState>(body));
    case 1:
        return with_value(kind_value<ListState>(body));
    case 2:
        return with_value(kind_value<state::RichtextState>(body));
    case 4:
        return with_value(kind_value<MovableListState>(body));
    case 3: {
        auto s = kind_state<TreeState>(idx, KivoValue(), body, ctx);
        if (!s) {
            return std::unexpected(s.error());
        }
        value_ = s->get_value();
        state_ = std::move(*s);
        state_offset_ = *value_offset_;
        return {};
    }
    case 5:
        if (body.size() != 8) {
            return std::unexpected(stored_form_error("a counter holds 8 bytes"));
        }
        value_ = KivoValue(read_f64_le(body));
        state_offset_ = 0;
        return {};
    default:
        value_ = KivoValue();
        state_offset_ = *value_offset_;
        return {};
    }
}

std::expected<void, KivoError> ContainerWrapper::decode_state(ContainerIdx idx,
                                                              const StateDecodeContext& ctx) {
    if (state_) {
        return {};
    }
    if (!value_) {
        if (auto r = decode_value(idx, ctx); !r) {
            return r;
        }
        if (state_) {
            return {}; // a tree's value needs its state
        }
    }
    if (!bytes_ || !state_offset_ || !value_) {
        panic("ContainerWrapper is empty");
    }
    const std::span<const std::uint8_t> rest = bytes_->span().subspan(*state_offset_);
    std::expected<State, KivoError> s = std::unexpected(KivoError(KivoError::DecodeError{""}));
    switch (idx.type_code()) {
    case 0:
        s = kind_state<MapState>(idx, *value_, rest, ctx);
        break;
    case 1:
        s = kind_state<ListState>(idx, *value_, rest, ctx);
        break;
    case 2:
        s = kind_state<state::RichtextState>(idx, *value_, rest, ctx);
        break;
    case 4:
        s = kind_state<MovableListState>(idx, *value_, rest, ctx);
        break;
    case 3:
        s = kind_state<TreeState>(idx, KivoValue(), bytes_->span().subspan(*value_offset_), ctx);
        break;
    case 5: {
        const double* d = value_->as_double();
        if (d == nullptr) {
            return std::unexpected(stored_form_error("a counter's value is a number"));
        }
        s = State::from(CounterState{idx, *d});
        break;
    }
    default:
        s = State::from(UnknownState{idx});
        break;
    }
    if (!s) {
        return std::unexpected(s.error());
    }
    state_ = std::move(*s);
    return {};
}

std::expected<State*, KivoError> ContainerWrapper::get_state(ContainerIdx idx,
                                                             const StateDecodeContext& ctx) {
    if (auto r = decode_state(idx, ctx); !r) {
        return std::unexpected(r.error());
    }
    return &*state_;
}

std::expected<State*, KivoError> ContainerWrapper::get_state_mut(ContainerIdx idx,
                                                                 const StateDecodeContext& ctx) {
    if (auto r = decode_state(idx, ctx); !r) {
        return std::unexpected(r.error());
    }
    bytes_.reset();
    value_.reset();
    value_offset_.reset();
    state_offset_.reset();
    flushed_ = false;
    return &*state_;
}

std::expected<KivoValue, KivoError> ContainerWrapper::get_value(ContainerIdx idx,
                                                                const StateDecodeContext& ctx) {
    if (!value_) {
        if (auto r = decode_value(idx, ctx); !r) {
            return std::unexpected(r.error());
        }
    }
    if (value_) {
        return *value_;
    }
    if (!state_) {
        panic("ContainerWrapper is empty");
    }
    return state_->get_value();
}

std::expected<const KivoValue*, KivoError> ContainerWrapper::ensure_value(ContainerIdx idx,
                                                                          const StateDecodeContext& ctx) {
    if (!value_) {
        if (state_) {
            value_ = state_->get_value();
        } else if (auto r = decode_value(idx, ctx); !r) {
            return std::unexpected(r.error());
        }
    }
    return &*value_;
}

SharedBytes ContainerWrapper::encode() {
    if (bytes_) {
        return *bytes_;
    }
    if (!state_) {
        panic("ContainerWrapper is empty");
    }
    std::vector<std::uint8_t> out;
    out.push_back(container_kinds::to_code_byte(kind_));
    write_varint(out, depth_);
    if (parent_) {
        out.push_back(1);
        parent_->serialize(out);
    } else {
        out.push_back(0);
    }
    const std::size_t value_offset = out.size();
    state_->encode_snapshot_body(out);
    bytes_ = SharedBytes(std::move(out));
    value_offset_ = value_offset;
    state_offset_.reset();
    return *bytes_;
}

bool ContainerWrapper::is_live_and_empty() const {
    if (!state_) {
        return false;
    }
    if (kind_ == ContainerType::Counter || kind_.is_unknown()) {
        return false;
    }
    return state_->is_state_empty();
}

// ---- InnerStore -----------------------------------------------------------------

InnerStore::InnerStore(SharedArena arena, Configure conf)
    : arena_(std::move(arena)), kv_(KvWrapper::new_mem()), conf_(std::move(conf)) {}

bool InnerStore::contains_id(const ContainerID& id) {
    if (auto idx = arena_.id_to_idx(id); idx && store_.contains(*idx)) {
        return true;
    }
    if (all_loaded_) {
        return false;
    }
    const std::vector<std::uint8_t> key = id.to_bytes();
    auto bytes = kv_.get(key);
    if (!bytes) {
        return false;
    }
    auto w = ContainerWrapper::new_from_bytes(std::move(*bytes));
    if (!w) {
        // Stored forms are checked when imported; a bad one here means
        // the store was changed behind its back.
        panic("a stored container form changed after it was checked: " + w.error().to_string());
    }
    const ContainerIdx idx = arena_.register_container(id);
    store_.insert_or_assign(idx, std::move(*w));
    return true;
}

ContainerWrapper* InnerStore::get_mut(ContainerIdx idx) {
    if (auto it = store_.find(idx); it != store_.end()) {
        return &it->second;
    }
    if (all_loaded_) {
        return nullptr;
    }
    auto id = arena_.get_container_id(idx);
    if (!id) {
        panic_missing("the container id of a registered index");
    }
    auto bytes = kv_.get(id->to_bytes());
    if (!bytes) {
        return nullptr;
    }
    auto w = ContainerWrapper::new_from_bytes(std::move(*bytes));
    if (!w) {
        panic("a stored container form changed after it was checked: " + w.error().to_string());
    }
    return &store_.insert_or_assign(idx, std::move(*w)).first->second;
}

ContainerWrapper& InnerStore::get_or_create_mut(ContainerIdx idx, const Create& create) {
    if (ContainerWrapper* w = get_mut(idx)) {
        return *w;
    }
    return store_.insert_or_assign(idx, ContainerWrapper::new_live(create(idx), arena_)).first->second;
}

bool InnerStore::can_import_snapshot() const {
    if (!kv_.is_empty()) {
        return false;
    }
    for (const auto& [idx, w] : store_) {
        if (!w.is_live_and_empty()) {
            return false;
        }
    }
    return true;
}

void InnerStore::load_all() {
    if (all_loaded_) {
        return;
    }
    std::vector<std::pair<SharedBytes, SharedBytes>> entries;
    kv_.with_locked_store([&](KvStore& kv) {
        auto scan = kv.scan(Bound::unbounded(), Bound::unbounded());
        while (auto e = scan->next()) {
            entries.emplace_back(e->first, e->second);
        }
    });
    for (auto& [key, value] : entries) {
        auto id = ContainerID::from_bytes(key.span());
        if (!id) {
            panic("a stored container key changed after it was checked");
        }
        const ContainerIdx idx = arena_.register_container(*id);
        if (store_.contains(idx)) {
            continue;
        }
        auto w = ContainerWrapper::new_from_bytes(value);
        if (!w) {
            panic("a stored container form changed after it was checked: " + w.error().to_string());
        }
        store_.emplace(idx, std::move(*w));
    }
    all_loaded_ = true;
}

void InnerStore::flush() {
    std::lock_guard deleted(conf_.deleted_root_containers->mutex);
    std::vector<std::pair<SharedBytes, SharedBytes>> writes;
    for (auto& [idx, w] : store_) {
        if (w.flushed()) {
            continue;
        }
        auto id = arena_.get_container_id(idx);
        if (!id) {
            panic_missing("the container id of a loaded container");
        }
        if (w.is_live_and_empty() && id->is_root() && conf_.deleted_root_containers->ids.contains(*id)) {
            continue;
        }
        writes.emplace_back(SharedBytes(id->to_bytes()), w.encode());
        w.set_flushed(true);
    }
    if (!writes.empty()) {
        kv_.set_many(std::move(writes));
    }
}

SharedBytes InnerStore::encode() {
    flush();
    return kv_.export_bytes();
}

namespace {

// Every entry of an imported store: a container key and a stored form
// whose value and state decode. Gives the frontiers entry apart.
std::expected<void, KivoError> check_stored_entries(const KvWrapper& kv, const StateDecodeContext& ctx) {
    std::vector<std::pair<SharedBytes, SharedBytes>> entries;
    kv.with_locked_store([&](KvStore& store) {
        auto scan = store.scan(Bound::unbounded(), Bound::unbounded());
        while (auto e = scan->next()) {
            entries.emplace_back(e->first, e->second);
        }
    });
    SharedArena scratch;
    for (auto& [key, value] : entries) {
        if (key.span().size() == 2 && std::equal(key.begin(), key.end(), kFrontiersKey.begin())) {
            continue;
        }
        auto id = ContainerID::from_bytes(key.span());
        if (!id) {
            return std::unexpected(stored_form_error("bad container key"));
        }
        auto w = ContainerWrapper::new_from_bytes(value);
        if (!w) {
            return std::unexpected(w.error());
        }
        if (w->kind() != id->container_type()) {
            return std::unexpected(stored_form_error("kind does not match the key"));
        }
        const ContainerIdx idx = scratch.register_container(*id);
        if (auto s = w->decode_state(idx, ctx); !s) {
            return std::unexpected(s.error());
        }
    }
    return {};
}

} // namespace

std::expected<std::optional<Frontiers>, KivoError> InnerStore::decode(SharedBytes bytes,
                                                                      const StateDecodeContext& ctx) {
    if (!kv_.is_empty()) {
        panic("assertion failed: self.kv.is_empty()");
    }
    KvWrapper fresh = KvWrapper::new_mem();
    if (auto r = fresh.import(std::move(bytes)); !r) {
        return std::unexpected(r.error());
    }
    std::optional<Frontiers> frontiers;
    if (auto fr = fresh.get(kFrontiersKey)) {
        auto f = Frontiers::decode(fr->span());
        if (!f) {
            return std::unexpected(KivoError(KivoError::DecodeError{"Decode Frontiers error"}));
        }
        frontiers = std::move(*f);
    }
    if (auto r = check_stored_entries(fresh, ctx); !r) {
        return std::unexpected(r.error());
    }
    (void)fresh.remove(kFrontiersKey);
    kv_ = std::move(fresh);
    KvWrapper resolver_kv = kv_;
    arena_.set_parent_resolver([resolver_kv](const ContainerID& id) -> std::optional<ContainerID> {
        auto bytes = resolver_kv.get(id.to_bytes());
        if (!bytes) {
            return std::nullopt;
        }
        auto parent = ContainerWrapper::decode_parent(bytes->span());
        return parent ? std::move(*parent) : std::nullopt;
    });
    store_.clear();
    all_loaded_ = false;
    return frontiers;
}

std::expected<void, KivoError> InnerStore::decode_two(SharedBytes first, SharedBytes second,
                                                      const StateDecodeContext& ctx) {
    if (!kv_.is_empty()) {
        panic("assertion failed: self.kv.is_empty()");
    }
    KvWrapper fresh = KvWrapper::new_mem();
    if (auto r = fresh.import(std::move(first)); !r) {
        return std::unexpected(r.error());
    }
    if (!second.span().empty()) {
        if (auto r = fresh.import(std::move(second)); !r) {
            return std::unexpected(r.error());
        }
    }
    (void)fresh.remove(kFrontiersKey);
    if (auto r = check_stored_entries(fresh, ctx); !r) {
        return std::unexpected(r.error());
    }
    kv_ = std::move(fresh);
    std::vector<std::pair<SharedBytes, SharedBytes>> entries;
    kv_.with_locked_store([&](KvStore& kv) {
        auto scan = kv.scan(Bound::unbounded(), Bound::unbounded());
        while (auto e = scan->next()) {
            entries.emplace_back(e->first, e->second);
        }
    });
    ArenaGuards guards = arena_.get_arena_guards();
    for (auto& [key, value] : entries) {
        auto id = ContainerID::from_bytes(key.span());
        auto w = ContainerWrapper::new_from_bytes(value);
        if (!id || !w) {
            panic("a stored container form changed after it was checked");
        }
        const ContainerIdx idx = guards.register_container(*id);
        if (w->parent()) {
            const ContainerIdx parent = guards.register_container(*w->parent());
            guards.set_parent(idx, parent);
        } else {
            guards.set_parent(idx, std::nullopt);
        }
        store_.insert_or_assign(idx, std::move(*w));
    }
    all_loaded_ = true;
    return {};
}

std::expected<InnerStore, KivoError> InnerStore::fork(SharedArena arena, Configure conf,
                                                      const StateDecodeContext& ctx) {
    flush();
    SharedBytes bytes = kv_.export_bytes();
    InnerStore out(std::move(arena), std::move(conf));
    auto r = out.decode(std::move(bytes), ctx);
    if (!r) {
        return std::unexpected(r.error());
    }
    return out;
}

// ---- ContainerStore ------------------------------------------------------------

ContainerStore::ContainerStore(SharedArena arena, Configure conf, SharedPeer peer)
    : conf_(conf), arena_(arena), peer_(std::move(peer)), store_(std::move(arena), std::move(conf)) {}

InnerStore::Create ContainerStore::creator() const {
    return [conf = conf_, peer = peer_](ContainerIdx idx) {
        return state::new_empty_state(idx, conf.text_style_config, peer->load());
    };
}

std::expected<State*, KivoError> ContainerStore::get_or_create_mut(ContainerIdx idx) {
    return store_.get_or_create_mut(idx, creator()).get_state_mut(idx, decode_context());
}

std::expected<State*, KivoError> ContainerStore::get_container_mut(ContainerIdx idx) {
    ContainerWrapper* w = store_.get_mut(idx);
    if (w == nullptr) {
        return nullptr;
    }
    return w->get_state_mut(idx, decode_context());
}

std::expected<State*, KivoError> ContainerStore::get_container(ContainerIdx idx) {
    ContainerWrapper* w = store_.get_mut(idx);
    if (w == nullptr) {
        return nullptr;
    }
    return w->get_state(idx, decode_context());
}

std::expected<std::optional<KivoValue>, KivoError> ContainerStore::get_value(ContainerIdx idx) {
    ContainerWrapper* w = store_.get_mut(idx);
    if (w == nullptr) {
        return std::optional<KivoValue>();
    }
    auto v = w->get_value(idx, decode_context());
    if (!v) {
        return std::unexpected(v.error());
    }
    return std::optional<KivoValue>(std::move(*v));
}

void ContainerStore::ensure_container(const ContainerID& id) {
    const ContainerIdx idx = arena_.register_container(id);
    store_.ensure_container(idx, creator());
}

std::expected<std::optional<Frontiers>, KivoError>
ContainerStore::decode_shallow_root_store(SharedBytes bytes, Frontiers frontiers) {
    if (shallow_root_store_) {
        panic("assertion failed: self.shallow_root_store.is_none()");
    }
    InnerStore inner(arena_, conf_);
    auto r = inner.decode(std::move(bytes), decode_context());
    if (!r) {
        return std::unexpected(r.error());
    }
    shallow_root_store_ = std::make_shared<ShallowRoot>(ShallowRoot{std::move(frontiers), std::move(inner)});
    return r;
}

std::optional<std::pair<SharedBytes, Frontiers>> ContainerStore::encode_shallow_root() const {
    if (!shallow_root_store_) {
        return std::nullopt;
    }
    return std::pair(shallow_root_store_->store.encode(), shallow_root_store_->frontiers);
}

std::expected<ContainerStore, KivoError> ContainerStore::fork(SharedArena arena, SharedPeer peer,
                                                              Configure conf) {
    const StateDecodeContext ctx{conf, peer->load()};
    auto inner = store_.fork(arena, conf, ctx);
    if (!inner) {
        return std::unexpected(inner.error());
    }
    ContainerStore out(std::move(arena), std::move(conf), std::move(peer));
    out.store_ = std::move(*inner);
    return out;
}

} // namespace kivo
