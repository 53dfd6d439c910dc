#pragma once
// Typed state access for handler implementations (.cpp files only: this
// header reaches the document and the container states).

#include "kivo-common/internal_error.h"
#include "kivo-internal/handler/handler.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/state/container_state.h"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace kivo {

// Runs f(S&) on the container's live state under the state lock and gives
// its result. A state of another kind than S is a broken invariant.
template <class S, class F>
auto with_state_of(const BasicHandler& basic, F&& f) -> std::invoke_result_t<F&, S&> {
    using R = std::invoke_result_t<F&, S&>;
    auto typed = [&basic](State& state) -> S& {
        S* s = state.as_mut<S>();
        if (s == nullptr) {
            panic("the state of " + basic.id().to_string() + " is a " + std::string(state.kind_name()));
        }
        return *s;
    };
    if constexpr (std::is_void_v<R>) {
        basic.with_state_raw([&](State& state) { f(typed(state)); });
    } else {
        std::optional<R> out;
        basic.with_state_raw([&](State& state) { out.emplace(f(typed(state))); });
        return std::move(*out);
    }
}

} // namespace kivo
