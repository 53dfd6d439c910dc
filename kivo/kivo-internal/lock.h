#pragma once
// Lock-order checked mutexes of one document.
//
// A document keeps its mutable parts behind four mutexes whose kinds fix a
// global order: 1 transaction slot, 2 op log, 3 state, 4 diff calculator.
// A thread may only take locks of strictly increasing kind and must release
// them last-taken first. Violations stop the engine call (InternalError)
// before any waiting happens, so a wrong order is caught even when the mutex
// is free, and taking a held mutex again fails instead of blocking forever.
// A guard destroyed out of order stops the process instead, since a
// destructor cannot throw.
//
// Per-thread records: each thread keeps, per group, the most recent lock it
// still holds. The records live in thread-local storage keyed by the group's
// never-reused serial number, so no lock over the whole group is needed and
// a thread only ever touches its own records. A record back at kind 0 is
// erased: a missing record means kind 0 with no location.

#include "kivo-common/internal_error.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <utility>

namespace kivo {

inline constexpr std::uint8_t LOCK_KIND_TXN = 1;
inline constexpr std::uint8_t LOCK_KIND_OPLOG = 2;
inline constexpr std::uint8_t LOCK_KIND_STATE = 3;
inline constexpr std::uint8_t LOCK_KIND_DIFF_CALC = 4;

struct LockLocation {
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    bool operator==(const LockLocation&) const = default;
};

// One acquisition. `location` is absent only in a thread's initial record.
struct LockInfo {
    std::uint8_t kind = 0;
    std::optional<LockLocation> location;

    static LockInfo at(std::uint8_t kind, const std::source_location& loc);
    // "LockInfo(kind: 2, location: file:line:col)" or "... location: None)".
    std::string to_string() const;
    bool operator==(const LockInfo&) const = default;
};

// Shared handle on the per-thread records of one document's locks.
class KivoLockGroup {
public:
    KivoLockGroup();
    static KivoLockGroup new_group() { return KivoLockGroup(); }

    // The calling thread's current record (kind 0, no location when none).
    LockInfo current() const;
    void set_current(LockInfo info) const;
    std::uint64_t serial() const { return *serial_; }

private:
    // The serial lives in a shared block so every copy names the same group.
    std::shared_ptr<const std::uint64_t> serial_;
};

namespace detail {
// Writes the release-order report with the current call stack to stderr.
void write_release_report();
[[noreturn]] void lock_order_violation(const LockInfo& current, const LockInfo& wanted);
// "Locking release order violation. self.this: <released>, self.last:
// <previous>, current: ..."; the first throws it as an InternalError, the second writes
// it to stderr and aborts.
[[noreturn]] void release_order_violation(const LockInfo& released, const LockInfo& previous,
                                          const LockInfo& current);
[[noreturn]] void release_order_abort(const LockInfo& released, const LockInfo& previous,
                                      const LockInfo& current) noexcept;
} // namespace detail

template <typename T>
class KivoMutexGuard;

// A value of type T behind a plain mutex, with a lock kind and its group.
// Thread-safe; the guarded value is only reachable through a guard.
template <typename T>
class KivoMutex {
public:
    KivoMutex(KivoLockGroup group, T value, std::uint8_t kind)
        : group_(std::move(group)), kind_(kind), value_(std::move(value)) {}
    KivoMutex(const KivoMutex&) = delete;
    KivoMutex& operator=(const KivoMutex&) = delete;

    // Waits for the mutex. Stops on an order violation (checked first) and on
    // a poisoned mutex (an earlier holder failed while holding it); the
    // record is left unchanged in both cases.
    [[nodiscard]] KivoMutexGuard<T> lock(std::source_location loc = std::source_location::current());

    // Held by any thread right now, or poisoned. Does not wait and does not
    // touch any record.
    bool is_locked() const { return held_.load(std::memory_order_acquire) || is_poisoned(); }
    bool is_poisoned() const { return poisoned_.load(std::memory_order_acquire); }
    std::uint8_t kind() const { return kind_; }
    const KivoLockGroup& group() const { return group_; }

private:
    friend class KivoMutexGuard<T>;
    KivoLockGroup group_;
    std::uint8_t kind_;
    std::mutex mutex_;
    std::atomic<bool> held_{false};
    std::atomic<bool> poisoned_{false};
    T value_;
};

// Proof of one acquisition; released on the thread that took it. Movable so
// that it can be returned; a moved-from guard releases nothing.
template <typename T>
class KivoMutexGuard {
public:
    KivoMutexGuard(KivoMutexGuard&& o) noexcept
        : mutex_(std::exchange(o.mutex_, nullptr)), this_(std::move(o.this_)), last_(std::move(o.last_)),
          unwinding_(o.unwinding_) {}
    KivoMutexGuard& operator=(KivoMutexGuard&&) = delete;
    KivoMutexGuard(const KivoMutexGuard&) = delete;

    // Releases on scope exit. A destructor cannot throw: a release out of
    // order writes the report and the violation to stderr and stops the
    // process.
    ~KivoMutexGuard() {
        if (std::optional<LockInfo> current = unlock(); current) {
            detail::release_order_abort(this_, last_, *current);
        }
    }

    // Explicit release: the same checks as the destructor, but a release out
    // of order stops the call (throws) after the report, unless the thread is
    // already unwinding, in which case it terminates.
    void release() {
        if (std::optional<LockInfo> current = unlock(); current) {
            detail::release_order_violation(this_, last_, *current);
        }
    }

    T& operator*() { return mutex_->value_; }
    const T& operator*() const { return mutex_->value_; }
    T* operator->() { return &mutex_->value_; }
    const T* operator->() const { return &mutex_->value_; }
    const LockInfo& this_info() const { return this_; }
    const LockInfo& last_info() const { return last_; }

private:
    friend class KivoMutex<T>;
    // Unlocks the mutex (poisoning it when the thread unwinds past this
    // guard). Returns the thread's record when it does not show this lock,
    // after writing the report; terminates then when unwinding.
    std::optional<LockInfo> unlock() {
        KivoMutex<T>* m = std::exchange(mutex_, nullptr);
        if (m == nullptr) {
            return std::nullopt;
        }
        const bool failing = std::uncaught_exceptions() > unwinding_;
        if (failing) {
            m->poisoned_.store(true, std::memory_order_release);
        }
        m->held_.store(false, std::memory_order_release);
        m->mutex_.unlock();
        LockInfo current = m->group_.current();
        if (current.kind != this_.kind) {
            detail::write_release_report();
            if (failing) {
                std::terminate();
            }
            return current;
        }
        m->group_.set_current(std::move(last_));
        return std::nullopt;
    }

    KivoMutexGuard(KivoMutex<T>* m, LockInfo held, LockInfo last)
        : mutex_(m), this_(std::move(held)), last_(std::move(last)), unwinding_(std::uncaught_exceptions()) {}

    KivoMutex<T>* mutex_;
    LockInfo this_;
    LockInfo last_;
    int unwinding_;
};

template <typename T>
KivoMutexGuard<T> KivoMutex<T>::lock(std::source_location loc) {
    LockInfo current = group_.current();
    LockInfo wanted = LockInfo::at(kind_, loc);
    if (current.kind >= kind_) {
        detail::lock_order_violation(current, wanted);
    }
    mutex_.lock();
    if (poisoned_.load(std::memory_order_acquire)) {
        mutex_.unlock();
        panic("poisoned lock: another operation failed while holding it");
    }
    held_.store(true, std::memory_order_release);
    group_.set_current(wanted);
    return KivoMutexGuard<T>(this, std::move(wanted), std::move(current));
}

} // namespace kivo
