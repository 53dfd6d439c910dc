#pragma once

// A two-way binding: how a kit widget reads and writes a value that its
// presenter owns. `to(storage)` binds to a variable that must outlive every
// copy of the binding.

#include <functional>
#include <utility>

namespace vorn {

template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;

    static Binding to(T& storage) {
        return Binding{[&storage] { return storage; }, [&storage](T value) { storage = std::move(value); }};
    }
};

} // namespace vorn
