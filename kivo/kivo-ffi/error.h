#pragma once
// The errors of the object API and the guard every entry point runs in.
//
// Errors across the object API are flat: the enumeration they belong to,
// the name of the case and its message text. The engine's typed errors are
// converted case by case; an internal error of the engine (a broken
// invariant it raised as an exception) becomes kind Internal with the
// engine's text, so nothing the engine throws reaches the caller.
//
// Thread safety: plain values.

#include "kivo-common/error.h"

#include <cstdint>
#include <exception>
#include <expected>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

namespace kivo {
class ChangeTravelError;
class UpdateError;
} // namespace kivo

namespace kivo::jsonpath {
struct JsonPathError;
} // namespace kivo::jsonpath

namespace kivo::ffi {

// Which error enumeration of the object API a failure belongs to.
enum class ErrorKind : std::uint8_t {
    KivoError,
    KivoEncodeError,
    CannotFindRelativePosition,
    ChangeTravelError,
    JsonPathError,
    UpdateTimeoutError,
    // A broken invariant inside the engine, stopped at this boundary.
    Internal,
};

struct Error {
    ErrorKind kind = ErrorKind::KivoError;
    std::string name;    // the case, e.g. "DecodeChecksumMismatchError"
    std::string message; // the engine's display text of the case

    [[nodiscard]] static Error from(const kivo::KivoError& e);
    [[nodiscard]] static Error from(const kivo::KivoEncodeError& e);
    [[nodiscard]] static Error from(kivo::CannotFindRelativePosition e);
    [[nodiscard]] static Error from(const kivo::ChangeTravelError& e);
    // A timeout is UpdateTimeoutError "Timeout"; a refused edit its KivoError.
    [[nodiscard]] static Error from(const kivo::UpdateError& e);
    // "InvalidJsonPath" or "EvaluationError", with the error's whole text.
    [[nodiscard]] static Error from(const kivo::jsonpath::JsonPathError& e);
    [[nodiscard]] static Error internal(std::string message);
    // A KivoError case the object API raises itself (a refused argument).
    [[nodiscard]] static Error kivo(std::string name, std::string message);

    bool operator==(const Error&) const = default;
};

// "<kind>::<name>: <message>"
std::ostream& operator<<(std::ostream& os, const Error& e);
[[nodiscard]] const char* to_string(ErrorKind kind);
// The case name of an engine error, in the engine's declared order.
[[nodiscard]] const char* case_name(const kivo::KivoError& e);

template <class T>
using Result = std::expected<T, Error>;

namespace detail {
template <class R>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<std::expected<T, Error>> : std::true_type {};
} // namespace detail

// Runs `f` and answers its result; an exception of the engine becomes an
// Internal error result. `f` returns a Result, or a plain value that is
// wrapped into one.
template <class F>
[[nodiscard]] auto guard(F&& f) noexcept {
    using R = std::invoke_result_t<F&>;
    if constexpr (detail::IsResult<R>::value) {
        try {
            return f();
        } catch (const std::exception& e) {
            return R(std::unexpected(Error::internal(e.what())));
        } catch (...) {
            return R(std::unexpected(Error::internal("an unknown exception")));
        }
    } else {
        using Out = Result<R>;
        try {
            if constexpr (std::is_void_v<R>) {
                f();
                return Out();
            } else {
                return Out(f());
            }
        } catch (const std::exception& e) {
            return Out(std::unexpected(Error::internal(e.what())));
        } catch (...) {
            return Out(std::unexpected(Error::internal("an unknown exception")));
        }
    }
}

// An engine result with its error converted.
template <class T, class E>
[[nodiscard]] Result<T> lift(std::expected<T, E> r) {
    if (!r) {
        return std::unexpected(Error::from(r.error()));
    }
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*r);
    }
}

} // namespace kivo::ffi
