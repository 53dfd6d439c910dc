#include "kivo-internal/lock.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <unordered_map>

namespace kivo {

namespace {

std::atomic<std::uint64_t> next_group_serial{1};

// This thread's records, by group serial. Serials are never reused, so a
// record of a destroyed group can never be mistaken for a live one.
std::unordered_map<std::uint64_t, LockInfo>& thread_records() {
    thread_local std::unordered_map<std::uint64_t, LockInfo> records;
    return records;
}

} // namespace

LockInfo LockInfo::at(std::uint8_t kind, const std::source_location& loc) {
    return LockInfo{kind, LockLocation{loc.file_name(), static_cast<std::uint32_t>(loc.line()),
                                       static_cast<std::uint32_t>(loc.column())}};
}

std::string LockInfo::to_string() const {
    std::string s = "LockInfo(kind: " + std::to_string(kind) + ", location: ";
    if (location) {
        s += location->file + ":" + std::to_string(location->line) + ":" + std::to_string(location->column);
    } else {
        s += "None";
    }
    s += ")";
    return s;
}

KivoLockGroup::KivoLockGroup()
    : serial_(
          std::make_shared<const std::uint64_t>(next_group_serial.fetch_add(1, std::memory_order_relaxed))) {}

LockInfo KivoLockGroup::current() const {
    auto& records = thread_records();
    auto it = records.find(*serial_);
    return it == records.end() ? LockInfo{} : it->second;
}

void KivoLockGroup::set_current(LockInfo info) const {
    auto& records = thread_records();
    if (info.kind == 0 && !info.location) {
        records.erase(*serial_);
    } else {
        records[*serial_] = std::move(info);
    }
}

namespace detail {

void write_release_report() {
    static constexpr char head[] = "Locking release order violation callstack:\n";
    std::fwrite(head, 1, sizeof(head) - 1, stderr);
    std::fflush(stderr);
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    if (n > 0) {
        ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
    } else {
        std::fputs("<call stack unavailable>\n", stderr);
    }
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

void lock_order_violation(const LockInfo& current, const LockInfo& wanted) {
    panic("Locking order violation. Current lock: " + current.to_string() +
          ", New lock: " + wanted.to_string());
}

namespace {
// Fixed wording: crash reports are matched on it.
std::string release_order_text(const LockInfo& released, const LockInfo& previous, const LockInfo& current) {
    return "Locking release order violation. self.this: " + released.to_string() +
           ", self.last: " + previous.to_string() + ", current: " + current.to_string();
}
} // namespace

void release_order_violation(const LockInfo& released, const LockInfo& previous, const LockInfo& current) {
    panic(release_order_text(released, previous, current));
}

void release_order_abort(const LockInfo& released, const LockInfo& previous,
                         const LockInfo& current) noexcept {
    abort_on_internal_error(InternalError(release_order_text(released, previous, current)), "lock guard");
}

} // namespace detail

} // namespace kivo
