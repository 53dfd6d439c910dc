#pragma once
// Stopping an engine call on a broken invariant. The call is stopped by
// throwing InternalError; the object API catches it and turns it into an
// error result, so it never escapes a public entry point that takes outside
// bytes.
#include "kivo-common/internal_error.h"

#include <string>

namespace kivo {

[[noreturn]] inline void panic(const std::string& message) {
    throw InternalError(message);
}
[[noreturn]] inline void panic_unreachable() {
    panic("internal error: entered unreachable code");
}
[[noreturn]] inline void panic_unreachable(const std::string& what) {
    panic("internal error: entered unreachable code: " + what);
}
// The two recurring role failures: a value that had to be present was
// absent, and a result that had to succeed failed.
[[noreturn]] inline void panic_missing() {
    panic("called `Option::unwrap()` on a `None` value");
}
[[noreturn]] inline void panic_err(const std::string& what) {
    panic("called `Result::unwrap()` on an `Err` value: " + what);
}

} // namespace kivo
