#include "kivo-internal/oplog/change_store/change_store.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <sstream>

#include "kivo-common/internal_error.h"
#include "kivo-common/leb128.h"
#include "kivo-internal/oplog/change_store/change_slice.h"
#include "kivo-kv-store/block_iter.h"

namespace kivo {
namespace {

constexpr Counter kCounterMax = std::numeric_limits<Counter>::max();

SharedBytes id_key(ID id) {
    return SharedBytes(id.to_bytes());
}

std::optional<ID> key_id(const SharedBytes& key) {
    if (key.size() != 12) {
        return std::nullopt;
    }
    auto id = ID::from_bytes(key.span());
    return id ? std::optional(*id) : std::nullopt;
}

Bound kv_bound(const IdBound& b) {
    switch (b.kind) {
    case IdBound::Kind::Included:
        return Bound::included(id_key(b.id));
    case IdBound::Kind::Excluded:
        return Bound::excluded(id_key(b.id));
    case IdBound::Kind::Unbounded:
        break;
    }
    return Bound::unbounded();
}

using BlockMap = std::map<ID, std::shared_ptr<ChangesBlock>>;

// The entry with the greatest key at or below id.
BlockMap::iterator floor_entry(BlockMap& map, ID id) {
    auto it = map.upper_bound(id);
    if (it == map.begin()) {
        return map.end();
    }
    return std::prev(it);
}

void ensure_parsed_or_stop(std::shared_ptr<ChangesBlock>& block, const SharedArena& arena) {
    if (auto r = ChangesBlock::ensure_parsed(block, arena); !r) {
        panic("Parse block error");
    }
}

std::shared_ptr<ChangesBlock> block_from_store(const SharedBytes& value) {
    auto block = ChangesBlock::from_encoded(value);
    if (!block) {
        // Stored blocks were written by this store or checked at import.
        panic_err(block.error().to_string());
    }
    return std::make_shared<ChangesBlock>(std::move(*block));
}

int64_t change_end(const Change& c) {
    return static_cast<int64_t>(c.id.counter) + static_cast<int64_t>(c.atom_len());
}

// The index range of a parsed block's changes that overlap [start, end).
std::optional<std::pair<size_t, size_t>> block_step(const ChangesBlock& block, Counter start, Counter end) {
    if (block.counter_range.second < start) {
        return std::nullopt;
    }
    const auto& list = block.parsed_changes();
    if (block.counter_range.first >= start && block.counter_range.second <= end) {
        return list.empty() ? std::nullopt : std::optional(std::pair<size_t, size_t>(0, list.size()));
    }
    const auto first =
        static_cast<size_t>(std::partition_point(list.begin(), list.end(),
                                                 [&](const Change& c) { return change_end(c) <= start; }) -
                            list.begin());
    const auto last = static_cast<size_t>(
        std::partition_point(list.begin(), list.end(), [&](const Change& c) { return c.id.counter < end; }) -
        list.begin());
    if (last <= first) {
        return std::nullopt;
    }
    return std::pair(first, last);
}

void warn(const std::string& message) {
    std::cerr << "WARN kivo_internal::oplog::change_store: " << message << "\n";
}

} // namespace

ChangeStore::ChangeStore(SharedArena arena, MergeInterval merge_interval)
    : inner_(std::make_shared<InnerLock>()), arena_(std::move(arena)), external_kv_(new_mem_kv_store()),
      external_vv_(std::make_shared<VvLock>()), merge_interval_(std::move(merge_interval)) {}

ChangeStore ChangeStore::new_mem(SharedArena arena, MergeInterval merge_interval) {
    if (!merge_interval) {
        merge_interval = std::make_shared<std::atomic<int64_t>>(0);
    }
    return ChangeStore(std::move(arena), std::move(merge_interval));
}

// ---- insertion ----

void ChangeStore::insert_change(Change change, bool split_when_exceeds, bool is_local) {
    insert_change_impl(std::move(change), split_when_exceeds, is_local, true);
}

void ChangeStore::insert_change_impl(Change change, bool split_when_exceeds, bool is_local,
                                     bool allow_merge) {
    size_t size = estimate_change_size(change);
    if (size > BLOCK_SIZE_LIMIT && split_when_exceeds) {
        insert_split(std::move(change));
        return;
    }
    std::lock_guard lock(inner_->mu);
    BlockMap& map = inner_->inner.mem_parsed_kv;
    // A change (or its start) that the memory tier holds already: keep
    // only the atoms after what is known.
    if (auto known = floor_entry(map, change.id); known != map.end()) {
        const ChangesBlock& b = *known->second;
        if (b.peer == change.id.peer && change.id.counter >= b.counter_range.first &&
            change.id.counter < b.counter_range.second) {
            if (change_end(change) <= b.counter_range.second) {
                return;
            }
            change = slice_change(change, static_cast<size_t>(b.counter_range.second - change.id.counter),
                                  change.atom_len());
            size = estimate_change_size(change);
        }
    }
    auto it = map.lower_bound(change.id);
    if (it != map.begin()) {
        auto& block = std::prev(it)->second;
        if (block->peer == change.id.peer) {
            if (block->counter_range.second != change.id.counter) {
                panic("counter should be continuous");
            }
            const int64_t interval = is_local ? merge_interval_->load() : 0;
            auto back = ChangesBlock::try_append_change(block, std::move(change), size, interval, arena_,
                                                        allow_merge);
            if (!back) {
                return;
            }
            change = std::move(*back);
        }
    }
    const ID key = change.id;
    map[key] = std::make_shared<ChangesBlock>(ChangesBlock::from_change(std::move(change)));
}

Change ChangeStore::insert_split_piece(Change piece, size_t& total, int64_t& used) {
    const size_t len = piece.atom_len();
    if (len == 0) {
        return piece;
    }
    const Counter end = piece.id.counter + static_cast<Counter>(len);
    total += len;
    Change next;
    next.deps = Frontiers(ID(piece.id.peer, end - 1));
    next.id = ID(piece.id.peer, end);
    next.lamport = piece.lamport + static_cast<Lamport>(len);
    next.timestamp = piece.timestamp;
    next.commit_msg = piece.commit_msg;
    // A piece would merge back into the one before (it continues it);
    // keeping it apart is the point of the split.
    insert_change_impl(std::move(piece), false, false, false);
    used = 4;
    return next;
}

void ChangeStore::insert_split(Change change) {
    const size_t whole_len = change.atom_len();
    size_t total = 0;
    const auto limit = static_cast<int64_t>(BLOCK_SIZE_LIMIT);
    Change piece;
    piece.deps = change.deps;
    piece.id = change.id;
    piece.lamport = change.lamport;
    piece.timestamp = change.timestamp;
    piece.commit_msg = change.commit_msg;
    int64_t used = 4 * static_cast<int64_t>(std::max<size_t>(1, change.deps.size()));
    for (Op op : change.ops) {
        if (static_cast<int64_t>(op.estimate_storage_size()) >= limit - used) {
            piece = insert_split_piece(std::move(piece), total, used);
        }
        bool consumed = false;
        while (!consumed && static_cast<int64_t>(op.estimate_storage_size()) > limit - used) {
            const int64_t room = limit - used;
            const InnerListOp* list = op.content.as_list();
            const auto* text = list ? std::get_if<InnerListOp::InsertText>(&list->v) : nullptr;
            const auto* insert = list ? std::get_if<InnerListOp::Insert>(&list->v) : nullptr;
            int64_t fit = 0;
            if (text != nullptr) {
                fit = std::min<int64_t>(text->unicode_len, room);
            } else if (insert != nullptr) {
                const int64_t r = op.container.get_type() == ContainerType::Text ? room : room / 4;
                fit = std::min<int64_t>(static_cast<int64_t>(insert->slice.atom_len()), r);
            }
            if (fit <= 0) {
                // An op that cannot be cut, or no room at all (a first piece
                // with about a thousand dependencies): the piece takes the
                // op whole and exceeds the limit.
                if (!piece.ops.empty()) {
                    piece = insert_split_piece(std::move(piece), total, used);
                    if (static_cast<int64_t>(op.estimate_storage_size()) <= limit - used) {
                        break;
                    }
                    continue;
                }
                piece.ops.push(op);
                piece = insert_split_piece(std::move(piece), total, used);
                consumed = true;
                break;
            }
            const auto f = static_cast<size_t>(fit);
            piece.ops.push(op.slice(0, f));
            piece = insert_split_piece(std::move(piece), total, used);
            if (f < op.atom_len()) {
                op = op.slice(f, op.atom_len());
            } else {
                consumed = true;
            }
        }
        if (consumed) {
            continue;
        }
        used += static_cast<int64_t>(op.estimate_storage_size());
        if (used > limit && !piece.ops.empty()) {
            piece = insert_split_piece(std::move(piece), total, used);
        }
        piece.ops.push(std::move(op));
    }
    if (!piece.ops.empty()) {
        total += piece.atom_len();
        insert_change_impl(std::move(piece), false, false, false);
    }
    if (total != whole_len) {
        panic("the pieces of a split change hold " + std::to_string(total) + " atoms instead of " +
              std::to_string(whole_len));
    }
}

// ---- loaders ----

void ChangeStore::load_blocks_in_range(IdBound start, IdBound end) const {
    bool check_start = start.kind != IdBound::Kind::Unbounded;
    ID start_id = start.id;
    if (start.kind == IdBound::Kind::Excluded && start_id.counter != kCounterMax) {
        start_id.counter += 1;
    }
    {
        std::lock_guard lock(inner_->mu);
        auto kv = external_kv_->lock();
        BlockMap& map = inner_->inner.mem_parsed_kv;
        auto it = kv->scan(kv_bound(start), kv_bound(end));
        while (auto e = it->next()) {
            auto id = key_id(e->first);
            if (!id) {
                continue;
            }
            if (check_start && *id == start_id) {
                check_start = false;
            }
            if (map.contains(*id)) {
                continue;
            }
            map.emplace(*id, block_from_store(e->second));
        }
    }
    if (check_start) {
        load_block_at_or_before(start_id);
    }
}

void ChangeStore::load_block_at_or_before(ID id) const {
    std::lock_guard lock(inner_->mu);
    auto kv = external_kv_->lock();
    BlockMap& map = inner_->inner.mem_parsed_kv;
    auto it = kv->scan(Bound::unbounded(), Bound::included(id_key(id)));
    while (auto e = it->next_back()) {
        auto k = key_id(e->first);
        if (!k) {
            continue;
        }
        if (k->peer == id.peer && !map.contains(*k)) {
            map.emplace(*k, block_from_store(e->second));
        }
        return;
    }
}

// ---- iteration ----

std::vector<BlockChangeRef> ChangeStore::iter_changes(IdSpan span) const {
    const Counter end = span.counter.end;
    if (span.counter.start > end) {
        panic("iter_changes with a span whose start is above its end: " + span.counter.debug_string());
    }
    // No operation has a negative counter: a span from below 0 (the end of a
    // version vector may be negative) holds what the span from 0 holds.
    const Counter start = std::max<Counter>(span.counter.start, 0);
    if (start >= end) {
        return {};
    }
    load_blocks_in_range(IdBound::included(ID(span.peer, start)), IdBound::excluded(ID(span.peer, end)));
    std::lock_guard lock(inner_->mu);
    BlockMap& map = inner_->inner.mem_parsed_kv;
    auto first = floor_entry(map, ID(span.peer, start));
    if (first == map.end() || first->second->peer != span.peer) {
        return {};
    }
    std::vector<BlockChangeRef> out;
    for (auto it = first; it != map.end() && it->first < ID(span.peer, end); ++it) {
        if (it->second->counter_range.second < start) {
            continue;
        }
        ensure_parsed_or_stop(it->second, arena_);
        auto range = block_step(*it->second, start, end);
        if (!range) {
            continue;
        }
        std::shared_ptr<const ChangesBlock> shared = it->second;
        for (size_t i = range->first; i < range->second; ++i) {
            out.push_back(BlockChangeRef{shared, i});
        }
    }
    return out;
}

void ChangeStore::visit_all_changes(const std::function<void(const Change&)>& visitor) const {
    load_blocks_in_range(IdBound::unbounded(), IdBound::unbounded());
    std::lock_guard lock(inner_->mu);
    for (auto& [id, block] : inner_->inner.mem_parsed_kv) {
        ensure_parsed_or_stop(block, arena_);
        for (const Change& c : block->parsed_changes()) {
            visitor(c);
        }
    }
}

size_t ChangeStore::change_num() const {
    load_blocks_in_range(IdBound::unbounded(), IdBound::unbounded());
    std::lock_guard lock(inner_->mu);
    size_t n = 0;
    for (const auto& [id, block] : inner_->inner.mem_parsed_kv) {
        n += block->change_num();
    }
    return n;
}

size_t ChangeStore::kv_size() const {
    auto kv = external_kv_->lock();
    size_t n = 0;
    auto it = kv->scan(Bound::unbounded(), Bound::unbounded());
    while (auto e = it->next()) {
        n += e->first.size() + e->second.size();
    }
    return n;
}

// ---- lookups ----

std::optional<BlockChangeRef> ChangeStore::get_change(ID id) const {
    std::shared_ptr<const ChangesBlock> found;
    {
        std::lock_guard lock(inner_->mu);
        BlockMap& map = inner_->inner.mem_parsed_kv;
        auto it = floor_entry(map, id);
        if (it != map.end() && it->second->peer == id.peer && id.counter < it->second->counter_range.second) {
            ensure_parsed_or_stop(it->second, arena_);
            found = it->second;
        } else {
            auto kv = external_kv_->lock();
            auto scan = kv->scan(Bound::unbounded(), Bound::included(id_key(id)));
            while (auto e = scan->next_back()) {
                auto k = key_id(e->first);
                if (!k) {
                    continue;
                }
                if (k->peer == id.peer && k->counter <= id.counter && !map.contains(*k)) {
                    auto b = block_from_store(e->second);
                    if (id.counter < b->counter_range.second) {
                        ensure_parsed_or_stop(b, arena_);
                        map[*k] = b;
                        found = b;
                    }
                }
                break;
            }
        }
    }
    if (!found) {
        return std::nullopt;
    }
    auto idx = found->change_index_by_counter(id.counter);
    if (!idx) {
        panic("a block covers " + id.to_string() + " but holds no change with it");
    }
    return BlockChangeRef{found, *idx};
}

std::optional<BlockChangeRef> ChangeStore::get_change_by_lamport_lte(IdLp idlp) const {
    const Lamport target = idlp.lamport;
    const PeerID peer = idlp.peer;
    std::lock_guard lock(inner_->mu);
    BlockMap& map = inner_->inner.mem_parsed_kv;
    auto answer = [&](std::shared_ptr<ChangesBlock>& block) -> std::optional<BlockChangeRef> {
        ensure_parsed_or_stop(block, arena_);
        auto idx = block->change_index_at_lamport(target);
        if (!idx) {
            return std::nullopt;
        }
        return BlockChangeRef{block, *idx};
    };

    int64_t lower = 0;
    int64_t upper = kCounterMax;
    bool bisecting = false;
    // The cursor walks keys (peer, lo) .. (peer, hi) excluded, from the back.
    ID lo_key(peer, 0);
    BlockMap::iterator pos = map.lower_bound(ID(peer, kCounterMax));
    auto set_cursor = [&](int64_t lo, int64_t hi) {
        lo_key = ID(peer, static_cast<Counter>(lo));
        pos = map.lower_bound(ID(peer, static_cast<Counter>(hi)));
    };
    // The search halves its range on every bisection; the bound only guards
    // against blocks whose ranges contradict each other.
    for (int steps = 0; steps < 256; ++steps) {
        std::shared_ptr<ChangesBlock>* entry = nullptr;
        Counter c = 0;
        if (pos != map.begin() && std::prev(pos)->first >= lo_key) {
            --pos;
            entry = &pos->second;
            c = pos->first.counter;
        }
        if (entry == nullptr) {
            if (!bisecting) {
                break;
            }
            lower = (lower + upper) / 2;
            if (upper - lower > 4096) {
                set_cursor(0, (lower + upper) / 2);
            } else {
                set_cursor(lower, upper);
                bisecting = false;
            }
            continue;
        }
        ChangesBlock& b = **entry;
        if (b.lamport_range.first <= target && (!bisecting || target < b.lamport_range.second)) {
            if (!bisecting && upper != kCounterMax && upper != b.counter_range.second) {
                warn("There is a hole between the last block and the current block");
                break;
            }
            return answer(*entry);
        }
        if (bisecting) {
            const int64_t mid = (lower + upper) / 2;
            if (b.lamport_range.second > target) {
                upper = mid;
            } else {
                lower = mid;
            }
            set_cursor(0, (lower + upper) / 2);
            continue;
        }
        upper = c;
        if (static_cast<int64_t>(b.lamport_range.first) - static_cast<int64_t>(target) > 32768) {
            bisecting = true;
            set_cursor(0, (lower + upper) / 2);
        }
    }

    auto kv = external_kv_->lock();
    auto scan = kv->scan(Bound::included(id_key(ID(peer, 0))),
                         Bound::excluded(id_key(ID(peer, static_cast<Counter>(upper)))));
    while (auto e = scan->next_back()) {
        auto k = key_id(e->first);
        if (!k) {
            continue;
        }
        auto range = EncodedChangesBlock(e->second).lamport_range();
        if (!range || range->first > target) {
            continue;
        }
        // A block the memory tier holds is at least as new as its stored
        // form: keep it.
        if (auto it = map.find(*k); it != map.end()) {
            return answer(it->second);
        }
        auto block = block_from_store(e->second);
        auto& slot = map[*k];
        slot = block;
        return answer(slot);
    }
    return std::nullopt;
}

std::optional<std::vector<AppDagNode>> ChangeStore::get_dag_nodes_that_contains(ID id) const {
    load_blocks_in_range(IdBound::included(id), IdBound::included(id));
    std::shared_ptr<const ChangesBlock> block;
    {
        std::lock_guard lock(inner_->mu);
        BlockMap& map = inner_->inner.mem_parsed_kv;
        auto it = floor_entry(map, id);
        if (it == map.end() || it->second->peer != id.peer || id.counter < it->second->counter_range.first ||
            id.counter >= it->second->counter_range.second) {
            return std::nullopt;
        }
        block = it->second;
    }
    return block->content.dag_nodes();
}

std::optional<std::vector<AppDagNode>> ChangeStore::get_last_dag_nodes_for_peer(PeerID peer) const {
    load_block_at_or_before(ID(peer, kCounterMax));
    std::shared_ptr<const ChangesBlock> block;
    {
        std::lock_guard lock(inner_->mu);
        BlockMap& map = inner_->inner.mem_parsed_kv;
        auto it = floor_entry(map, ID(peer, kCounterMax));
        if (it == map.end() || it->second->peer != peer) {
            return std::nullopt;
        }
        block = it->second;
    }
    return block->content.dag_nodes();
}

// ---- state ----

ImVersionVector ChangeStore::start_vv() const {
    std::lock_guard lock(inner_->mu);
    return inner_->inner.start_vv;
}

Frontiers ChangeStore::start_frontiers() const {
    std::lock_guard lock(inner_->mu);
    return inner_->inner.start_frontiers;
}

VersionVector ChangeStore::external_vv() const {
    std::lock_guard lock(external_vv_->mu);
    return external_vv_->vv;
}

std::vector<std::shared_ptr<const ChangesBlock>> ChangeStore::mem_blocks() const {
    std::lock_guard lock(inner_->mu);
    std::vector<std::shared_ptr<const ChangesBlock>> out;
    for (const auto& [id, block] : inner_->inner.mem_parsed_kv) {
        out.push_back(block);
    }
    return out;
}

std::string ChangeStore::debug_string() const {
    std::ostringstream os;
    {
        std::lock_guard lock(inner_->mu);
        const ChangeStoreInner& in = inner_->inner;
        os << "ChangeStore { inner: ChangeStoreInner { start_vv: " << in.start_vv
           << ", start_frontiers: " << in.start_frontiers << ", mem_parsed_kv: {";
        bool first = true;
        for (const auto& [id, block] : in.mem_parsed_kv) {
            os << (first ? "" : ", ") << id << ": " << block->content.debug_string();
            first = false;
        }
        os << "} }, arena: SharedArena, external_kv: " << external_kv_->lock()->debug_string();
    }
    os << ", external_vv: " << external_vv() << ", merge_interval: " << merge_interval_->load() << " }";
    return os.str();
}

} // namespace kivo
