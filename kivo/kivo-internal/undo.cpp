#include "kivo-internal/undo.h"

#include "kivo-internal/handler/handler.h"

#include <algorithm>
#include <atomic>

namespace kivo {

namespace undo_detail {

struct SharedBatch {
    std::mutex mutex;
    DiffBatch batch; // guarded by mutex
};

struct StackItem {
    CounterSpan span;
    UndoItemMeta meta;
};

struct Segment {
    std::deque<StackItem> items;
    std::shared_ptr<SharedBatch> batch = std::make_shared<SharedBatch>();
};

struct UndoGroup {
    Counter start_counter = 0;
    std::unordered_set<ContainerID> affected_cids;
};

class Stack {
public:
    Stack() { segments_.emplace_back(); }
    [[nodiscard]] std::size_t size() const { return size_; }

    void clear() {
        segments_.clear();
        segments_.emplace_back();
        size_ = 0;
    }

    void push(CounterSpan span, UndoItemMeta meta, bool can_merge, const UndoGroup* group) {
        Segment& newest = segments_.back();
        bool new_segment = false;
        {
            std::lock_guard lock(newest.batch->mutex);
            const DiffBatch& b = newest.batch->batch;
            if (group != nullptr) {
                for (const ContainerID& id : group->affected_cids) {
                    const auto it = b.cid_to_events.find(id);
                    if (it != b.cid_to_events.end() && !it->second.is_empty()) {
                        new_segment = true;
                        break;
                    }
                }
            } else {
                new_segment = !b.empty();
            }
        }
        if (new_segment) {
            Segment s;
            s.items.push_back(StackItem{span, std::move(meta)});
            segments_.push_back(std::move(s));
            ++size_;
            return;
        }
        if (can_merge && !newest.items.empty() && newest.items.back().span.end == span.start) {
            newest.items.back().span.end = span.end;
            return;
        }
        newest.items.push_back(StackItem{span, std::move(meta)});
        ++size_;
    }

    // Back onto the newest segment, where it was popped from.
    void push_back_popped(StackItem item) {
        segments_.back().items.push_back(std::move(item));
        ++size_;
    }

    std::optional<std::pair<StackItem, std::shared_ptr<SharedBatch>>> pop() {
        while (segments_.size() > 1 && segments_.back().items.empty()) {
            Segment gone = std::move(segments_.back());
            segments_.pop_back();
            Segment& prev = segments_.back();
            std::scoped_lock lock(gone.batch->mutex, prev.batch->mutex);
            if (!gone.batch->batch.empty()) {
                prev.batch->batch.compose(gone.batch->batch);
            }
        }
        Segment& newest = segments_.back();
        if (!newest.items.empty()) {
            StackItem item = std::move(newest.items.back());
            newest.items.pop_back();
            --size_;
            return std::pair(std::move(item), newest.batch);
        }
        std::lock_guard lock(newest.batch->mutex);
        newest.batch->batch = DiffBatch{};
        return std::nullopt;
    }

    void compose_remote_event(const std::vector<ContainerDiffEvent>& diffs) {
        if (size_ == 0) {
            return;
        }
        SharedBatch& b = *segments_.back().batch;
        std::lock_guard lock(b.mutex);
        for (const ContainerDiffEvent& e : diffs) {
            if (auto it = b.batch.cid_to_events.find(e.id); it != b.batch.cid_to_events.end()) {
                it->second.compose_ref(e.diff);
            } else {
                b.batch.push(e.id, e.diff);
            }
        }
    }

    void transform_based_on_this_delta(const DiffBatch& d) {
        if (size_ == 0) {
            return;
        }
        SharedBatch& b = *segments_.back().batch;
        std::lock_guard lock(b.mutex);
        b.batch.transform(d, false);
    }

    [[nodiscard]] const StackItem* top() const {
        for (auto it = segments_.rbegin(); it != segments_.rend(); ++it) {
            if (!it->items.empty()) {
                return &it->items.back();
            }
        }
        return nullptr;
    }

