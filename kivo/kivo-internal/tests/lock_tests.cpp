#include "kivo-internal/lock.h"
#include "panic_test_support.h"

#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace kivo;

namespace {

struct DocLocks {
    KivoLockGroup group;
    KivoMutex<int> txn{group, 0, LOCK_KIND_TXN};
    KivoMutex<int> oplog{group, 0, LOCK_KIND_OPLOG};
    KivoMutex<int> state{group, 0, LOCK_KIND_STATE};
    KivoMutex<int> diff{group, 0, LOCK_KIND_DIFF_CALC};
};

using kivo::test::panic_text;

} // namespace

TEST(KivoLock, LockInfoText) {
    EXPECT_EQ(LockInfo{}.to_string(), "LockInfo(kind: 0, location: None)");
    LockInfo info{3, LockLocation{"src/doc.cpp", 12, 7}};
    EXPECT_EQ(info.to_string(), "LockInfo(kind: 3, location: src/doc.cpp:12:7)");
}

TEST(KivoLock, FreshThreadTakesAnyOneLock) {
    DocLocks doc;
    KivoMutex<int>* all[] = {&doc.txn, &doc.oplog, &doc.state, &doc.diff};
    for (KivoMutex<int>* m : all) {
        std::thread t([&] {
            auto g = m->lock();
            *g += 1;
            EXPECT_EQ(doc.group.current().kind, m->kind());
        });
        t.join();
        EXPECT_EQ(*m->lock(), 1);
    }
}

TEST(KivoLock, IncreasingThenReverseLeavesRecordEmpty) {
    DocLocks doc;
    {
        auto a = doc.txn.lock();
        auto b = doc.oplog.lock();
        auto c = doc.state.lock();
        auto d = doc.diff.lock();
        EXPECT_EQ(doc.group.current().kind, 4);
        EXPECT_EQ(d.last_info().kind, 3);
        EXPECT_EQ(a.last_info(), LockInfo{});
        ASSERT_TRUE(d.this_info().location.has_value());
        EXPECT_NE(d.this_info().location->file.find("lock_tests.cpp"), std::string::npos);
    }
    EXPECT_EQ(doc.group.current(), LockInfo{});
}

TEST(KivoLock, DecreasingOrderStopsBeforeWaiting) {
    DocLocks doc;
    auto s = doc.state.lock();
    const std::string text = panic_text([&] { auto o = doc.oplog.lock(); });
    EXPECT_EQ(text.rfind("Locking order violation. Current lock: LockInfo(kind: 3, location: ", 0), 0u)
        << text;
    EXPECT_NE(text.find(", New lock: LockInfo(kind: 2, location: "), std::string::npos) << text;
    // The failed call changed nothing: the op log is free and the record shows the state lock.
    EXPECT_FALSE(doc.oplog.is_locked());
    EXPECT_EQ(doc.group.current().kind, 3);
}

TEST(KivoLock, RelockOnSameThreadStopsInsteadOfBlocking) {
    DocLocks doc;
    auto t = doc.txn.lock();
    const std::string text = panic_text([&] { auto again = doc.txn.lock(); });
    EXPECT_NE(text.find("Current lock: LockInfo(kind: 1"), std::string::npos) << text;
    EXPECT_NE(text.find("New lock: LockInfo(kind: 1"), std::string::npos) << text;
}

TEST(KivoLock, ReleaseOutOfOrderReportsAndStops) {
    DocLocks doc;
    auto t = doc.txn.lock();
    auto o = doc.oplog.lock();
    testing::internal::CaptureStderr();
    const std::string text = panic_text([&] { t.release(); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Locking release order violation callstack:\n", 0), 0u);
    EXPECT_EQ(text.rfind("Locking release order violation. self.this: LockInfo(kind: 1, location: ", 0), 0u)
        << text;
    EXPECT_NE(
        text.find(", self.last: LockInfo(kind: 0, location: None), current: LockInfo(kind: 2, location: "),
        std::string::npos)
        << text;
    // The plain mutex was released first.
    EXPECT_FALSE(doc.txn.is_locked());
}

TEST(KivoLockDeathTest, DestroyingOutOfOrderReportsAndAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DocLocks doc;
            std::optional<KivoMutexGuard<int>> t(doc.txn.lock());
            auto o = doc.oplog.lock();
            t.reset();
        },
        "Locking release order violation callstack:(.|\n)*lock guard: Locking release order violation. "
        "self\\.this: LockInfo\\(kind: 1");
}

TEST(KivoLock, DifferentDocumentsHaveIndependentOrders) {
    DocLocks a;
    DocLocks b;
    auto s = a.state.lock();
    auto t = b.txn.lock();
    EXPECT_EQ(a.group.current().kind, 3);
    EXPECT_EQ(b.group.current().kind, 1);
}

TEST(KivoLock, IsLockedSeesOtherThreadsWithoutTouchingRecord) {
    DocLocks doc;
    std::latch held(1);
    std::latch done(1);
    std::thread holder([&] {
        auto g = doc.oplog.lock();
        held.count_down();
        done.wait();
    });
    held.wait();
    EXPECT_TRUE(doc.oplog.is_locked());
    EXPECT_EQ(doc.group.current(), LockInfo{});
    done.count_down();
    holder.join();
    EXPECT_FALSE(doc.oplog.is_locked());
}

TEST(KivoLock, FailureWhileHeldPoisons) {
    DocLocks doc;
    EXPECT_THROW(
        {
            auto g = doc.state.lock();
            throw std::runtime_error("boom");
        },
        std::runtime_error);
    EXPECT_TRUE(doc.state.is_poisoned());
    EXPECT_TRUE(doc.state.is_locked());
    EXPECT_THROW({ auto g = doc.state.lock(); }, InternalError);
    // The failed lock left the record alone.
    EXPECT_EQ(doc.group.current(), LockInfo{});
}

TEST(KivoLock, ThreadsTakingLocksInOrderNeverDeadlock) {
    DocLocks doc;
    constexpr int threads = 6;
    constexpr int rounds = 300;
    std::vector<std::thread> pool;
    std::latch start(threads);
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int r = 0; r < rounds; ++r) {
                // Each thread uses a different ascending subset of the four locks.
                if ((r + i) % 2 == 0) {
                    auto t = doc.txn.lock();
                    *t += 1;
                }
                auto o = doc.oplog.lock();
                *o += 1;
                if ((r + i) % 3 != 0) {
                    auto s = doc.state.lock();
                    *s += 1;
                    auto d = doc.diff.lock();
                    *d += 1;
                }
                EXPECT_EQ(doc.group.current().kind, 2);
            }
            EXPECT_EQ(doc.group.current(), LockInfo{});
        });
    }
    for (auto& t : pool) {
        t.join();
    }
    int txn = 0, state = 0;
    for (int i = 0; i < threads; ++i) {
        for (int r = 0; r < rounds; ++r) {
            txn += (r + i) % 2 == 0;
            state += (r + i) % 3 != 0;
        }
    }
    EXPECT_EQ(*doc.txn.lock(), txn);
    EXPECT_EQ(*doc.oplog.lock(), threads * rounds);
    EXPECT_EQ(*doc.state.lock(), state);
}
