#pragma once
// A broken invariant inside the engine's containers (arena, B-tree, rope).
// The containers never report errors to their callers; a misuse stops the
// current engine call by throwing InternalError, which the object API turns
// into an error result.
#include <string>

#include "kivo-common/internal_error.h"

namespace kivo {

namespace detail {
[[noreturn]] inline void stop(const std::string& message) {
    throw InternalError(message);
}
[[noreturn]] inline void stop_unreachable(const std::string& what) {
    stop(what.empty() ? std::string("internal error: entered unreachable code")
                      : "internal error: entered unreachable code: " + what);
}
// The two recurring role failures: a value that had to be present, and a
// result that had to succeed (e.g. a push into a full fixed-capacity array).
[[noreturn]] inline void stop_missing() {
    stop("called `Option::unwrap()` on a `None` value");
}
[[noreturn]] inline void stop_err() {
    stop("called `Result::unwrap()` on an `Err` value");
}
} // namespace detail

} // namespace kivo
