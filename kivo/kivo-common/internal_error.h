#pragma once
// A broken precondition inside kivo-common (a packed identifier built from
// a reserved counter, a span cut outside the span, ...). The engine stops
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

} // namespace kivo
