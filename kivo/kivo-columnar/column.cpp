#include "kivo-columnar/column.h"

namespace kivo::columnar {

std::expected<KivoValue, ColumnarError> PlainValue<KivoValue>::read(ColumnarDecoder& d) {
    auto rest = d.finalize();
    std::size_t pos = 0;
    auto v = KivoValue::deserialize(rest, pos);
    if (!v) {
        return std::unexpected(serialize_error(v.error()));
    }
    (void)d.cursor().try_take_n(pos);
    return std::move(*v);
}

} // namespace kivo::columnar
