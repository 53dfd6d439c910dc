#pragma once

// The set of operation ids that names a version. Three forms: empty, one
// id, or a list of ids shared by reference count. Copying copies the single
// id or shares the list; the list is never changed once shared.

#include "kivo-common/id.h"

#include <algorithm>
#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace kivo {

class Frontiers {
public:
    Frontiers() = default;
    explicit Frontiers(ID id) : repr_(id) {}
    // Empty, one id or a shared list, by the number of ids given.
    explicit Frontiers(std::vector<ID> ids) {
        if (ids.size() == 1) {
            repr_ = ids.front();
        } else if (!ids.empty()) {
            repr_ = std::make_shared<const std::vector<ID>>(std::move(ids));
        }
    }

    [[nodiscard]] bool empty() const { return std::holds_alternative<std::monostate>(repr_); }
    [[nodiscard]] std::size_t size() const { return ids().size(); }
    [[nodiscard]] std::span<const ID> ids() const {
        if (const ID* one = std::get_if<ID>(&repr_)) {
            return std::span<const ID>(one, 1);
        }
        if (const auto* list = std::get_if<std::shared_ptr<const std::vector<ID>>>(&repr_)) {
            return **list;
        }
        return {};
    }
    [[nodiscard]] bool is_single() const { return std::holds_alternative<ID>(repr_); }
    // True when both hold the same shared list allocation.
    [[nodiscard]] bool shares_list_with(const Frontiers& other) const {
        const auto* a = std::get_if<std::shared_ptr<const std::vector<ID>>>(&repr_);
        const auto* b = std::get_if<std::shared_ptr<const std::vector<ID>>>(&other.repr_);
        return a != nullptr && b != nullptr && *a == *b;
    }

    friend bool operator==(const Frontiers& a, const Frontiers& b) {
        auto x = a.ids();
        auto y = b.ids();
        return std::equal(x.begin(), x.end(), y.begin(), y.end());
    }

private:
    std::variant<std::monostate, ID, std::shared_ptr<const std::vector<ID>>> repr_;
};

} // namespace kivo
