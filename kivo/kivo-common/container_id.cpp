#include "kivo-common/container_id.h"

#include "kivo-common/container_type.h"
#include "kivo-common/internal_error.h"

namespace kivo {

ContainerType ContainerID::container_type() const {
    return std::visit([](const auto& v) { return v.container_type; }, v_);
}

std::optional<ID> ContainerID::id() const {
    if (const auto* n = as_normal()) {
        return ID(n->peer, n->counter);
    }
    return std::nullopt;
}

std::string ContainerID::to_string() const {
    if (const auto* r = as_root()) {
        return "cid:root-" + std::string(r->name.as_str()) + ":" + r->container_type.to_string();
    }
    const auto& n = std::get<Normal>(v_);
    return "cid:" + std::to_string(n.counter) + "@" + std::to_string(n.peer) + ":" +
           n.container_type.to_string();
}

std::string ContainerID::debug_string() const {
    if (const auto* r = as_root()) {
        return "Root(\"" + std::string(r->name.as_str()) + "\" " + r->container_type.to_string() + ")";
    }
    const auto& n = std::get<Normal>(v_);
    return "Normal(" + n.container_type.to_string() + " " + std::to_string(n.counter) + "@" +
           std::to_string(n.peer) + ")";
}

std::optional<ContainerID> ContainerID::try_from(std::string_view text) {
    constexpr std::string_view kCid = "cid:";
    constexpr std::string_view kRoot = "cid:root-";
    if (!text.starts_with(kCid)) {
        return std::nullopt;
    }
    if (text.size() >= kRoot.size() && text.starts_with(kRoot)) {
        std::string_view rest = text.substr(kRoot.size());
        auto colon = rest.rfind(':');
        if (colon == std::string_view::npos || colon == 0) {
            return std::nullopt;
        }
        auto type = container_type_try_from(rest.substr(colon + 1));
        if (!type) {
            return std::nullopt;
        }
        return ContainerID(Root{InternalString(rest.substr(0, colon)), *type});
    }
    std::string_view rest = text.substr(kCid.size());
    auto colon = rest.find(':');
    if (colon == std::string_view::npos || rest.find(':', colon + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    auto id = ID::try_from(rest.substr(0, colon));
    if (!id) {
        return std::nullopt;
    }
    auto type = container_type_try_from(rest.substr(colon + 1));
    if (!type) {
        return std::nullopt;
    }
    return ContainerID(Normal{id->peer, id->counter, *type});
}

std::optional<std::vector<uint8_t>> ContainerID::try_to_bytes() const {
    ContainerType type = container_type();
    uint8_t code = container_kinds::to_code_byte(type);
    if (code >= 0x80) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    if (const auto* r = as_root()) {
        out.push_back(static_cast<uint8_t>(0x80 | code));
        write_str(out, r->name.as_str());
        return out;
    }
    const auto& n = std::get<Normal>(v_);
    out.reserve(13);
    out.push_back(code);
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<uint8_t>(n.peer >> (8 * i)));
    }
    auto c = static_cast<uint32_t>(n.counter);
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(c >> (8 * i)));
    }
    return out;
}

std::vector<uint8_t> ContainerID::to_bytes() const {
    auto out = try_to_bytes();
    if (!out) {
        internal_error("ContainerID " + to_string() + " has an unknown kind that has no binary form");
    }
    return std::move(*out);
}

std::expected<ContainerID, KivoError> ContainerID::from_bytes(std::span<const uint8_t> bytes) {
    auto bad = [] {
        return std::unexpected(KivoError(KivoError::DecodeError{"Invalid container id bytes"}));
    };
    if (bytes.empty()) {
        return bad();
    }
    uint8_t first = bytes[0];
    if ((first & 0x80) == 0) {
        if (bytes.size() < 13) {
            return bad();
        }
        uint64_t peer = 0;
        for (int i = 8; i >= 1; --i) {
            peer = (peer << 8) | bytes[i];
        }
        uint32_t counter = 0;
        for (int i = 12; i >= 9; --i) {
            counter = (counter << 8) | bytes[i];
        }
        return ContainerID(
            Normal{peer, static_cast<Counter>(counter), container_kinds::from_code_byte(first)});
    }
    ByteReader in(bytes, 1);
    auto len = in.read_varint64();
    if (!len) {
        return bad();
    }
    auto name = in.take(*len);
    if (!name || !is_valid_utf8(*name)) {
        return bad();
    }
    std::string_view text(reinterpret_cast<const char*>(name->data()), name->size());
    return ContainerID(Root{InternalString(text), container_kinds::from_code_byte(first & 0x7F)});
}

std::string ContainerID::to_kivo_value_string() const {
    return std::string(kContainerValuePrefix) + to_string();
}

std::optional<ContainerID> ContainerID::try_from_kivo_value_string(std::string_view text) {
    if (text.size() < kContainerValuePrefix.size() || !text.starts_with(kContainerValuePrefix)) {
        return std::nullopt;
    }
    return try_from(text.substr(kContainerValuePrefix.size()));
}

void ContainerID::serialize(std::vector<uint8_t>& out) const {
    if (const auto* r = as_root()) {
        write_varint(out, 0);
        write_str(out, r->name.as_str());
        out.push_back(container_kinds::to_serialized_byte(r->container_type));
        return;
    }
    const auto& n = std::get<Normal>(v_);
    write_varint(out, 1);
    write_varint(out, n.peer);
    write_zigzag32(out, n.counter);
    out.push_back(container_kinds::to_serialized_byte(n.container_type));
}

std::expected<ContainerID, DeserializeError> ContainerID::deserialize(ByteReader& in) {
    auto kind = in.read_varint32();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind == 0) {
        auto name = in.read_str();
        if (!name) {
            return std::unexpected(name.error());
        }
        auto type = in.read_u8();
        if (!type) {
            return std::unexpected(type.error());
        }
        return ContainerID(Root{InternalString(*name), container_kinds::from_serialized_byte(*type)});
    }
    if (*kind == 1) {
        auto peer = in.read_varint64();
        if (!peer) {
            return std::unexpected(peer.error());
        }
        auto counter = in.read_zigzag32();
        if (!counter) {
            return std::unexpected(counter.error());
        }
        auto type = in.read_u8();
        if (!type) {
            return std::unexpected(type.error());
        }
        return ContainerID(Normal{*peer, *counter, container_kinds::from_serialized_byte(*type)});
    }
    return std::unexpected(DeserializeError::Malformed);
}

namespace kivo_common {
bool check_root_container_name(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}
} // namespace kivo_common

std::ostream& operator<<(std::ostream& os, const ContainerID& id) {
    return os << id.to_string();
}

} // namespace kivo

size_t std::hash<kivo::ContainerID>::operator()(const kivo::ContainerID& id) const noexcept {
    size_t h = kivo::container_kinds::to_code_byte(id.container_type()) * 0x100000001B3ull;
    if (const auto* r = id.as_root()) {
        return h ^ std::hash<std::string_view>{}(r->name.as_str());
    }
    const auto* n = id.as_normal();
    return h ^ std::hash<kivo::ID>{}(kivo::ID(n->peer, n->counter)) ^ 0x9E37;
}
