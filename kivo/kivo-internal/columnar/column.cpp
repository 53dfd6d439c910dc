#include "kivo-internal/columnar/column.h"

namespace kivo::columnar {

std::expected<ColumnValue<std::uint64_t>, ColumnarError>
RleColumn::decode(std::span<const std::uint8_t> bytes) {
    RleDecoder<std::uint64_t> decoder(bytes);
    auto values = decoder.decode();
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return ColumnValue<std::uint64_t>{std::move(*values), {}};
}

} // namespace kivo::columnar
