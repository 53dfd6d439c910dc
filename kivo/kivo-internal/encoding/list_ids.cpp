#include "kivo-internal/encoding/list_ids.h"

#include "kivo-common/internal_error.h"

namespace kivo {

void EncodedListIds::serialize(std::span<const EncodedListId> rows, std::vector<std::uint8_t>& out) {
    columnar::ColumnarEncoder enc;
    columnar::write_record_header(enc, 1);
    if (!EncodedListIdTable::encode(enc, rows)) {
        panic_err("delta run-length columns never fail to encode");
    }
    const auto& bytes = enc.bytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::expected<IterableEncodedListId, ColumnarError>
EncodedListIds::deserialize(columnar::ColumnarDecoder& dec) {
    if (auto h = columnar::read_record_header(dec, 1); !h) {
        return std::unexpected(std::move(h.error()));
    }
    return EncodedListIdTable::decode_iter(dec);
}

} // namespace kivo
