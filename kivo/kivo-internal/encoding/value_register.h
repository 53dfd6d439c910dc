#pragma once
// ValueRegister: the interning table an encoder builds for peers, keys,
// container ids, tree ids and positions. Each distinct value gets the next
// dense index in order of first registration; the encoder writes the value
// list once as a table and the indexes everywhere else. Nothing is removed.
// The hash is not part of any format.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kivo {

template <typename T>
struct RegisterHash : std::hash<T> {};

template <>
struct RegisterHash<std::uint64_t> {
    std::size_t operator()(std::uint64_t v) const noexcept { return std::size_t(v * 0x9E3779B97F4A7C15ull); }
};

template <>
struct RegisterHash<std::vector<std::uint8_t>> {
    std::size_t operator()(const std::vector<std::uint8_t>& v) const noexcept {
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
    }
};

template <typename A, typename B>
struct RegisterHash<std::pair<A, B>> {
    std::size_t operator()(const std::pair<A, B>& p) const noexcept {
        return (std::size_t(p.first) * 0x9E3779B97F4A7C15ull) ^ std::size_t(std::uint32_t(p.second));
    }
};

template <typename T>
class ValueRegister {
public:
    // The index of `value`, registering it when it is new.
    std::size_t register_value(const T& value) {
        if (!index_.empty()) {
            if (auto it = index_.find(value); it != index_.end()) {
                return it->second;
            }
        }
        const std::size_t idx = values_.size();
        values_.push_back(value);
        index_.emplace(value, idx);
        return idx;
    }
    // The index of a value registered before; none when it was not.
    [[nodiscard]] std::optional<std::size_t> get(const T& value) const {
        if (index_.empty()) {
            return std::nullopt;
        }
        auto it = index_.find(value);
        if (it == index_.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    [[nodiscard]] const std::vector<T>& values() const { return values_; }
    [[nodiscard]] std::size_t size() const { return values_.size(); }
    [[nodiscard]] bool empty() const { return values_.empty(); }

private:
    std::unordered_map<T, std::size_t, RegisterHash<T>> index_;
    std::vector<T> values_;
};

} // namespace kivo
