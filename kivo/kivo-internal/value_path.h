#pragma once
// How the JSONPath evaluator walks plain values, and the storage estimate
// of a value.
//
// PathValue is the walk interface shared by documents, container handlers
// and values. A plain KivoValue answers it with plain values only: a
// Container value met inside a value is returned as it is, never resolved
// to its container. Results are copies, which share payloads, so walking
// never copies list, map, string or byte content.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "kivo-common/value.h"
#include "kivo-internal/value_or_handler.h"

namespace kivo {

// The walk interface of the JSONPath evaluator. for_each_for_path's
// callback answers true to stop the walk at once.
class PathValue {
public:
    virtual ~PathValue() = default;
    [[nodiscard]] virtual ValueOrHandler clone_this() const = 0;
    [[nodiscard]] virtual std::optional<ValueOrHandler> get_by_key(std::string_view key) const = 0;
    [[nodiscard]] virtual std::optional<ValueOrHandler> get_by_index(int64_t index) const = 0;
    [[nodiscard]] virtual std::optional<Handler> get_child_by_id(ContainerID id) const = 0;
    [[nodiscard]] virtual size_t length_for_path() const = 0;
    virtual void for_each_for_path(const std::function<bool(ValueOrHandler)>& callback) const = 0;
};

// A plain value as a PathValue. Borrows the value for its lifetime.
class KivoValuePath final : public PathValue {
public:
    explicit KivoValuePath(const KivoValue& value) : value_(value) {}

    [[nodiscard]] ValueOrHandler clone_this() const override { return ValueOrHandler(value_); }
    // A Map's entry under key; nothing otherwise.
    [[nodiscard]] std::optional<ValueOrHandler> get_by_key(std::string_view key) const override;
    // A List's element; a negative index -m counts from the end and stays
    // nothing once m reaches the length (so -n is nothing).
    [[nodiscard]] std::optional<ValueOrHandler> get_by_index(int64_t index) const override;
    // Always nothing: a plain value has no child containers.
    [[nodiscard]] std::optional<Handler> get_child_by_id(ContainerID id) const override;
    // Elements of a List, entries of a Map, 0 otherwise.
    [[nodiscard]] size_t length_for_path() const override;
    // Each List element in order, or each Map value in map order.
    void for_each_for_path(const std::function<bool(ValueOrHandler)>& callback) const override;

private:
    const KivoValue& value_;
};

// A cheap estimate of the bytes a value adds to stored data:
//   Null, Bool 1 | Double 8 | I64 floor(bits / 7) + 1 | String, Binary len + 1
//   | List 3 + sum | Map 3 + sum(key len + 3 + value) | Container 6.
[[nodiscard]] size_t estimate_storage_size(const KivoValue& value);

} // namespace kivo
