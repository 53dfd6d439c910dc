#include "kivo-internal/cursor.h"

#include "kivo-internal/wire.h"

namespace kivo {

std::vector<std::uint8_t> Cursor::encode() const {
    std::vector<std::uint8_t> out;
    out.push_back(id ? 1 : 0);
    if (id) {
        id->serialize(out);
    }
    container.serialize(out);
    write_varint(out, static_cast<std::uint64_t>(static_cast<int>(side) + 1));
    write_varint(out, static_cast<std::uint64_t>(origin_pos));
    return out;
}

std::expected<Cursor, std::string> Cursor::decode(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    auto has_id = wire::read_presence(in);
    if (!has_id) {
        return std::unexpected(has_id.error());
    }
    std::optional<ID> id;
    if (*has_id) {
        auto read = ID::deserialize(in);
        if (!read) {
            return std::unexpected(wire::describe(read.error()));
        }
        id = *read;
    }
    auto container = ContainerID::deserialize(in);
    if (!container) {
        return std::unexpected(wire::describe(container.error()));
    }
    auto side = in.read_varint32();
    if (!side) {
        return std::unexpected(wire::describe(side.error()));
    }
    if (*side > 2) {
        return std::unexpected(wire::describe(DeserializeError::Malformed));
    }
    auto pos = in.read_varint64();
    if (!pos) {
        return std::unexpected(wire::describe(pos.error()));
    }
    return Cursor{id, std::move(*container), static_cast<Side>(static_cast<int>(*side) - 1),
                  static_cast<std::size_t>(*pos)};
}

std::ostream& operator<<(std::ostream& os, const Cursor& c) {
    os << "Cursor { id: ";
    if (c.id) {
        os << c.id->to_string();
    } else {
        os << "none";
    }
    return os << ", container: " << c.container.to_string() << ", side: " << static_cast<int>(c.side)
              << ", origin_pos: " << c.origin_pos << " }";
}

} // namespace kivo
