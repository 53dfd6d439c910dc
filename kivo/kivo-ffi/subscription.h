#pragma once
// The handle of one registration with the engine (a document, container or
// ephemeral-store subscription), and the modifier a pre-commit callback
// changes the committed change through.
//
// A Subscription holds the engine registration until unsubscribe, detach
// or its last reference going away; the registration is taken out under
// the mutex and dropped or detached after it is released, so the engine's
// removal never runs under it. A second unsubscribe or detach does
// nothing.
//
// Thread safety: any thread.

#include "kivo-internal/pre_commit.h"
#include "kivo-internal/subscriber_set.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string_view>

namespace kivo::ffi {

class Subscription {
public:
    explicit Subscription(kivo::Subscription sub) : sub_(std::move(sub)) {}
    [[nodiscard]] static std::shared_ptr<Subscription> make(kivo::Subscription sub) {
        return std::make_shared<Subscription>(std::move(sub));
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() = default;

    void unsubscribe();
    // The callback stays registered for the life of the document.
    void detach();

private:
    // The registration, taken out under the mutex.
    [[nodiscard]] std::optional<kivo::Subscription> take();

    std::mutex mutex_;
    std::optional<kivo::Subscription> sub_;
};

// "Subscription"
std::ostream& operator<<(std::ostream& os, const Subscription& s);

class ChangeModifier {
public:
    explicit ChangeModifier(kivo::ChangeModifier m) : m_(std::move(m)) {}
    void set_message(std::string_view msg) const { m_.set_message(msg); }
    void set_timestamp(std::int64_t timestamp) const { m_.set_timestamp(timestamp); }

private:
    kivo::ChangeModifier m_;
};

} // namespace kivo::ffi
