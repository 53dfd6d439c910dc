#include "kivo-ffi/fractional_index.h"

namespace kivo::ffi {

std::shared_ptr<const FractionalIndex> FractionalIndex::from_bytes(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const FractionalIndex>(kivo::FractionalIndex::from_bytes(std::move(bytes)));
}

Result<std::shared_ptr<const FractionalIndex>> FractionalIndex::from_hex_string(std::string_view str) {
    auto index = kivo::FractionalIndex::from_hex_string(str);
    if (!index) {
        return std::unexpected(Error::from(kivo::KivoError(kivo::KivoError::ArgErr{index.error().message})));
    }
    return std::make_shared<const FractionalIndex>(std::move(*index));
}

} // namespace kivo::ffi
