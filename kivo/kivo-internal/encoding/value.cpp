#include "kivo-internal/encoding/value.h"

#include "kivo-common/container_kinds.h"
#include "kivo-common/leb128.h"

#include <bit>
#include <cstring>
#include <limits>

namespace kivo::encoding {

namespace {

std::unexpected<KivoError> corrupt_value() {
    return std::unexpected(KivoError(KivoError::DecodeDataCorruptionError{}));
}

void write_f64_be(std::vector<std::uint8_t>& out, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int b = 7; b >= 0; --b) {
        out.push_back(std::uint8_t(bits >> (8 * b)));
    }
}

std::expected<double, KivoError> read_f64_be(columnar::Cursor& reader) {
    auto bytes = reader.try_take_n(8);
    if (!bytes) {
        return corrupt_value();
    }
    std::uint64_t bits = 0;
    for (std::uint8_t b : *bytes) {
        bits = (bits << 8) | b;
    }
    return std::bit_cast<double>(bits);
}

std::expected<std::uint8_t, KivoError> read_u8(columnar::Cursor& reader) {
    auto b = reader.pop();
    if (!b) {
        return corrupt_value();
    }
    return *b;
}

std::expected<std::span<const std::uint8_t>, KivoError> read_bytes(columnar::Cursor& reader) {
    auto len = read_varint_u64(reader);
    if (!len) {
        return std::unexpected(len.error());
    }
    auto bytes = reader.try_take_n(*len);
    if (!bytes) {
        return corrupt_value();
    }
    return *bytes;
}

Counter saturating_counter_add(Counter c, std::uint64_t i) {
    const std::int64_t sum = std::int64_t(c) + std::int64_t(std::min<std::uint64_t>(i, 1ull << 40));
    return sum > std::numeric_limits<Counter>::max() ? std::numeric_limits<Counter>::max() : Counter(sum);
}

#define KIVO_TRY(var, expr)                                                                                  \
    auto var = (expr);                                                                                       \
    if (!var) {                                                                                              \
        return std::unexpected(std::move(var.error()));                                                      \
    }

} // namespace

std::uint8_t kind_byte(const Value& v) {
    if (const auto* f = std::get_if<FutureValue>(&v)) {
        return std::uint8_t(0x80 | f->kind);
    }
    return std::uint8_t(v.index());
}

std::pair<ValueKind, std::uint8_t> kind_from_byte(std::uint8_t byte) {
    const std::uint8_t k = byte & 0x7F;
    if (k <= 16) {
        return {ValueKind(k), 0};
    }
    return {ValueKind::Future, k};
}

void write_sleb128(std::vector<std::uint8_t>& out, std::int64_t value) {
    while (true) {
        const auto byte = std::uint8_t(value & 0x7F);
        value >>= 7;
        const bool done = (value == 0 && (byte & 0x40) == 0) || (value == -1 && (byte & 0x40) != 0);
        if (done) {
            out.push_back(byte);
            return;
        }
        out.push_back(byte | 0x80);
    }
}

std::expected<std::uint64_t, KivoError> read_varint_u64(columnar::Cursor& reader) {
    std::uint64_t out = 0;
    int shift = 0;
    while (true) {
        auto b = reader.pop();
        if (!b) {
            return corrupt_value();
        }
        if (shift == 63 && *b > 1) {
            // Overflow: skip the rest of the varint, then fail.
            std::uint8_t last = *b;
            while ((last & 0x80) != 0) {
                auto next = reader.pop();
                if (!next) {
                    break;
                }
                last = *next;
            }
            return corrupt_value();
        }
        out |= std::uint64_t(*b & 0x7F) << shift;
        if ((*b & 0x80) == 0) {
            return out;
        }
        shift += 7;
    }
}

std::expected<std::int64_t, KivoError> read_varint_i64(columnar::Cursor& reader) {
    std::uint64_t out = 0;
    int shift = 0;
    std::uint8_t byte = 0;
    while (true) {
        auto b = reader.pop();
        if (!b) {
            return corrupt_value();
        }
        byte = *b;
        if (shift == 63 && byte != 0x00 && byte != 0x7F) {
            std::uint8_t last = byte;
            while ((last & 0x80) != 0) {
                auto next = reader.pop();
                if (!next) {
                    break;
                }
                last = *next;
            }
            return corrupt_value();
        }
        out |= std::uint64_t(byte & 0x7F) << shift;
        shift += 7;
        if ((byte & 0x80) == 0) {
            break;
        }
    }
    if (shift < 64 && (byte & 0x40) != 0) {
        out |= ~std::uint64_t(0) << shift;
    }
    return std::int64_t(out);
}

