#pragma once
// ContainerID: a root container named by the application, or a normal
// container named by the operation that created it.
//
// Text:       "cid:root-<name>:<type>" | "cid:<counter>@<peer>:<type>"
// Debug:      Root("<name>" <type>)    | Normal(<type> <counter>@<peer>)
// Value text: "\xF0\x9F\xAA\x81:" (the kite emoji and ':') + the text form.
// Binary (to_bytes, state-store keys):
//   Normal: code byte, peer u64 little-endian, counter i32 little-endian (13 bytes)
//   Root:   0x80 | code byte, LEB128 name length, UTF-8 name
// Compact (serialize, inside other compact records):
//   varint 0, name (varint length + UTF-8), kind byte   (root)
//   varint 1, varint peer, zigzag counter, kind byte     (normal)
//   kind byte in declared order (container_kinds.h).
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kivo-common/container_kinds.h"
#include "kivo-common/id.h"
#include "kivo-common/internal_string.h"
#include "kivo-common/leb128.h"

namespace kivo {

class ContainerID {
public:
    struct Root {
        InternalString name;
        ContainerType container_type;
        friend bool operator==(const Root&, const Root&) = default;
    };
    struct Normal {
        PeerID peer = 0;
        Counter counter = 0;
        ContainerType container_type;
        friend bool operator==(const Normal&, const Normal&) = default;
    };

    ContainerID(Root root) : v_(std::move(root)) {}       // NOLINT: a variant of ContainerID
    ContainerID(Normal normal) : v_(std::move(normal)) {} // NOLINT

    static ContainerID new_root(std::string_view name, ContainerType type) {
        return ContainerID(Root{InternalString(name), type});
    }
    static ContainerID new_normal(ID id, ContainerType type) {
        return ContainerID(Normal{id.peer, id.counter, type});
    }

    [[nodiscard]] bool is_root() const { return std::holds_alternative<Root>(v_); }
    [[nodiscard]] bool is_normal() const { return std::holds_alternative<Normal>(v_); }
    [[nodiscard]] const Root* as_root() const { return std::get_if<Root>(&v_); }
    [[nodiscard]] const Normal* as_normal() const { return std::get_if<Normal>(&v_); }
    [[nodiscard]] ContainerType container_type() const;
    // The creating operation of a normal container.
    [[nodiscard]] std::optional<ID> id() const;

    friend bool operator==(const ContainerID&, const ContainerID&) = default;

    [[nodiscard]] std::string to_string() const;
    [[nodiscard]] std::string debug_string() const;
    // The display text back; a failure carries no message.
    [[nodiscard]] static std::optional<ContainerID> try_from(std::string_view text);

    // Stops (internal error) on an unknown kind of 128 or more, which the
    // root marker bit cannot tell apart; try_to_bytes answers none instead.
    [[nodiscard]] std::vector<uint8_t> to_bytes() const;
    [[nodiscard]] std::optional<std::vector<uint8_t>> try_to_bytes() const;
    // Malformed keys (empty, short, bad length, not UTF-8) are a decode
    // error, never a crash: the bytes may come from an imported store.
    [[nodiscard]] static std::expected<ContainerID, KivoError> from_bytes(std::span<const uint8_t> bytes);

    [[nodiscard]] std::string to_kivo_value_string() const;
    [[nodiscard]] static std::optional<ContainerID> try_from_kivo_value_string(std::string_view text);

    void serialize(std::vector<uint8_t>& out) const;
    [[nodiscard]] static std::expected<ContainerID, DeserializeError> deserialize(ByteReader& in);

private:
    std::variant<Root, Normal> v_;
};

// The kite emoji and ':' that begin a container reference inside a string.
inline constexpr std::string_view kContainerValuePrefix = "\xF0\x9F\xAA\x81:";

namespace kivo_common {
// Not empty, no '/', no NUL.
[[nodiscard]] bool check_root_container_name(std::string_view name);
} // namespace kivo_common

std::ostream& operator<<(std::ostream& os, const ContainerID& id);

} // namespace kivo

template <>
struct std::hash<kivo::ContainerID> {
    size_t operator()(const kivo::ContainerID& id) const noexcept;
};
