#pragma once
// A broken invariant inside the engine (a packed identifier built from a
// reserved counter, a span cut outside the span, a B-tree misuse, ...). The engine stops
// the call by throwing; the object API turns it into an error result, so
// it never escapes a public entry point. Bytes from outside never get here:
// their readers answer with decode errors instead.
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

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
// A destructor must not throw: an internal error found while one runs is
// written to stderr with the place that found it, and the process stops.
[[noreturn]] inline void abort_on_internal_error(const InternalError& e, const char* where) noexcept {
    std::fprintf(stderr, "%s: %s\n", where, e.what());
    std::fflush(stderr);
    std::abort();
}
[[noreturn]] inline void panic_unreachable() {
    panic("internal error: reached a branch that cannot be taken");
}
[[noreturn]] inline void panic_unreachable(const std::string& what) {
    panic("internal error: reached a branch that cannot be taken: " + what);
}
// The two recurring role failures: a value that had to be present was
// absent, and a result that had to succeed failed (e.g. a push into a full
// fixed-capacity array). The first reads "missing <what> (<file>:<line>)":
// what names the absent value, where is the check that found it.
[[noreturn]] inline void panic_missing(std::string_view what,
                                       std::source_location where = std::source_location::current()) {
    panic("missing " + std::string(what) + " (" + where.file_name() + ":" + std::to_string(where.line()) +
          ")");
}
[[noreturn]] inline void panic_err() {
    panic("an operation that cannot fail failed");
}
[[noreturn]] inline void panic_err(const std::string& what) {
    panic("an operation that cannot fail failed: " + what);
}

} // namespace kivo