std::expected<std::string_view, KivoError> read_str(columnar::Cursor& reader) {
    KIVO_TRY(bytes, read_bytes(reader));
    if (!is_valid_utf8(*bytes)) {
        return corrupt_value();
    }
    return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// ---- Nested values ----------------------------------------------------------

std::size_t write_kivo_value(std::vector<std::uint8_t>& out, const KivoValue& value,
                             ValueRegister<InternalString>& keys) {
    const std::size_t start = out.size();
    switch (value.kind()) {
    case KivoValue::Kind::Null:
        out.push_back(0);
        break;
    case KivoValue::Kind::Bool:
        out.push_back(*value.as_bool() ? 1 : 2);
        break;
    case KivoValue::Kind::I64:
        out.push_back(3);
        write_sleb128(out, *value.as_i64());
        break;
    case KivoValue::Kind::Double:
        out.push_back(4);
        write_f64_be(out, *value.as_double());
        break;
    case KivoValue::Kind::String:
        out.push_back(5);
        write_str(out, value.as_string()->as_str());
        break;
    case KivoValue::Kind::Binary:
        out.push_back(6);
        write_bytes(out, value.as_binary()->get());
        break;
    case KivoValue::Kind::List: {
        out.push_back(7);
        const auto& list = value.as_list()->get();
        write_varint(out, list.size());
        for (const KivoValue& item : list) {
            write_kivo_value(out, item, keys);
        }
        break;
    }
    case KivoValue::Kind::Map: {
        out.push_back(8);
        const auto& map = value.as_map()->get();
        write_varint(out, map.size());
        for (const auto& [k, v] : map) {
            write_varint(out, keys.register_value(InternalString(k)));
            write_kivo_value(out, v, keys);
        }
        break;
    }
    case KivoValue::Kind::Container:
        out.push_back(9);
        out.push_back(container_kinds::to_code_byte(value.as_container()->container_type()));
        break;
    }
    return out.size() - start;
}

namespace {

// One open list or map while reading nested values iteratively.
struct Frame {
    bool is_map = false;
    bool top_level = false;
    std::uint64_t left = 0;
    std::vector<KivoValue> list;
    KivoMapValue::Map map;
    std::string pending_key;
};

} // namespace

std::expected<KivoValue, KivoError> read_kivo_value(columnar::Cursor& reader,
                                                    std::span<const InternalString> keys, PeerID peer,
                                                    Counter counter) {
    std::vector<Frame> stack;
    while (true) {
        // Which counter a container read now gets.
        Counter ctr = counter;
        if (stack.size() == 1 && !stack.back().is_map && stack.back().top_level) {
            ctr = saturating_counter_add(counter, stack.back().list.size());
        }
        if (!stack.empty() && stack.back().is_map) {
            KIVO_TRY(key_idx, read_varint_u64(reader));
            if (*key_idx >= keys.size()) {
                return corrupt_value();
            }
            stack.back().pending_key = std::string(keys[*key_idx].as_str());
        }
        KIVO_TRY(tag, read_u8(reader));
        std::optional<KivoValue> done;
        switch (*tag) {
        case 0:
            done = KivoValue();
            break;
        case 1:
            done = KivoValue(true);
            break;
        case 2:
            done = KivoValue(false);
            break;
        case 3: {
            KIVO_TRY(v, read_varint_i64(reader));
            done = KivoValue(*v);
            break;
        }
        case 4: {
            KIVO_TRY(v, read_f64_be(reader));
            done = KivoValue(*v);
            break;
        }
        case 5: {
            KIVO_TRY(v, read_str(reader));
            done = KivoValue(std::string(*v));
            break;
        }
        case 6: {
            KIVO_TRY(v, read_bytes(reader));
            done = KivoValue(std::vector<std::uint8_t>(v->begin(), v->end()));
            break;
        }
        case 7:
        case 8: {
            KIVO_TRY(count, read_varint_u64(reader));
            if (*count > kMaxCollectionSize) {
                return corrupt_value();
            }
            Frame frame;
            frame.is_map = *tag == 8;
            frame.top_level = stack.empty();
            frame.left = *count;
            if (!frame.is_map) {
                // Each element takes at least one byte.
                frame.list.reserve(std::min<std::uint64_t>(*count, reader.remaining()));
            }
            if (*count > 0 && stack.size() >= KivoValue::kMaxBinaryNesting) {
                // Values are released recursively elsewhere: refuse nesting
                // deep enough to exhaust the stack then.
                return corrupt_value();
            }
            if (*count == 0) {
                done = frame.is_map ? KivoValue(KivoMapValue::Map{}) : KivoValue(std::vector<KivoValue>{});
            } else {
                stack.push_back(std::move(frame));
            }
            break;
        }
        case 9: {
            KIVO_TRY(code, read_u8(reader));
            done = KivoValue(ContainerID::new_normal(ID(peer, ctr), container_kinds::from_code_byte(*code)));
            break;
        }
        default:
            return corrupt_value();
        }
        // Hand finished values up the stack.
        while (done) {
            if (stack.empty()) {
                return std::move(*done);
            }
            Frame& top = stack.back();
            if (top.is_map) {
                top.map.insert_or_assign(std::move(top.pending_key), std::move(*done));
            } else {
                top.list.push_back(std::move(*done));
            }
            done.reset();
            if (--top.left == 0) {
                KivoValue finished =
                    top.is_map ? KivoValue(std::move(top.map)) : KivoValue(std::move(top.list));
                stack.pop_back();
                done = std::move(finished);
            }
        }
    }
}

// ---- Values ---------------------------------------------------------------

std::pair<std::uint8_t, std::size_t> write_value_content(const Value& value, std::vector<std::uint8_t>& out,
                                                         ValueRegister<InternalString>& keys) {
    const std::size_t start = out.size();
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, I64Value>) {
                write_sleb128(out, v.value);
            } else if constexpr (std::is_same_v<T, F64Value>) {
                write_f64_be(out, v.value);
            } else if constexpr (std::is_same_v<T, StrValue>) {
                write_str(out, v.value);
            } else if constexpr (std::is_same_v<T, BinaryValue>) {
                write_bytes(out, v.value);
            } else if constexpr (std::is_same_v<T, ContainerIdxValue>) {
                write_varint(out, v.value);
            } else if constexpr (std::is_same_v<T, DeltaIntValue>) {
                write_sleb128(out, v.value);
            } else if constexpr (std::is_same_v<T, NestedValue>) {
                write_kivo_value(out, v.value, keys);
            } else if constexpr (std::is_same_v<T, MarkStart>) {
                out.push_back(v.info);
                write_varint(out, v.len);
                write_varint(out, keys.register_value(v.key));
                write_kivo_value(out, v.value, keys);
            } else if constexpr (std::is_same_v<T, TreeMoveValue>) {
                write_varint(out, v.value.target_idx);
                out.push_back(v.value.is_parent_null ? 1 : 0);
                write_varint(out, v.value.position);
                if (!v.value.is_parent_null) {
                    write_varint(out, v.value.parent_idx);
                }
            } else if constexpr (std::is_same_v<T, ListMove>) {
                write_varint(out, v.from);
                write_varint(out, v.from_idx);
                write_varint(out, v.lamport);
            } else if constexpr (std::is_same_v<T, ListSet>) {
                write_varint(out, v.peer_idx);
                write_varint(out, v.lamport);
                write_kivo_value(out, v.value, keys);
            } else if constexpr (std::is_same_v<T, RawTreeMoveValue>) {
                const RawTreeMove& m = v.value;
                write_varint(out, m.subject_peer_idx);
                write_varint(out, std::uint64_t(std::int64_t(m.subject_cnt)));
                write_varint(out, m.position_idx);
                out.push_back(m.is_parent_null ? 1 : 0);
                if (!m.is_parent_null) {
                    write_varint(out, m.parent_peer_idx);
                    write_varint(out, std::uint64_t(std::int64_t(m.parent_cnt)));
                }
            } else if constexpr (std::is_same_v<T, FutureValue>) {
                write_bytes(out, v.data);
            }
        },
        value);
    return {kind_byte(value), out.size() - start};
}

