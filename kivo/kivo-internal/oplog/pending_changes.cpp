#include "kivo-internal/oplog/pending_changes.h"

#include "kivo-internal/oplog/import_changes.h"
#include "kivo-internal/oplog/oplog.h"

#include <algorithm>
#include <limits>
#include <sstream>

namespace kivo {

void PendingChanges::file(ID waiting_for, Change change) {
    changes_[waiting_for.peer][waiting_for.counter].push_back(std::move(change));
}

std::vector<Change> PendingChanges::take_released(ID id) {
    std::vector<Change> out;
    auto peer = changes_.find(id.peer);
    if (peer == changes_.end()) {
        return out;
    }
    auto& by_counter = peer->second;
    auto end = by_counter.upper_bound(id.counter);
    for (auto it = by_counter.lower_bound(0); it != end;) {
        for (Change& c : it->second) {
            out.push_back(std::move(c));
        }
        it = by_counter.erase(it);
    }
    if (by_counter.empty()) {
        changes_.erase(peer);
    }
    return out;
}

std::size_t PendingChanges::size() const {
    std::size_t n = 0;
    for (const auto& [peer, by_counter] : changes_) {
        for (const auto& [counter, list] : by_counter) {
            n += list.size();
        }
    }
    return n;
}

std::string PendingChanges::debug_string() const {
    std::map<PeerID, const std::map<Counter, std::vector<Change>>*> sorted;
    for (const auto& [peer, by_counter] : changes_) {
        sorted[peer] = &by_counter;
    }
    std::ostringstream os;
    os << "PendingChanges { changes: {";
    bool first_peer = true;
    for (const auto& [peer, by_counter] : sorted) {
        os << (first_peer ? "" : ", ") << peer << ": {";
        bool first = true;
        for (const auto& [counter, list] : *by_counter) {
            os << (first ? "" : ", ") << counter << ": " << list.size();
            first = false;
        }
        os << "}";
        first_peer = false;
    }
    os << "} }";
    return os.str();
}

namespace {

ID last_id_of(const Change& change) {
    const std::int64_t last = std::int64_t(change.id.counter) + std::int64_t(change.atom_len()) - 1;
    return ID(change.id.peer, Counter(std::min<std::int64_t>(last, std::numeric_limits<Counter>::max())));
}

} // namespace

std::expected<void, KivoError> OpLog::add_pending_changes(std::vector<Change> changes) {
    std::expected<void, KivoError> result;
    std::vector<ID> applied;
    for (Change& change : changes) {
        const PendingStatus status = pending_status_of(vv(), change);
        if (status.kind == PendingStatus::Kind::AlreadyApplied) {
            continue;
        }
        // A change that can never fit the graph is not filed.
        if (auto fits = check_change_fits(change, *this); !fits) {
            if (result) {
                result = std::move(fits);
            }
            continue;
        }
        if (status.kind == PendingStatus::Kind::Pending) {
            pending_changes_.file(status.pending_on, std::move(change));
            continue;
        }
        // Its dependency arrived earlier in the same import.
        if (!dag_.complete_change_lamport(change)) {
            continue;
        }
        applied.push_back(last_id_of(change));
        if (auto rest = trim_known_prefix(std::move(change))) {
            insert_new_change(std::move(*rest), false);
        }
    }
    if (!applied.empty()) {
        if (auto released = apply_ready_pending(std::move(applied), nullptr); !released && result) {
            result = std::move(released);
        }
    }
    return result;
}

std::expected<void, KivoError> OpLog::apply_ready_pending(std::vector<ID> ids, VersionRange* imported) {
    std::expected<void, KivoError> result;
    while (!ids.empty()) {
        const ID id = ids.back();
        ids.pop_back();
        for (Change& change : pending_changes_.take_released(id)) {
            const PendingStatus status = pending_status_of(vv(), change);
            if (status.kind == PendingStatus::Kind::AlreadyApplied) {
                continue;
            }
            // What arrived since it was filed decides whether it fits: a
            // change that would break the graph is dropped, and what waits
            // on it keeps waiting.
            if (auto fits = check_change_fits(change, *this); !fits) {
                if (result) {
                    result = std::move(fits);
                }
                continue;
            }
            if (status.kind == PendingStatus::Kind::Pending) {
                pending_changes_.file(status.pending_on, std::move(change));
                continue;
            }
            ids.push_back(last_id_of(change));
            // Every dependency is known: this cannot fail.
            if (auto r = dag_.complete_change_lamport(change); !r) {
                panic_err(r.error().to_string());
            }
            auto rest = trim_known_prefix(std::move(change));
            if (!rest) {
                continue;
            }
            if (imported != nullptr) {
                imported->extends_to_include_id_span(rest->id_span());
            }
            insert_new_change(std::move(*rest), false);
        }
    }
    return result;
}

} // namespace kivo
