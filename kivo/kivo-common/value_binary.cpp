// Compact binary form of KivoValue (see value.h for the grammar).
//
// Variant codes differ from the in-memory order: String, List, Map and
// Container take 4..7 and Binary is last with 8, so older readers that
// stopped at 7 still read every value they knew.
#include <bit>

#include "kivo-common/value.h"

namespace kivo {

namespace {

constexpr size_t kMaxListReserve = 65536;
constexpr size_t kMaxMapReserve = 26214;

enum Code : uint32_t {
    kNull = 0,
    kBool = 1,
    kDouble = 2,
    kI64 = 3,
    kString = 4,
    kList = 5,
    kMap = 6,
    kContainer = 7,
    kBinary = 8,
};

void write_f64(std::vector<uint8_t>& out, double d) {
    auto bits = std::bit_cast<uint64_t>(d);
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
}

std::expected<KivoValue, DeserializeError> read_value(ByteReader& in, size_t depth) {
    auto code = in.read_varint32();
    if (!code) {
        return std::unexpected(code.error());
    }
    switch (*code) {
    case kNull:
        return KivoValue();
    case kBool: {
        auto b = in.read_bool();
        if (!b) {
            return std::unexpected(b.error());
        }
        return KivoValue(*b);
    }
    case kDouble: {
        auto d = in.read_f64_le();
        if (!d) {
            return std::unexpected(d.error());
        }
        return KivoValue(*d);
    }
    case kI64: {
        auto i = in.read_zigzag64();
        if (!i) {
            return std::unexpected(i.error());
        }
        return KivoValue(*i);
    }
    case kString: {
        auto s = in.read_str();
        if (!s) {
            return std::unexpected(s.error());
        }
        return KivoValue(std::move(*s));
    }
    case kBinary: {
        auto b = in.read_byte_vec();
        if (!b) {
            return std::unexpected(b.error());
        }
        return KivoValue(std::move(*b));
    }
    case kList: {
        auto count = in.read_varint64();
        if (!count) {
            return std::unexpected(count.error());
        }
        if (depth >= KivoValue::kMaxBinaryNesting) {
            return std::unexpected(DeserializeError::Malformed);
        }
        std::vector<KivoValue> items;
        if (*count <= in.remaining()) {
            items.reserve(std::min<uint64_t>(*count, kMaxListReserve));
        }
        for (uint64_t i = 0; i < *count; ++i) {
            auto v = read_value(in, depth + 1);
            if (!v) {
                return std::unexpected(v.error());
            }
            items.push_back(std::move(*v));
        }
        return KivoValue(std::move(items));
    }
    case kMap: {
        auto count = in.read_varint64();
        if (!count) {
            return std::unexpected(count.error());
        }
        if (depth >= KivoValue::kMaxBinaryNesting) {
            return std::unexpected(DeserializeError::Malformed);
        }
        KivoMapValue::Map map;
        if (*count <= in.remaining()) {
            map.reserve(std::min<uint64_t>(*count, kMaxMapReserve));
        }
        for (uint64_t i = 0; i < *count; ++i) {
            auto key = in.read_str();
            if (!key) {
                return std::unexpected(key.error());
            }
            auto v = read_value(in, depth + 1);
            if (!v) {
                return std::unexpected(v.error());
            }
            map.insert_or_assign(std::move(*key), std::move(*v));
        }
        return KivoValue(std::move(map));
    }
    case kContainer: {
        auto id = ContainerID::deserialize(in);
        if (!id) {
            return std::unexpected(id.error());
        }
        return KivoValue(std::move(*id));
    }
    default:
        return std::unexpected(DeserializeError::Malformed);
    }
}

} // namespace

void KivoValue::serialize(std::vector<uint8_t>& out) const {
    switch (kind()) {
    case Kind::Null:
        write_varint(out, kNull);
        return;
    case Kind::Bool:
        write_varint(out, kBool);
        out.push_back(*as_bool() ? 1 : 0);
        return;
    case Kind::Double:
        write_varint(out, kDouble);
        write_f64(out, *as_double());
        return;
    case Kind::I64:
        write_varint(out, kI64);
        write_zigzag64(out, *as_i64());
        return;
    case Kind::String:
        write_varint(out, kString);
        write_str(out, as_string()->as_str());
        return;
    case Kind::Binary:
        write_varint(out, kBinary);
        write_bytes(out, as_binary()->get());
        return;
    case Kind::List:
        write_varint(out, kList);
        write_varint(out, as_list()->size());
        for (const auto& v : as_list()->get()) {
            v.serialize(out);
        }
        return;
    case Kind::Map:
        write_varint(out, kMap);
        write_varint(out, as_map()->size());
        for (const auto& [k, v] : as_map()->get()) {
            write_str(out, k);
            v.serialize(out);
        }
        return;
    case Kind::Container:
        write_varint(out, kContainer);
        as_container()->serialize(out);
        return;
    }
}

std::expected<KivoValue, DeserializeError> KivoValue::deserialize(ByteReader& in) {
    return read_value(in, 0);
}

std::expected<KivoValue, DeserializeError> KivoValue::deserialize(std::span<const uint8_t> bytes,
                                                                  size_t& pos) {
    ByteReader in(bytes, pos);
    auto v = read_value(in, 0);
    if (v) {
        pos = in.position();
    }
    return v;
}

} // namespace kivo