    void set_top_meta(UndoItemMeta meta) {
        if (!segments_.back().items.empty()) {
            segments_.back().items.back().meta = std::move(meta);
        }
    }

    // Drops the oldest item; an emptied oldest segment goes with its batch.
    void drop_oldest() {
        while (segments_.size() > 1 && segments_.front().items.empty()) {
            segments_.pop_front();
        }
        Segment& oldest = segments_.front();
        if (oldest.items.empty()) {
            return;
        }
        oldest.items.pop_front();
        --size_;
        if (oldest.items.empty() && segments_.size() > 1) {
            segments_.pop_front();
        }
    }

private:
    std::deque<Segment> segments_;
    std::size_t size_ = 0;
};

// A position moved through a sequence diff: insertions before it push it
// on (at it, only for a Right side), deletions over it pull it to their
// start.
class PosMover {
public:
    PosMover(std::size_t pos, Side side) : pos_(pos), side_(side) {}
    void retain(std::size_t n) { old_ += n; }
    void insert(std::size_t n) {
        if (old_ < pos_ || (old_ == pos_ && side_ == Side::Right)) {
            shift_ += static_cast<std::ptrdiff_t>(n);
        }
    }
    void remove(std::size_t n) {
        if (old_ + n <= pos_) {
            shift_ -= static_cast<std::ptrdiff_t>(n);
        } else if (old_ < pos_) {
            shift_ -= static_cast<std::ptrdiff_t>(pos_ - old_);
        }
        old_ += n;
    }
    [[nodiscard]] std::size_t result() const {
        const std::ptrdiff_t p = static_cast<std::ptrdiff_t>(pos_) + shift_;
        return p < 0 ? 0 : static_cast<std::size_t>(p);
    }

private:
    std::size_t pos_;
    Side side_;
    std::size_t old_ = 0;
    std::ptrdiff_t shift_ = 0;
};

std::size_t move_pos(const Diff& diff, std::size_t pos, Side side) {
    PosMover m(pos, side);
    if (const auto* list = std::get_if<ListDiff>(&diff.v)) {
        for (const ListDiffItem& item : list->items) {
            if (const auto* keep = std::get_if<ListDiffItem::Retain>(&item.v)) {
                m.retain(keep->len);
            } else {
                const auto& rep = std::get<ListDiffItem::Replace>(item.v);
                m.insert(rep.values.size());
                m.remove(rep.delete_);
            }
        }
    } else if (const auto* styled = std::get_if<StyledTextDiff>(&diff.v)) {
        for (const auto& item : styled->items()) {
            if (item.is_retain()) {
                m.retain(item.as_retain().retain);
            } else if (item.is_insert()) {
                m.insert(item.length());
            } else {
                m.remove(item.as_delete().delete_);
            }
        }
    } else if (const auto* rope = std::get_if<TextDeltaRope>(&diff.v)) {
        rope->for_each([&](const auto& item) {
            if (const auto* keep = item.as_retain()) {
                m.retain(keep->len);
                return;
            }
            const auto* rep = item.as_replace();
            m.insert(rep->value.len_unicode());
            m.remove(rep->delete_);
        });
    } else {
        return pos;
    }
    return m.result();
}

void transform_cursor(CursorWithPos& c, const DiffBatch& batch, const KivoDoc& doc,
                      const ContainerRemap& remap) {
    const ContainerID target = resolve_remap(remap, c.cursor.container);
    if (!c.cursor.id) {
        c.cursor.container = target;
        return;
    }
    if (auto it = batch.cid_to_events.find(target); it != batch.cid_to_events.end()) {
        c.pos.pos = move_pos(it->second, c.pos.pos, c.pos.side);
    }
    const Handler h = Handler::new_attached(target, doc);
    std::optional<Cursor> fresh;
    if (const TextHandler* t = h.as_text()) {
        fresh = t->get_cursor(c.pos.pos, c.pos.side);
    } else if (const ListHandler* l = h.as_list()) {
        fresh = l->get_cursor(c.pos.pos, c.pos.side);
    } else if (const MovableListHandler* ml = h.as_movable_list()) {
        fresh = ml->get_cursor(c.pos.pos, c.pos.side);
    }
    if (fresh) {
        c.cursor = std::move(*fresh);
    }
}

} // namespace undo_detail

using namespace undo_detail;

struct UndoManager::State {
    std::recursive_mutex mutex;
    std::atomic<PeerID> peer{0};
    std::mutex remap_mutex;
    ContainerRemap remap; // guarded by remap_mutex