std::expected<Value, KivoError> read_value_content(std::uint8_t kind, columnar::Cursor& reader,
                                                   std::span<const InternalString> keys, PeerID peer,
                                                   Counter counter) {
    const auto [k, future] = kind_from_byte(kind);
    switch (k) {
    case ValueKind::Null:
        return NullValue{};
    case ValueKind::True:
        return TrueValue{};
    case ValueKind::False:
        return FalseValue{};
    case ValueKind::I64: {
        KIVO_TRY(v, read_varint_i64(reader));
        return I64Value{*v};
    }
    case ValueKind::F64: {
        KIVO_TRY(v, read_f64_be(reader));
        return F64Value{*v};
    }
    case ValueKind::Str: {
        KIVO_TRY(v, read_str(reader));
        return StrValue{*v};
    }
    case ValueKind::Binary: {
        KIVO_TRY(v, read_bytes(reader));
        return BinaryValue{*v};
    }
    case ValueKind::ContainerIdx: {
        KIVO_TRY(v, read_varint_u64(reader));
        return ContainerIdxValue{*v};
    }
    case ValueKind::DeleteOnce:
        return DeleteOnceValue{};
    case ValueKind::DeleteSeq:
        return DeleteSeqValue{};
    case ValueKind::DeltaInt: {
        KIVO_TRY(v, read_varint_i64(reader));
        return DeltaIntValue{std::int32_t(std::uint32_t(std::uint64_t(*v)))};
    }
    case ValueKind::KivoValue: {
        KIVO_TRY(v, read_kivo_value(reader, keys, peer, counter));
        return NestedValue{std::move(*v)};
    }
    case ValueKind::MarkStart: {
        KIVO_TRY(info, read_u8(reader));
        KIVO_TRY(len, read_varint_u64(reader));
        KIVO_TRY(key_idx, read_varint_u64(reader));
        KIVO_TRY(v, read_kivo_value(reader, keys, peer, counter));
        if (*key_idx >= keys.size()) {
            return corrupt_value();
        }
        return MarkStart{std::uint32_t(*len), keys[*key_idx], std::move(*v), *info};
    }
    case ValueKind::TreeMove: {
        KIVO_TRY(target, read_varint_u64(reader));
        KIVO_TRY(null_parent, read_u8(reader));
        KIVO_TRY(position, read_varint_u64(reader));
        EncodedTreeMove m;
        m.target_idx = *target;
        m.is_parent_null = *null_parent != 0;
        m.position = *position;
        if (!m.is_parent_null) {
            KIVO_TRY(parent, read_varint_u64(reader));
            m.parent_idx = *parent;
        }
        return TreeMoveValue{m};
    }
    case ValueKind::ListMove: {
        KIVO_TRY(from, read_varint_u64(reader));
        KIVO_TRY(from_idx, read_varint_u64(reader));
        KIVO_TRY(lamport, read_varint_u64(reader));
        return ListMove{*from, *from_idx, *lamport};
    }
    case ValueKind::ListSet: {
        KIVO_TRY(peer_idx, read_varint_u64(reader));
        KIVO_TRY(lamport, read_varint_u64(reader));
        KIVO_TRY(v, read_kivo_value(reader, keys, peer, counter));
        return ListSet{*peer_idx, std::uint32_t(*lamport), std::move(*v)};
    }
    case ValueKind::RawTreeMove: {
        KIVO_TRY(subject_peer, read_varint_u64(reader));
        KIVO_TRY(subject_cnt, read_varint_u64(reader));
        KIVO_TRY(position, read_varint_u64(reader));
        KIVO_TRY(null_parent, read_u8(reader));
        RawTreeMove m;
        m.subject_peer_idx = *subject_peer;
        m.subject_cnt = Counter(std::uint32_t(*subject_cnt));
        m.position_idx = *position;
        m.is_parent_null = *null_parent != 0;
        if (!m.is_parent_null) {
            KIVO_TRY(parent_peer, read_varint_u64(reader));
            KIVO_TRY(parent_cnt, read_varint_u64(reader));
            m.parent_peer_idx = *parent_peer;
            m.parent_cnt = Counter(std::uint32_t(*parent_cnt));
        }
        return RawTreeMoveValue{m};
    }
    case ValueKind::Future: {
        KIVO_TRY(data, read_bytes(reader));
        return FutureValue{future, *data};
    }
    }
    return corrupt_value();
}

#undef KIVO_TRY

} // namespace kivo::encoding
