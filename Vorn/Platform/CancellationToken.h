#pragma once

// A request to abandon an asynchronous operation. Coroutine tasks have no
// cancellation of their own, so a caller that may want to give up passes a
// token and keeps a copy; the operation looks at it at its own checkpoints
// (typically before it starts work and again after each suspension) and ends
// with its cancellation error once the token is cancelled.
//
// Copies share one flag: cancelling any copy cancels them all, for good.
// Copying is cheap (a reference count). A default-made token is a fresh,
// uncancelled one, so an operation that takes a token by value with a default
// argument can be called by code that never cancels.
//
// Built on std::stop_source: `stopToken()` hands the same flag to APIs that
// take a std::stop_token (VaultManager's folder walks, for example).
// Any thread may cancel or ask.

#include <stop_token>

namespace vorn {

class CancellationToken {
public:
    CancellationToken() = default;

    void cancel() noexcept { source_.request_stop(); }
    [[nodiscard]] bool isCancelled() const noexcept { return source_.stop_requested(); }
    [[nodiscard]] std::stop_token stopToken() const noexcept { return source_.get_token(); }

private:
    std::stop_source source_;
};

} // namespace vorn