    // Guarded by mutex.
    std::optional<Counter> latest_counter;
    Stack undo_stack;
    Stack redo_stack;
    bool processing_undo = false;
    std::int64_t last_undo_time = 0;
    std::int64_t merge_interval = 0;
    std::size_t max_stack_size = std::numeric_limits<std::size_t>::max();
    std::vector<std::string> exclude_origin_prefixes;
    std::optional<UndoGroup> group;
    std::optional<OnPush> on_push;
    std::optional<OnPop> on_pop;
    std::optional<std::vector<CursorWithPos>> last_popped_cursors;
    std::shared_ptr<const WallClock> clock;

    void record_checkpoint(Counter end, const DocDiff* event) {
        std::lock_guard lock(mutex);
        if (!latest_counter) {
            latest_counter = end;
            return;
        }
        if (*latest_counter == end) {
            return;
        }
        const Counter start = *latest_counter;
        if (group && event != nullptr) {
            for (const ContainerDiffEvent& e : event->diffs) {
                group->affected_cids.insert(e.id);
            }
        }
        const std::int64_t now = clock->now_ms();
        UndoItemMeta meta =
            on_push ? (*on_push)(UndoOrRedo::Undo, CounterSpan(start, end), event) : UndoItemMeta{};
        const bool within = now - last_undo_time < merge_interval;
        bool merge = false;
        if (group) {
            merge = undo_stack.size() != 0 && (within || start != group->start_counter);
        } else {
            merge = within && undo_stack.size() != 0;
        }
        if (merge) {
            undo_stack.push(CounterSpan(start, end), std::move(meta), true, group ? &*group : nullptr);
        } else {
            last_undo_time = now;
            undo_stack.push(CounterSpan(start, end), std::move(meta), false, nullptr);
        }
        latest_counter = end;
        redo_stack.clear();
        while (undo_stack.size() > max_stack_size) {
            undo_stack.drop_oldest();
        }
    }

