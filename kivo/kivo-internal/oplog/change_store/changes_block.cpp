#include "kivo-internal/oplog/change_store/changes_block.h"

#include <algorithm>
#include <sstream>

#include "kivo-common/internal_error.h"

namespace kivo {

size_t estimate_change_size(const Change& change) {
    size_t size = 4 * std::max<size_t>(1, change.deps.size());
    for (const Op& op : change.ops) {
        size += op.estimate_storage_size();
    }
    return size;
}

EncodedChangesBlock::EncodedChangesBlock(SharedBytes bytes)
    : bytes_(std::move(bytes)), cell_(std::make_shared<Cell>()) {}

std::expected<std::shared_ptr<const BlockHead>, KivoError> EncodedChangesBlock::head() const {
    std::lock_guard lock(cell_->mu);
    if (!cell_->head) {
        auto head = block_encode::decode_block_head(bytes_.span());
        if (!head) {
            return std::unexpected(head.error());
        }
        if (head->counters.empty() || head->lamports.empty()) {
            return std::unexpected(KivoError::DecodeDataCorruptionError{});
        }
        cell_->head = std::make_shared<const BlockHead>(std::move(*head));
    }
    return cell_->head;
}

bool EncodedChangesBlock::head_decoded() const {
    std::lock_guard lock(cell_->mu);
    return cell_->head != nullptr;
}

std::expected<std::pair<Lamport, Lamport>, KivoError> EncodedChangesBlock::lamport_range() const {
    std::shared_ptr<const BlockHead> head;
    {
        std::lock_guard lock(cell_->mu);
        head = cell_->head;
    }
    if (head) {
        return std::pair(head->lamports.front(), head->lamports.back());
    }
    auto ranges = block_encode::read_block_ranges(bytes_.span());
    if (!ranges) {
        return std::unexpected(ranges.error());
    }
    return std::pair(ranges->lamport_start, ranges->lamport_end);
}

std::expected<std::vector<Change>, KivoError> EncodedChangesBlock::parse(const SharedArena& arena) const {
    auto head = this->head();
    if (!head) {
        return std::unexpected(head.error());
    }
    auto changes = block_encode::decode_block(bytes_.span(), arena, head->get());
    if (!changes) {
        return std::unexpected(changes.error());
    }
    for (const Change& c : *changes) {
        for (const Op& op : c.ops) {
            op.content.visit_created_children(arena, [&](const ContainerID& child) {
                const ContainerIdx idx = arena.register_container(child);
                arena.set_parent(idx, op.container);
            });
        }
    }
    return changes;
}

const std::vector<Change>* ChangesBlockContent::changes() const {
    if (const auto* c = std::get_if<Changes>(&v)) {
        return c->changes.get();
    }
    if (const auto* b = std::get_if<Both>(&v)) {
        return b->changes.get();
    }
    return nullptr;
}

void push_dag_node_merging(std::vector<AppDagNode>& nodes, AppDagNode node) {
    if (!nodes.empty()) {
        const AppDagNodeInner& last = *nodes.back();
        const uint64_t len = last.len;
        if (last.peer == node->peer &&
            static_cast<int64_t>(last.cnt) + static_cast<int64_t>(len) == node->cnt &&
            static_cast<uint64_t>(last.lamport) + len == node->lamport && !last.vv && !node->vv &&
            node->deps.as_single() == std::optional(ID(node->peer, node->cnt - 1))) {
            AppDagNodeInner merged = last;
            merged.len += node->len;
            merged.has_succ = node->has_succ;
            nodes.back() = AppDagNode(std::move(merged));
            return;
        }
    }
    nodes.push_back(std::move(node));
}

std::vector<AppDagNode> ChangesBlockContent::dag_nodes() const {
    std::vector<AppDagNode> nodes;
    if (const auto* list = changes()) {
        for (const Change& c : *list) {
            AppDagNodeInner n;
            n.peer = c.id.peer;
            n.cnt = c.id.counter;
            n.lamport = c.lamport;
            n.deps = c.deps;
            n.len = c.atom_len();
            push_dag_node_merging(nodes, AppDagNode(std::move(n)));
        }
        return nodes;
    }
    auto head = std::get<Bytes>(v).encoded.head();
    if (!head) {
        panic_err(head.error().to_string());
    }
    const BlockHead& h = **head;
    for (size_t i = 0; i + 1 < h.counters.size() && i < h.lamports.size() && i < h.deps.size(); ++i) {
        AppDagNodeInner n;
        n.peer = h.peer;
        n.cnt = h.counters[i];
        n.lamport = h.lamports[i];
        n.deps = h.deps[i];
        n.len = static_cast<uint64_t>(static_cast<int64_t>(h.counters[i + 1]) - h.counters[i]);
        push_dag_node_merging(nodes, AppDagNode(std::move(n)));
    }
    return nodes;
}

std::string ChangesBlockContent::debug_string() const {
    if (is_bytes()) {
        return "ChangesBlockContent::Bytes";
    }
    std::ostringstream os;
    os << (is_both() ? "ChangesBlockContent::Both" : "ChangesBlockContent::Changes") << "[";
    bool first = true;
    for (const Change& c : *changes()) {
        os << (first ? "" : ", ") << c;
        first = false;
    }
    os << "]";
    return os.str();
}

ChangesBlock ChangesBlock::from_change(Change change) {
    ChangesBlock b;
    const auto n = static_cast<Counter>(change.atom_len());
    b.peer = change.id.peer;
    b.counter_range = {change.id.counter, change.id.counter + n};
    b.lamport_range = {change.lamport, change.lamport + static_cast<Lamport>(n)};
    b.estimated_size = estimate_change_size(change);
    b.flushed = false;
    b.content.v = ChangesBlockContent::Changes{std::make_shared<std::vector<Change>>(1, std::move(change))};
    return b;
}

std::expected<ChangesBlock, KivoError> ChangesBlock::from_encoded(SharedBytes bytes) {
    EncodedChangesBlock encoded(bytes);
    auto head = encoded.head();
    if (!head) {
        return std::unexpected(head.error());
    }
    const BlockHead& h = **head;
    ChangesBlock b;
    b.peer = h.peer;
    b.counter_range = {h.counters.front(), h.counters.back()};
    b.lamport_range = {h.lamports.front(), h.lamports.back()};
    b.estimated_size = bytes.size();
    b.flushed = true;
    b.content.v = ChangesBlockContent::Bytes{std::move(encoded)};
    return b;
}

void make_mut(std::shared_ptr<ChangesBlock>& block) {
    if (block.use_count() != 1) {
        block = std::make_shared<ChangesBlock>(*block);
    }
}

std::expected<void, KivoError> ChangesBlock::ensure_parsed(std::shared_ptr<ChangesBlock>& block,
                                                           const SharedArena& arena) {
    const auto* bytes = std::get_if<ChangesBlockContent::Bytes>(&block->content.v);
    if (bytes == nullptr) {
        return {};
    }
    auto parsed = bytes->encoded.parse(arena);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    EncodedChangesBlock encoded = bytes->encoded;
    make_mut(block);
    block->content.v = ChangesBlockContent::Both{std::make_shared<std::vector<Change>>(std::move(*parsed)),
                                                 std::move(encoded)};
    return {};
}

EncodedChangesBlock ChangesBlock::encode_in_place(std::shared_ptr<ChangesBlock>& block,
                                                  const SharedArena& arena) {
    if (const auto* b = std::get_if<ChangesBlockContent::Bytes>(&block->content.v)) {
        return b->encoded;
    }
    if (const auto* both = std::get_if<ChangesBlockContent::Both>(&block->content.v)) {
        EncodedChangesBlock encoded = both->encoded;
        make_mut(block);
        block->content.v = ChangesBlockContent::Bytes{encoded};
        return encoded;
    }
    const auto& list = *std::get<ChangesBlockContent::Changes>(block->content.v).changes;
    EncodedChangesBlock encoded(SharedBytes(block_encode::encode_block(list, arena)));
    if (auto head = encoded.head(); !head) {
        panic_err("a block just encoded does not decode: " + head.error().to_string());
    }
    make_mut(block);
    block->content.v = ChangesBlockContent::Bytes{encoded};
    return encoded;
}

std::optional<Change> ChangesBlock::try_append_change(std::shared_ptr<ChangesBlock>& block, Change c,
                                                      size_t size, int64_t merge_interval,
                                                      const SharedArena& arena, bool allow_merge) {
    if (block->counter_range.second != c.id.counter) {
        return c;
    }
    const auto n = static_cast<Counter>(c.atom_len());
    const Counter next_counter = block->counter_range.second + n;
    const Lamport next_lamport = c.lamport + static_cast<Lamport>(n);
    const bool full = size + block->estimated_size > BLOCK_SIZE_LIMIT;

    make_mut(block);
    // Moved out, so that the count below sees only other holders: a list
    // nobody else shares is appended to in place.
    ChangeList list;
    if (auto* ch = std::get_if<ChangesBlockContent::Changes>(&block->content.v)) {
        list = std::move(ch->changes);
    } else if (auto* both = std::get_if<ChangesBlockContent::Both>(&block->content.v)) {
        list = std::move(both->changes);
    } else {
        auto parsed = std::get<ChangesBlockContent::Bytes>(block->content.v).encoded.parse(arena);
        if (!parsed) {
            panic_err(parsed.error().to_string());
        }
        list = std::make_shared<std::vector<Change>>(std::move(*parsed));
    }
    if (list.use_count() > 1) {
        list = std::make_shared<std::vector<Change>>(*list);
    }
    block->content.v = ChangesBlockContent::Changes{list};

    bool merged = false;
    if (allow_merge && !list->empty()) {
        Change& last = list->back();
        if (Change::can_merge_right(last, c, merge_interval)) {
            const Op* last_op = last.ops.last();
            const bool joins = c.ops.size() == 1 && last_op != nullptr && last_op->is_mergable(c.ops[0]);
            if (!full || joins) {
                for (const Op& op : c.ops) {
                    const size_t op_size = op.estimate_storage_size();
                    if (!last.ops.push(op)) {
                        block->estimated_size += op_size;
                    }
                }
                merged = true;
            }
        }
    }
    if (!merged) {
        if (full) {
            return c;
        }
        block->estimated_size += size;
        list->push_back(std::move(c));
    }
    block->flushed = false;
    block->counter_range.second = next_counter;
    block->lamport_range.second = next_lamport;
    return std::nullopt;
}

const std::vector<Change>& ChangesBlock::parsed_changes() const {
    const auto* list = content.changes();
    if (list == nullptr) {
        panic("the block holds no parsed changes");
    }
    return *list;
}

size_t ChangesBlock::change_num() const {
    if (const auto* list = content.changes()) {
        return list->size();
    }
    auto head = std::get<ChangesBlockContent::Bytes>(content.v).encoded.head();
    if (!head) {
        panic_err(head.error().to_string());
    }
    return (*head)->change_count;
}

std::shared_ptr<const BlockHead> ChangesBlock::decoded_head() const {
    const EncodedChangesBlock* e = nullptr;
    if (const auto* b = std::get_if<ChangesBlockContent::Bytes>(&content.v)) {
        e = &b->encoded;
    } else if (const auto* both = std::get_if<ChangesBlockContent::Both>(&content.v)) {
        e = &both->encoded;
    }
    if (e == nullptr) {
        return nullptr;
    }
    auto head = e->head();
    return head ? *head : nullptr;
}

std::optional<size_t> ChangesBlock::change_index_at_lamport(Lamport lamport) const {
    const auto& list = parsed_changes();
    // The list is ordered by Lamport time.
    auto it = std::upper_bound(list.begin(), list.end(), lamport,
                               [](Lamport l, const Change& c) { return l < c.lamport; });
    if (it == list.begin()) {
        return std::nullopt;
    }
    return static_cast<size_t>(it - list.begin()) - 1;
}

std::optional<size_t> ChangesBlock::change_index_by_counter(Counter counter) const {
    const auto& list = parsed_changes();
    size_t lo = 0;
    size_t hi = list.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const Change& c = list[mid];
        if (counter < c.id.counter) {
            hi = mid;
        } else if (static_cast<int64_t>(counter) >=
                   static_cast<int64_t>(c.id.counter) + static_cast<int64_t>(c.atom_len())) {
            lo = mid + 1;
        } else {
            return mid;
        }
    }
    return std::nullopt;
}

const Change& BlockChangeRef::get() const {
    const auto& list = block->parsed_changes();
    if (change_index >= list.size()) {
        panic("change index outside the block");
    }
    return list[change_index];
}

const Op& BlockOpRef::get() const {
    const auto& list = block->parsed_changes();
    if (change_index >= list.size() || op_index >= list[change_index].ops.size()) {
        panic("op index outside the block");
    }
    return list[change_index].ops[op_index];
}

Lamport BlockOpRef::lamport() const {
    const Change& c = block->parsed_changes().at(change_index);
    return c.lamport + static_cast<Lamport>(get().counter - c.id.counter);
}

} // namespace kivo
