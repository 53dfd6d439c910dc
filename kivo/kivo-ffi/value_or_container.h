#pragma once
// What reads and path lookups hand out: a plain value, or a container
// handle of the container's kind.
//
// Thread safety: immutable once made; the handles it gives are new objects.

#include "kivo-ffi/value.h"
#include "kivo/container.h"

#include <memory>
#include <optional>
#include <variant>

namespace kivo::ffi {

class KivoMap;
class KivoList;
class KivoText;
class KivoTree;
class KivoMovableList;
class KivoCounter;
class KivoUnknown;

class ValueOrContainer {
public:
    explicit ValueOrContainer(KivoValue v) : v_(std::move(v)) {}
    explicit ValueOrContainer(kivo::facade::Container c) : v_(std::move(c)) {}
    [[nodiscard]] static std::shared_ptr<ValueOrContainer> from(const kivo::facade::ValueOrContainer& v);
    [[nodiscard]] static std::shared_ptr<ValueOrContainer> from(const kivo::ValueOrHandler& v);

    [[nodiscard]] bool is_value() const { return std::holds_alternative<KivoValue>(v_); }
    [[nodiscard]] bool is_container() const { return !is_value(); }
    [[nodiscard]] std::optional<KivoValue> as_value() const;
    // The kind and the identifier of the container; none for a value.
    [[nodiscard]] std::optional<ContainerType> container_type() const;
    [[nodiscard]] std::optional<ContainerID> container_id() const;
    [[nodiscard]] std::shared_ptr<KivoMap> as_map() const;
    [[nodiscard]] std::shared_ptr<KivoList> as_list() const;
    [[nodiscard]] std::shared_ptr<KivoText> as_text() const;
    [[nodiscard]] std::shared_ptr<KivoTree> as_tree() const;
    [[nodiscard]] std::shared_ptr<KivoMovableList> as_movable_list() const;
    [[nodiscard]] std::shared_ptr<KivoCounter> as_counter() const;
    [[nodiscard]] std::shared_ptr<KivoUnknown> as_unknown() const;
    // The facade's form, for the object API's own use.
    [[nodiscard]] kivo::facade::ValueOrContainer to_facade() const;
    // The facade's handle, for the object API's own use.
    [[nodiscard]] const kivo::facade::Container* as_container() const {
        return std::get_if<kivo::facade::Container>(&v_);
    }

private:
    std::variant<KivoValue, kivo::facade::Container> v_;
};

using ValueOrContainerRef = std::shared_ptr<ValueOrContainer>;

} // namespace kivo::ffi
