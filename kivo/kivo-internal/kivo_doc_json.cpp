// The document's history as JSON changes: a version range, one peer's
// counter span and the open transaction shown as one change. The change
// records and their text are json_schema/'s.
#include "kivo-internal/json_schema/json_encode.h"
#include "kivo-internal/json_schema/json_import.h"
#include "kivo-internal/json_schema/json_schema.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/oplog/change_store/change_slice.h"

#include <algorithm>

namespace kivo {

namespace {

// The stored changes of `peer` that intersect [start, end), each cut to it.
void collect_changes_in(const OpLog& oplog, PeerID peer, Counter start, Counter end,
                        std::vector<Change>& out) {
    if (start >= end) {
        return;
    }
    for (const BlockChangeRef& ref : oplog.change_store().iter_changes(IdSpan(peer, start, end))) {
        const Change& c = *ref;
        const std::int64_t c_start = c.ctr_start();
        const std::int64_t c_end = c_start + std::int64_t(c.atom_len());
        const std::int64_t from = std::max<std::int64_t>(start, c_start);
        const std::int64_t to = std::min<std::int64_t>(end, c_end);
        if (from >= to) {
            continue;
        }
        if (from == c_start && to == c_end) {
            out.push_back(c);
        } else {
            out.push_back(slice_change(c, std::size_t(from - c_start), std::size_t(to - c_start)));
        }
    }
}

} // namespace

json::JsonSchema KivoDoc::export_json_updates(const VersionVector& start, const VersionVector& end,
                                              bool with_peer_compression) const {
    auto [options, slot] = commit_then_stop();
    json::JsonSchema out;
    {
        auto oplog_guard = inner_->oplog.lock();
        const OpLog& oplog = **oplog_guard;
        VersionVector from = start;
        const ImVersionVector& shallow = oplog.dag().shallow_since_vv();
        for (const auto& [peer, counter] : shallow) {
            if (counter > from.get_or_zero(peer)) {
                from.extend_to_include_end_id(peer, counter);
            }
        }
        // Neither end goes past what the log holds.
        VersionVector limited_start;
        for (const auto& [peer, counter] : from) {
            limited_start.insert(peer, std::min(counter, oplog.vv().get_or_zero(peer)));
        }
        // Peers in ascending order, so that concurrent changes of equal
        // Lamport time come out the same way on every run.
        std::vector<std::pair<PeerID, Counter>> ends(end.begin(), end.end());
        std::sort(ends.begin(), ends.end());
        std::vector<Change> changes;
        for (const auto& [peer, counter] : ends) {
            const Counter to = std::min(counter, oplog.vv().get_or_zero(peer));
            collect_changes_in(oplog, peer, limited_start.get_or_zero(peer), to, changes);
        }
        // Lamport times compare as signed 32-bit numbers.
        std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
            return static_cast<std::int32_t>(a.lamport) < static_cast<std::int32_t>(b.lamport);
        });
        out.schema_version = 1;
        out.start_version = oplog.dag().vv_to_frontiers(limited_start);
        ValueRegister<PeerID> peers;
        for (const Change& c : changes) {
            out.changes.push_back(
                json::encode_change(c, inner_->arena, with_peer_compression ? &peers : nullptr));
        }
        if (with_peer_compression) {
            out.peers = peers.values();
        }
    }
    resume_auto_commit_locked(std::move(options), std::move(slot));
    return out;
}

std::vector<json::JsonChange> KivoDoc::export_json_in_id_span(IdSpan span) const {
    auto oplog_guard = inner_->oplog.lock();
    const OpLog& oplog = **oplog_guard;
    if (span.counter.end < span.counter.start) {
        span = IdSpan(span.peer, span.counter.end + 1, span.counter.start + 1);
    }
    const Counter end = std::min(span.counter.end, oplog.vv().get_or_zero(span.peer));
    std::vector<Change> changes;
    collect_changes_in(oplog, span.peer, span.counter.start, end, changes);
    std::vector<json::JsonChange> out;
    out.reserve(changes.size() + 1);
    for (const Change& c : changes) {
        out.push_back(json::encode_change(c, inner_->arena));
    }
    if (auto held = oplog.get_uncommitted_change_in_span(span)) {
        out.push_back(json::encode_change(*held, inner_->arena));
    }
    return out;
}

std::optional<json::JsonSchema> KivoDoc::get_uncommitted_ops_as_json() const {
    TxnGuard slot = inner_->txn.lock();
    if (!slot->has_value() || (*slot)->is_empty()) {
        return std::nullopt;
    }
    Transaction& txn = **slot;
    Change change;
    change.id = ID(txn.peer(), txn.start_counter());
    change.lamport = txn.start_lamport();
    change.deps = txn.frontiers();
    change.commit_msg = txn.fields().msg;
    change.ops = txn.local_ops();
    {
        auto oplog = inner_->oplog.lock();
        change.timestamp =
            choose_commit_timestamp(txn.fields().timestamp, inner_->config.get_record_timestamp(),
                                    *(*oplog)->settings().clock, txn.min_timestamp());
        json::JsonSchema out;
        out.schema_version = 1;
        out.start_version = change.deps;
        out.changes.push_back(json::encode_change(change, inner_->arena));
        return out;
    }
}

std::expected<KivoDoc::ImportStatus, KivoError> KivoDoc::import_json_updates(std::string_view text) const {
    auto schema = json::JsonSchema::try_from(text);
    if (!schema) {
        return std::unexpected(json::to_kivo_error(schema.error()));
    }
    return import_json_updates(*schema);
}

std::expected<KivoDoc::ImportStatus, KivoError>
KivoDoc::import_json_updates(const json::JsonSchema& schema) const {
    auto [options, slot] = commit_then_stop();
    auto result = import_changes_locked(
        [&](OpLog& oplog) { return json::decode_json_changes(schema, oplog.arena()); }, InternalString(""));
    slot.release();
    resume_auto_commit(std::move(options));
    emit_events();
    return result;
}

} // namespace kivo