    void handle_doc_event(const DocDiff& event) {
        std::lock_guard lock(mutex);
        switch (event.by) {
        case EventTriggerKind::Local: {
            if (processing_undo) {
                return;
            }
            const std::optional<Counter> last = event.to.get(peer.load());
            if (!last) {
                return;
            }
            const Counter c = *last + 1;
            const std::string_view origin = event.origin.as_str();
            const bool excluded = std::any_of(exclude_origin_prefixes.begin(), exclude_origin_prefixes.end(),
                                              [&](const std::string& p) { return origin.starts_with(p); });
            if (excluded) {
                undo_stack.compose_remote_event(event.diffs);
                redo_stack.compose_remote_event(event.diffs);
                latest_counter = c;
                return;
            }
            record_checkpoint(c, &event);
            return;
        }
        case EventTriggerKind::Import: {
            {
                std::lock_guard remap_lock(remap_mutex);
                for (const ContainerDiffEvent& e : event.diffs) {
                    if (const auto* tree = std::get_if<TreeDiff>(&e.diff.v)) {
                        for (const TreeDiffItem& item : tree->items) {
                            if (item.action == TreeDiffItem::Action::Create) {
                                remap.erase(ContainerID::new_normal(item.target.id(), ContainerType::Map));
                            }
                        }
                    }
                }
            }
            if (group &&
                std::any_of(event.diffs.begin(), event.diffs.end(), [&](const ContainerDiffEvent& e) {
                    return group->affected_cids.contains(e.id);
                })) {
                group.reset();
            }
            undo_stack.compose_remote_event(event.diffs);
            redo_stack.compose_remote_event(event.diffs);
            return;
        }
        case EventTriggerKind::Checkout:
            undo_stack.clear();
            redo_stack.clear();
            latest_counter.reset();
            return;
        }
    }
};

namespace undo_detail {
Counter counter_end(const KivoDoc& doc, PeerID peer) {
    return doc.oplog_vv().get_or_zero(peer);
}
} // namespace undo_detail

UndoManager::UndoManager(const KivoDoc& doc, std::shared_ptr<const WallClock> clock)
    : state_(std::make_shared<State>()), doc_(doc) {
    state_->clock = std::move(clock);
    const PeerID peer = doc.peer_id();
    state_->peer.store(peer);
    state_->latest_counter = counter_end(doc, peer);
    std::weak_ptr<State> weak = state_;
    root_sub_ = doc.subscribe_root([weak](const DocDiff& event) {
        if (auto s = weak.lock()) {
            s->handle_doc_event(event);
        }
    });
    peer_sub_ = doc.subscribe_peer_id_change([weak](const ID& id) {
        if (auto s = weak.lock()) {
            std::lock_guard lock(s->mutex);
            s->undo_stack.clear();
            s->redo_stack.clear();
            s->latest_counter = id.counter;
            s->peer.store(id.peer);
        }
        return true;
    });
}

UndoManager::~UndoManager() = default;

PeerID UndoManager::peer() const {
    return state_->peer.load();
}

std::size_t UndoManager::undo_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->undo_stack.size();
}

std::size_t UndoManager::redo_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->redo_stack.size();
}

void UndoManager::clear() {
    std::lock_guard lock(state_->mutex);
    state_->undo_stack.clear();
    state_->redo_stack.clear();
}

std::expected<void, KivoError> UndoManager::group_start() {
    std::lock_guard lock(state_->mutex);
    if (state_->group) {
        return std::unexpected(KivoError(KivoError::UndoGroupAlreadyStarted{}));
    }
    // After a checkout no counter is known yet: the group starts from the
    // peer's current end.
    state_->group = UndoGroup{state_->latest_counter.value_or(counter_end(doc_, peer())), {}};
    return {};
}

void UndoManager::group_end() {
    std::lock_guard lock(state_->mutex);
    state_->group.reset();
}

void UndoManager::set_on_push(std::optional<OnPush> f) {
    std::lock_guard lock(state_->mutex);
    state_->on_push = std::move(f);
}

void UndoManager::set_on_pop(std::optional<OnPop> f) {
    std::lock_guard lock(state_->mutex);
    state_->on_pop = std::move(f);
}

std::optional<UndoItemMeta> UndoManager::top_undo_meta() const {
    std::lock_guard lock(state_->mutex);
    const StackItem* top = state_->undo_stack.top();
    return top ? std::optional(top->meta) : std::nullopt;
}

std::optional<UndoItemMeta> UndoManager::top_redo_meta() const {
    std::lock_guard lock(state_->mutex);
    const StackItem* top = state_->redo_stack.top();
    return top ? std::optional(top->meta) : std::nullopt;
}

std::optional<KivoValue> UndoManager::top_undo_value() const {
    auto meta = top_undo_meta();
    return meta ? std::optional(std::move(meta->value)) : std::nullopt;
}

std::optional<KivoValue> UndoManager::top_redo_value() const {
    auto meta = top_redo_meta();
    return meta ? std::optional(std::move(meta->value)) : std::nullopt;
}

void UndoManager::set_top_undo_meta(UndoItemMeta meta) {
    std::lock_guard lock(state_->mutex);
    state_->undo_stack.set_top_meta(std::move(meta));
}

void UndoManager::set_top_redo_meta(UndoItemMeta meta) {
    std::lock_guard lock(state_->mutex);
    state_->redo_stack.set_top_meta(std::move(meta));
}

