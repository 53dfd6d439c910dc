#pragma once
// A broken invariant inside the engine (a packed identifier built from a
// reserved counter, a span cut outside the span, a B-tree misuse, ...). The engine stops
// the call by throwing; the object API turns it into an error result, so
// it never escapes a public entry point. Bytes from outside never get here:
// their readers answer with decode errors instead.
#include <stdexcept>
#include <string>

namespace kivo {

class InternalError : public std::logic_error {
public:
    explicit InternalError(const std::string& message) : std::logic_error(message) {}
};

[[noreturn]] inline void internal_error(const std::string& message) {
    throw InternalError(message);
}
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
// absent, and a result that had to succeed failed (e.g. a push into a full
// fixed-capacity array).
[[noreturn]] inline void panic_missing() {
    panic("called `Option::unwrap()` on a `None` value");
}
[[noreturn]] inline void panic_err() {
    panic("called `Result::unwrap()` on an `Err` value");
}
[[noreturn]] inline void panic_err(const std::string& what) {
    panic("called `Result::unwrap()` on an `Err` value: " + what);
}

} // namespace kivo
