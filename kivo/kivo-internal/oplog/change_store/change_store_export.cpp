// Persistence, export and fork of the change store.
#include "kivo-common/internal_error.h"
#include "kivo-common/leb128.h"
#include "kivo-internal/oplog/change_store/change_slice.h"
#include "kivo-internal/oplog/change_store/change_store.h"
#include "kivo-kv-store/block_iter.h"
#include "kivo-kv-store/sstable.h"

#include <algorithm>

namespace kivo {
namespace {

const SharedBytes& vv_key() {
    static const SharedBytes k = SharedBytes::from_string("vv");
    return k;
}
const SharedBytes& fr_key() {
    static const SharedBytes k = SharedBytes::from_string("fr");
    return k;
}
const SharedBytes& sv_key() {
    static const SharedBytes k = SharedBytes::from_string("sv");
    return k;
}
const SharedBytes& sf_key() {
    static const SharedBytes k = SharedBytes::from_string("sf");
    return k;
}

// The number of c's atoms below t.
size_t clamp_atoms(const Change& c, Counter t) {
    const int64_t d = static_cast<int64_t>(t) - c.id.counter;
    return static_cast<size_t>(std::clamp<int64_t>(d, 0, static_cast<int64_t>(c.atom_len())));
}

Change cut(const Change& c, size_t from, size_t to) {
    if (from == 0 && to == c.atom_len()) {
        return c;
    }
    return slice_change(c, from, to);
}

KivoError decode_error(const std::string& text) {
    return KivoError::DecodeError{text};
}

// The versions and blocks an export holds, checked before anything is
// imported: every table block decodes, every block head decodes and starts
// where its key says, and the stored frontiers lie inside stored blocks.
struct CheckedExport {
    VersionVector vv;
    Frontiers frontiers;
    VersionVector start_vv;
    Frontiers start_frontiers;
};

// A stored version counts operations, so an engine never writes a negative
// end into it (the vector form itself allows one).
bool holds_negative_counter(const VersionVector& vv) {
    return std::ranges::any_of(vv, [](const auto& entry) { return entry.second < 0; });
}

std::expected<CheckedExport, KivoError> check_export(const SharedBytes& bytes) {
    auto table = SsTable::import_all(bytes, true);
    if (!table) {
        return std::unexpected(decode_error(table.error().to_string()));
    }
    std::optional<SharedBytes> vv_bytes, fr_bytes, sv_bytes, sf_bytes;
    std::map<ID, Counter> block_ends;
    for (size_t i = 0; i < table->block_num(); ++i) {
        auto block = table->decode_block_at(i);
        if (!block) {
            return std::unexpected(decode_error(block.error().to_string()));
        }
        BlockIter it(std::make_shared<const Block>(std::move(*block)));
        while (auto e = it.next_entry()) {
            const SharedBytes& k = e->first;
            if (k.size() == 12) {
                auto id = ID::from_bytes(k.span());
                auto head = ChangesBlock::from_encoded(e->second);
                if (!id || !head) {
                    return std::unexpected(head ? decode_error("Invalid change block key")
                                                : decode_error(head.error().to_string()));
                }
                if (head->peer != id->peer || head->counter_range.first != id->counter ||
                    head->counter_range.second < head->counter_range.first) {
                    return std::unexpected(decode_error("Change block does not match its key"));
                }
                block_ends[*id] = head->counter_range.second;
            } else if (k == vv_key()) {
                vv_bytes = e->second;
            } else if (k == fr_key()) {
                fr_bytes = e->second;
            } else if (k == sv_key()) {
                sv_bytes = e->second;
            } else if (k == sf_key()) {
                sf_bytes = e->second;
            }
        }
    }
    CheckedExport out;
    const KivoError bad_vv(KivoError::DecodeVersionVectorError{});
    auto vv = VersionVector::decode(vv_bytes ? vv_bytes->span() : std::span<const uint8_t>());
    if (!vv || holds_negative_counter(*vv)) {
        return std::unexpected(bad_vv);
    }
    out.vv = std::move(*vv);
    auto fr = Frontiers::decode(fr_bytes ? fr_bytes->span() : std::span<const uint8_t>());
    if (!fr) {
        return std::unexpected(fr.error());
    }
    out.frontiers = std::move(*fr);
    if (sv_bytes && !sv_bytes->empty()) {
        auto sv = VersionVector::decode(sv_bytes->span());
        if (!sv || holds_negative_counter(*sv)) {
            return std::unexpected(bad_vv);
        }
        out.start_vv = std::move(*sv);
    }
    if (sf_bytes && !sf_bytes->empty()) {
        auto sf = Frontiers::decode(sf_bytes->span());
        if (!sf) {
            return std::unexpected(sf.error());
        }
        out.start_frontiers = std::move(*sf);
    }
    for (const ID& id : out.frontiers) {
        if (id.counter < out.start_vv.get_or_zero(id.peer)) {
            continue; // before the start of a trimmed history
        }
        auto it = block_ends.upper_bound(id);
        if (it == block_ends.begin() || std::prev(it)->first.peer != id.peer ||
            id.counter >= std::prev(it)->second) {
            return std::unexpected(
                decode_error("The stored frontiers name a change the store does not hold"));
        }
    }
    return out;
}

} // namespace

void ChangeStore::flush_and_compact(const VersionVector& vv, const Frontiers& frontiers) {
    std::lock_guard inner_lock(inner_->mu);
    auto kv = external_kv_->lock();
    std::lock_guard vv_lock(external_vv_->mu);
    VersionVector& written = external_vv_->vv;
    for (auto& [id, block] : inner_->inner.mem_parsed_kv) {
        if (block->flushed) {
            continue;
        }
        const SharedBytes key(id.to_bytes());
        const Counter counter_start = written.get_or_zero(block->peer);
        if (!(counter_start < block->counter_range.second)) {
            panic("Peer=" + std::to_string(block->peer) + " Block Counter Range=(" +
                  std::to_string(block->counter_range.first) + ", " +
                  std::to_string(block->counter_range.second) +
                  "), counter_start=" + std::to_string(counter_start));
        }
        if (counter_start > block->counter_range.first && !kv->contains_key(key)) {
            panic("a block written before is missing from the key-value store");
        }
        written.insert(block->peer, block->counter_range.second);
        EncodedChangesBlock encoded = ChangesBlock::encode_in_place(block, arena_);
        kv->set(key, encoded.bytes());
        make_mut(block);
        block->flushed = true;
    }
    if (inner_->inner.start_vv.empty() && !(written == vv)) {
        panic("the flushed blocks do not reach the version vector of the history");
    }
    kv->set(vv_key(), SharedBytes(vv.encode()));
    kv->set(fr_key(), SharedBytes(frontiers.encode()));
}

std::expected<ChangeStoreImport, KivoError> ChangeStore::import_all(SharedBytes bytes) {
    std::optional<CheckedExport> checked;
    {
        auto kv = external_kv_->lock();
        if (kv->len() > 2) {
            panic("kv store should be empty when using decode_all");
        }
        auto result = check_export(bytes);
        if (!result) {
            return std::unexpected(result.error());
        }
        checked = std::move(*result);
        if (auto r = kv->import_all(std::move(bytes)); !r) {
            return std::unexpected(decode_error(r.error()));
        }
        std::lock_guard vv_lock(external_vv_->mu);
        external_vv_->vv = checked->vv;
    }
    // external_kv is released before inner is taken: inner comes first in
    // the lock order.
    ChangeStoreImport out{checked->vv, checked->frontiers, std::nullopt};
    if (!checked->start_vv.empty()) {
        std::lock_guard lock(inner_->mu);
        inner_->inner.start_frontiers = checked->start_frontiers;
        inner_->inner.start_vv = checked->start_vv.to_im_vv();
        out.start_version = std::pair(checked->start_vv, checked->start_frontiers);
    }
    return out;
}

void ChangeStore::write_block_stream(const ChangeStore& store, std::vector<uint8_t>& out) {
    std::lock_guard lock(store.inner_->mu);
    for (auto& [id, block] : store.inner_->inner.mem_parsed_kv) {
        EncodedChangesBlock encoded = ChangesBlock::encode_in_place(block, store.arena_);
        write_varint(out, encoded.bytes().size());
        out.insert(out.end(), encoded.bytes().begin(), encoded.bytes().end());
    }
}

SharedBytes ChangeStore::flush_and_export(const VersionVector& vv, const Frontiers& frontiers) {
    flush_and_compact(vv, frontiers);
    return external_kv_->lock()->export_all();
}

SharedBytes ChangeStore::export_from(const VersionVector& start_vv, const Frontiers& start_frontiers,
                                     const VersionVector& latest_vv,
                                     const Frontiers& latest_frontiers) const {
    ChangeStore out = fresh();
    for (const auto& [peer, end] : latest_vv) {
        const Counter start = start_vv.get_or_zero(peer);
        if (start >= end) {
            continue;
        }
        for (const BlockChangeRef& ref : iter_changes(IdSpan(peer, start, end))) {
            const Change& c = *ref;
            const size_t from = clamp_atoms(c, start_vv.get_or_zero(peer));
            const size_t to = clamp_atoms(c, latest_vv.get_or_zero(peer));
            if (from != to) {
                out.insert_change(cut(c, from, to), false, false);
            }
        }
    }
    {
        std::lock_guard lock(out.inner_->mu);
        auto kv = out.external_kv_->lock();
        kv->set(sv_key(), SharedBytes(start_vv.encode()));
        kv->set(sf_key(), SharedBytes(start_frontiers.encode()));
        out.inner_->inner.start_frontiers = start_frontiers;
        out.inner_->inner.start_vv = start_vv.to_im_vv();
    }
    out.flush_and_compact(latest_vv, latest_frontiers);
    return out.external_kv_->lock()->export_all();
}

SharedBytes ChangeStore::export_until(const ImVersionVector& start_vv, const Frontiers& frontiers,
                                      const VersionVector& vv) const {
    ChangeStore out = fresh();
    for (const auto& [peer, end] : vv) {
        const Counter start = start_vv.get_or_zero(peer);
        if (start >= end) {
            continue;
        }
        for (const BlockChangeRef& ref : iter_changes(IdSpan(peer, start, end))) {
            const Change& c = *ref;
            const size_t from = clamp_atoms(c, start);
            const size_t to = clamp_atoms(c, vv.get_or_zero(peer));
            if (from != to) {
                out.insert_change(cut(c, from, to), false, false);
            }
        }
    }
    if (!start_vv.empty()) {
        // A trimmed history: the export starts where this store starts, so
        // peers without changes after the start still read as covered.
        const Frontiers start_frontiers = this->start_frontiers();
        std::lock_guard lock(out.inner_->mu);
        auto kv = out.external_kv_->lock();
        kv->set(sv_key(), SharedBytes(start_vv.to_vv().encode()));
        kv->set(sf_key(), SharedBytes(start_frontiers.encode()));
        out.inner_->inner.start_frontiers = start_frontiers;
        out.inner_->inner.start_vv = start_vv;
    }
    return out.flush_and_export(vv, frontiers);
}

void ChangeStore::write_blocks_between(const VersionVector& start_vv, const ImVersionVector& shallow_since_vv,
                                       const VersionVector& latest_vv, std::vector<uint8_t>& out) const {
    ChangeStore fresh_store = fresh();
    for (const auto& [peer, end] : latest_vv) {
        const Counter s = start_vv.get_or_zero(peer);
        const Counter b = shallow_since_vv.get_or_zero(peer);
        if (s >= end || b >= end) {
            continue;
        }
        for (const BlockChangeRef& ref : iter_changes(IdSpan(peer, std::max(s, b), end))) {
            const Change& c = *ref;
            const size_t from = clamp_atoms(c, s);
            const size_t to = clamp_atoms(c, end);
            if (from != to) {
                fresh_store.insert_change(cut(c, from, to), false, false);
            }
        }
    }
    write_block_stream(fresh_store, out);
}

void ChangeStore::write_blocks_for_spans(std::span<const IdSpan> spans, std::vector<uint8_t>& out) const {
    ChangeStore fresh_store = fresh();
    for (const IdSpan& span : spans) {
        const Counter f = span.counter.min();
        const Counter g = span.counter.norm_end();
        if (span.counter.is_empty()) {
            continue;
        }
        for (const BlockChangeRef& ref : iter_changes(IdSpan(span.peer, f, g))) {
            const Change& c = *ref;
            const size_t from = clamp_atoms(c, f);
            const size_t to = clamp_atoms(c, g);
            if (from != to) {
                fresh_store.insert_change(cut(c, from, to), false, false);
            }
        }
    }
    write_block_stream(fresh_store, out);
}

std::expected<std::vector<Change>, KivoError>
ChangeStore::read_changes_from_export(SharedBytes bytes, const SharedArena& arena, const VersionVector& vv) {
    ChangeStore store = new_mem(arena, std::make_shared<std::atomic<int64_t>>(0));
    if (auto r = store.import_all(std::move(bytes)); !r) {
        return std::unexpected(r.error());
    }
    // Parse every block first, so a block that does not parse is an error
    // here rather than a stop in the visit.
    store.load_blocks_in_range(IdBound::unbounded(), IdBound::unbounded());
    {
        std::lock_guard lock(store.inner_->mu);
        for (auto& [id, block] : store.inner_->inner.mem_parsed_kv) {
            if (auto r = ChangesBlock::ensure_parsed(block, arena); !r) {
                return std::unexpected(r.error());
            }
        }
    }
    std::vector<Change> result;
    store.visit_all_changes([&](const Change& c) {
        const Counter t = vv.get_or_zero(c.id.peer);
        const int64_t end = static_cast<int64_t>(c.id.counter) + static_cast<int64_t>(c.atom_len());
        if (c.id.counter >= t) {
            result.push_back(c);
        } else if (end > t) {
            result.push_back(slice_change(c, static_cast<size_t>(t - c.id.counter), c.atom_len()));
        }
    });
    return result;
}

std::expected<std::vector<Change>, KivoError>
ChangeStore::changes_of_block_bytes(SharedBytes bytes, const SharedArena& arena, const VersionVector& vv) {
    auto changes = EncodedChangesBlock(std::move(bytes)).parse(arena);
    if (!changes) {
        return std::unexpected(changes.error());
    }
    if (changes->empty()) {
        return changes;
    }
    const Counter t = vv.get_or_zero(changes->front().id.peer);
    std::vector<Change> out;
    for (Change& c : *changes) {
        const int64_t end = static_cast<int64_t>(c.id.counter) + static_cast<int64_t>(c.atom_len());
        if (c.id.counter >= t) {
            out.push_back(std::move(c));
        } else if (end > t) {
            out.push_back(slice_change(c, static_cast<size_t>(t - c.id.counter), c.atom_len()));
        }
    }
    return out;
}

ChangeStore ChangeStore::fork(SharedArena arena, MergeInterval merge_interval, const VersionVector& vv,
                              const Frontiers& frontiers) {
    flush_and_compact(vv, frontiers);
    std::lock_guard inner_lock(inner_->mu);
    auto kv = external_kv_->lock();
    std::lock_guard vv_lock(external_vv_->mu);
    ChangeStore out(std::move(arena), std::move(merge_interval));
    out.inner_->inner.start_vv = inner_->inner.start_vv;
    out.inner_->inner.start_frontiers = inner_->inner.start_frontiers;
    out.external_kv_ = kv->clone_store();
    out.external_vv_->vv = external_vv_->vv;
    return out;
}

} // namespace kivo
