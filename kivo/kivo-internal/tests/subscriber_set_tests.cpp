#include "kivo-internal/subscriber_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kivo {
namespace {

using Set = QueuedSubscriberSet<int>;
using KeyedSet = QueuedSubscriberSet<int, int>;

TEST(SubscriberSet, SubscribersOfOneKeyAreCalledInRegistrationOrder) {
    Set set;
    std::vector<std::string> calls;
    Subscription a = set.subscribe([&](const int& p) {
        calls.push_back("A" + std::to_string(p));
        return true;
    });
    Subscription b = set.subscribe([&](const int& p) {
        calls.push_back("B" + std::to_string(p));
        return true;
    });
    set.emit(1);
    set.emit(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"A1", "B1", "A2", "B2"}));
}

TEST(SubscriberSet, ACallbackAnsweringFalseIsGoneAndItsHandleInert) {
    Set set;
    int calls = 0;
    Subscription s = set.subscribe([&](const int&) {
        ++calls;
        return false;
    });
    set.emit(1);
    set.emit(2);
    EXPECT_EQ(calls, 1);
    // The key's entry stays after its last callback answered false.
    EXPECT_FALSE(set.is_empty());
    EXPECT_TRUE(set.has_entry(std::monostate{}));
    s.unsubscribe();
    set.emit(3);
    EXPECT_EQ(calls, 1);
}

TEST(SubscriberSet, ReleasingAHandleRemovesTheEntryAndReleasingAgainDoesNothing) {
    Set set;
    int calls = 0;
    Subscription s = set.subscribe([&](const int&) { return ++calls, true; });
    s.unsubscribe();
    EXPECT_TRUE(set.is_empty());
    s.unsubscribe();
    set.emit(1);
    EXPECT_EQ(calls, 0);
    // A handle that outlives its set does nothing either.
    Subscription late;
    {
        Set gone;
        late = gone.subscribe([](const int&) { return true; });
    }
    late.unsubscribe();
}

TEST(SubscriberSet, ALaterSubscriberReleasedDuringAPassIsStillCalledThenGone) {
    Set set;
    std::vector<std::string> calls;
    Subscription b;
    Subscription a = set.subscribe([&](const int&) {
        calls.push_back("A");
        b.unsubscribe();
        return true;
    });
    b = set.subscribe([&](const int&) {
        calls.push_back("B");
        return true;
    });
    set.emit(1);
    set.emit(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "A"}));
}

TEST(SubscriberSet, SameThreadReEntryIsQueuedAndDeliveredLastQueuedFirst) {
    Set set;
    std::vector<int> seen;
    Subscription s = set.subscribe([&](const int& p) {
        seen.push_back(p);
        if (p == 1) {
            set.emit(2);
            set.emit(3);
            // The inner emissions returned without delivering.
            EXPECT_EQ(seen, (std::vector<int>{1}));
        }
        return true;
    });
    set.emit(1);
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 2}));
}

TEST(SubscriberSet, AnEmissionToAKeyWithoutEntryStillDrainsItsQueue) {
    KeyedSet set;
    std::vector<int> seen;
    Subscription s = set.subscribe(7, [&](const int& p) {
        seen.push_back(p);
        if (p == 1) {
            set.emit(7, 2);
        }
        return true;
    });
    set.emit(8, 5); // nobody under 8
    set.emit(7, 1);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(SubscriberSet, DetachedCallbacksStayUntilTheyAnswerFalse) {
    Set set;
    int calls = 0;
    {
        Subscription s = set.subscribe([&](const int&) { return ++calls < 3; });
        s.detach();
    }
    for (int i = 0; i < 5; ++i) {
        set.emit(i);
    }
    EXPECT_EQ(calls, 3);
}

TEST(SubscriberSet, AnInactiveSubscriberIsSkippedUntilActivated) {
    Set set;
    int calls = 0;
    SubscriberRegistration r = set.insert(std::monostate{}, [&](const int&) { return ++calls, true; });
    set.emit(1);
    EXPECT_EQ(calls, 0);
    r.activate();
    set.emit(2);
    EXPECT_EQ(calls, 1);
}

TEST(SubscriberSet, ARegistrationDuringAPassJoinsTheNextPass) {
    Set set;
    std::vector<std::string> calls;
    Subscription late;
    Subscription a = set.subscribe([&](const int&) {
        calls.push_back("A");
        if (calls.size() == 1) {
            late = set.subscribe([&](const int&) {
                calls.push_back("late");
                return true;
            });
        }
        return true;
    });
    set.emit(1);
    set.emit(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "A", "late"}));
    // Released while parked, it is gone as well.
    late.unsubscribe();
    set.emit(3);
    EXPECT_EQ(calls.back(), "A");
}

TEST(SubscriberSet, AnotherThreadsDeliveryWaitsForThePassInProgress) {
    Set set;
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::vector<int> order;
    std::mutex order_mutex;
    Subscription s = set.subscribe([&](const int& p) {
        {
            std::lock_guard lock(order_mutex);
            order.push_back(p);
        }
        if (p == 1) {
            inside = true;
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::lock_guard lock(order_mutex);
            order.push_back(-1); // the end of the first pass
        }
        return true;
    });
    std::thread first([&] { set.emit(1); });
    while (!inside) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::thread second([&] { set.emit(2); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    release = true;
    first.join();
    second.join();
    EXPECT_EQ(order, (std::vector<int>{1, -1, 2}));
}

TEST(SubscriberSet, AWeakSetResolvesOnlyWhileTheSetLives) {
    std::optional<WeakQueuedSubscriberSet<int, std::monostate>> weak;
    int calls = 0;
    Subscription s;
    {
        Set set;
        s = set.subscribe([&](const int&) { return ++calls, true; });
        weak = set.downgrade();
        auto strong = weak->upgrade();
        ASSERT_TRUE(strong.has_value());
        strong->emit(1);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(weak->upgrade().has_value());
}

TEST(SubscriberSet, ACallbackThatThrowsLeavesTheKeyUsable) {
    Set set;
    int calls = 0;
    Subscription s = set.subscribe([&](const int& p) {
        ++calls;
        if (p == 1) {
            throw std::runtime_error("boom");
        }
        return true;
    });
    EXPECT_THROW(set.emit(1), std::runtime_error);
    set.emit(2);
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace kivo
