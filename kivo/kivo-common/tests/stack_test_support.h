#pragma once
// Runs a test body on a thread with a stack of a chosen size, so that a test
// of deep data holds for that stack whatever the shell's limit for the main
// thread is.

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace kivo::test {

// The default thread stack of the platforms we ship on.
inline constexpr std::size_t kDefaultThreadStack = std::size_t(8) << 20;

inline void run_with_stack(std::size_t bytes, const std::function<void()>& body) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    const auto entry = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    const int made = pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attr);
    ASSERT_EQ(made, 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

} // namespace kivo::test
