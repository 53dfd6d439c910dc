#pragma once

// Reading the message of the internal error a call raises.

#include "kivo-common/internal_error.h"

#include <string>

namespace kivo::test {

// The message of the InternalError fn throws, or "<no panic>" when it returns.
std::string panic_text(auto&& fn) {
    try {
        fn();
    } catch (const InternalError& e) {
        return e.what();
    }
    return "<no panic>";
}

} // namespace kivo::test