void UndoManager::set_max_undo_steps(std::size_t n) {
    std::lock_guard lock(state_->mutex);
    state_->max_stack_size = n;
}

void UndoManager::set_merge_interval(std::int64_t ms) {
    std::lock_guard lock(state_->mutex);
    state_->merge_interval = ms;
}

void UndoManager::add_exclude_origin_prefix(std::string_view prefix) {
    std::lock_guard lock(state_->mutex);
    state_->exclude_origin_prefixes.emplace_back(prefix);
}

std::expected<void, KivoError> UndoManager::record_new_checkpoint() {
    doc_.commit();
    state_->record_checkpoint(counter_end(doc_, peer()), nullptr);
    return {};
}

std::expected<bool, KivoError> UndoManager::undo() {
    return perform(UndoOrRedo::Undo);
}

std::expected<bool, KivoError> UndoManager::redo() {
    return perform(UndoOrRedo::Redo);
}

std::expected<bool, KivoError> UndoManager::perform(UndoOrRedo kind) {
    State& s = *state_;
    Stack& from = kind == UndoOrRedo::Undo ? s.undo_stack : s.redo_stack;
    Stack& to = kind == UndoOrRedo::Undo ? s.redo_stack : s.undo_stack;
    const UndoOrRedo opposite = kind == UndoOrRedo::Undo ? UndoOrRedo::Redo : UndoOrRedo::Undo;
    (void)record_new_checkpoint();
    const Counter end = counter_end(doc_, peer());
    std::optional<std::pair<StackItem, std::shared_ptr<SharedBatch>>> popped;
    {
        std::lock_guard lock(s.mutex);
        s.processing_undo = true;
        popped = from.pop();
    }
    const auto finish = [&] {
        std::lock_guard lock(s.mutex);
        s.processing_undo = false;
    };
    while (popped) {
        auto& [item, batch] = *popped;
        DiffBatch base;
        {
            std::lock_guard lock(batch->mutex);
            base = batch->batch;
        }
        {
            std::lock_guard remap_lock(s.remap_mutex);
            auto guard = doc_.undo_internal(IdSpan(peer(), item.span), s.remap, std::move(base),
                                            [&](const DiffBatch& reverse) {
                                                std::lock_guard lock(s.mutex);
                                                from.transform_based_on_this_delta(reverse);
                                            });
            if (!guard) {
                // The item is not lost: it stays where it was for a later try.
                std::lock_guard lock(s.mutex);
                from.push_back_popped(std::move(item));
                s.processing_undo = false;
                return std::unexpected(std::move(guard.error()));
            }
            guard->reset(); // commits the reverse change
        }
        std::optional<std::vector<CursorWithPos>> previous;
        {
            std::lock_guard lock(s.mutex);
            if (s.on_pop) {
                UndoItemMeta meta = item.meta;
                {
                    std::scoped_lock locks(batch->mutex, s.remap_mutex);
                    for (CursorWithPos& c : meta.cursors) {
                        transform_cursor(c, batch->batch, doc_, s.remap);
                    }
                }
                (*s.on_pop)(kind, item.span, meta);
                previous = std::exchange(s.last_popped_cursors, meta.cursors);
            }
        }
        const Counter new_end = counter_end(doc_, peer());
        std::lock_guard lock(s.mutex);
        if (new_end == end) {
            popped = from.pop();
            continue;
        }
        UndoItemMeta meta =
            s.on_push ? (*s.on_push)(opposite, CounterSpan(end, new_end), nullptr) : UndoItemMeta{};
        if (previous && (kind == UndoOrRedo::Redo || to.size() != 0)) {
            meta.cursors = std::move(*previous);
        }
        to.push(CounterSpan(end, new_end), std::move(meta), false, nullptr);
        s.latest_counter = new_end;
        s.processing_undo = false;
        return true;
    }
    finish();
    return false;
}

} // namespace kivo
