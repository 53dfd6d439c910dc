#pragma once
// A visitor built from one lambda per alternative of a variant:
//   std::visit(Overloaded{[](const A&) { ... }, [](const B&) { ... }}, v);

namespace kivo {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace kivo
