#include "kivo-internal/encoded_readers.h"

namespace kivo {

namespace columnar {

std::expected<std::optional<bool>, ColumnarError> BoolRleDecoder::try_next() {
    while (left_ == 0) {
        if (cursor_.at_end()) {
            return std::optional<bool>{};
        }
        auto run = cursor_.read_varint_u64();
        if (!run) {
            return std::unexpected(serialize_error(run.error()));
        }
        left_ = *run;
        value_ = !value_;
    }
    --left_;
    return std::optional<bool>(value_);
}

std::expected<std::optional<std::vector<uint8_t>>, ColumnarError> BytesColumnDecoder::try_next() {
    if (cursor_.at_end()) {
        return std::optional<std::vector<uint8_t>>{};
    }
    auto len = cursor_.read_varint_u64();
    if (!len) {
        return std::unexpected(serialize_error(len.error()));
    }
    auto rest = cursor_.finalize();
    if (*len > rest.size()) {
        return std::unexpected(serialize_error(DeserializeError::UnexpectedEnd));
    }
    std::vector<uint8_t> out(rest.begin(), rest.begin() + static_cast<long>(*len));
    for (uint64_t i = 0; i < *len; ++i) {
        (void)cursor_.pop();
    }
    return std::optional<std::vector<uint8_t>>(std::move(out));
}

} // namespace columnar

// Reads one field; returns from the enclosing step on an error or at the
// end of its column.
#define KIVO_READ_FIELD(var, decoder)                                                                        \
    auto var = (decoder).try_next();                                                                         \
    if (!var) {                                                                                              \
        return std::unexpected(std::move(var.error()));                                                      \
    }                                                                                                        \
    if (!*var) {                                                                                             \
        return std::nullopt;                                                                                 \
    }

RecordStep<EncodedTreeID> IterableEncodedTreeID::next() {
    KIVO_READ_FIELD(peer, peer_idx_)
    KIVO_READ_FIELD(counter, counter_)
    return EncodedTreeID{**peer, **counter};
}

RecordStep<EncodedPositionDelta> IterablePositionDelta::next() {
    KIVO_READ_FIELD(prefix, common_prefix_)
    KIVO_READ_FIELD(rest, rest_)
    return EncodedPositionDelta{**prefix, std::move(**rest)};
}

RecordStep<EncodedContainer> IterableEncodedContainer::next() {
    KIVO_READ_FIELD(root, is_root_)
    KIVO_READ_FIELD(kind, kind_)
    KIVO_READ_FIELD(peer, peer_idx_)
    KIVO_READ_FIELD(key, key_idx_or_counter_)
    return EncodedContainer{**root, **kind, **peer, **key};
}

RecordStep<EncodedListId> IterableEncodedListId::next() {
    KIVO_READ_FIELD(peer, peer_idx_)
    KIVO_READ_FIELD(counter, counter_)
    KIVO_READ_FIELD(lamport, lamport_sub_counter_)
    return EncodedListId{**peer, **counter, **lamport};
}

RecordStep<EncodedOp> IterableEncodedOp::next() {
    KIVO_READ_FIELD(container, container_index_)
    KIVO_READ_FIELD(prop, prop_)
    KIVO_READ_FIELD(kind, value_type_)
    KIVO_READ_FIELD(len, len_)
    return EncodedOp{**container, **prop, **kind, **len};
}

#undef KIVO_READ_FIELD

} // namespace kivo
