#include "kivo-internal/change.h"

#include <limits>
#include <ostream>

namespace kivo {

ID Change::id_last() const {
    const std::int64_t last = std::int64_t(id.counter) + std::int64_t(atom_len()) - 1;
    return ID(id.peer, Counter(std::min<std::int64_t>(last, std::numeric_limits<Counter>::max())));
}

bool Change::can_merge_right(const Change& last, const Change& next, std::int64_t merge_interval) {
    if (next.id.peer != last.id.peer) {
        return false;
    }
    const Counter last_end = last.ops.empty() ? last.id.counter : last.ctr_end();
    if (next.id.counter != last_end) {
        return false;
    }
    if (next.deps.size() != 1 || next.deps.ids()[0].peer != last.id.peer) {
        return false;
    }
    // Timestamps of remote changes can be anything: a gap past the 64-bit
    // range is far apart when positive and passes when negative.
    std::int64_t gap = 0;
    if (__builtin_sub_overflow(next.timestamp, last.timestamp, &gap)) {
        if (next.timestamp > last.timestamp) {
            return false;
        }
    } else if (gap > merge_interval) {
        return false;
    }
    if (bool(last.commit_msg) != bool(next.commit_msg)) {
        return false;
    }
    return !last.commit_msg || *last.commit_msg == *next.commit_msg;
}

bool operator==(const Change& a, const Change& b) {
    const bool msg_equal =
        (!a.commit_msg && !b.commit_msg) || (a.commit_msg && b.commit_msg && *a.commit_msg == *b.commit_msg);
    return a.id == b.id && a.lamport == b.lamport && a.deps == b.deps && a.timestamp == b.timestamp &&
           msg_equal && a.ops == b.ops;
}

std::ostream& operator<<(std::ostream& os, const Change& change) {
    os << "Change { id: " << change.id << ", lamport: " << change.lamport << ", deps: [";
    bool first = true;
    for (const ID& d : change.deps.ids()) {
        os << (first ? "" : ", ") << d;
        first = false;
    }
    os << "], timestamp: " << change.timestamp << ", ops: " << change.ops.size()
       << ", len: " << change.atom_len() << " }";
    return os;
}

} // namespace kivo
