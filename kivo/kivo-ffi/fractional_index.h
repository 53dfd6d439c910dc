#pragma once
// A tree child's position key as the application sees it: one engine key,
// built from bytes or from hexadecimal text and printed as upper-case
// hexadecimal (two digits per byte). Any byte string, the empty one
// included, is a key; nothing here orders or generates keys.
//
// Thread safety: immutable once made.

#include "kivo-ffi/error.h"
#include "kivo-fractional-index/fractional_index.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::ffi {

class FractionalIndex {
public:
    explicit FractionalIndex(kivo::FractionalIndex index) : index_(std::move(index)) {}

    [[nodiscard]] static std::shared_ptr<const FractionalIndex> from_bytes(std::vector<std::uint8_t> bytes);
    // Two hexadecimal digits per byte (either case; "+" and one digit also
    // spell a byte); an odd last character is ignored. ArgErr for a pair
    // that is not hexadecimal, which has no key.
    [[nodiscard]] static Result<std::shared_ptr<const FractionalIndex>> from_hex_string(std::string_view str);

    [[nodiscard]] std::string to_string() const { return index_.to_string(); }
    [[nodiscard]] std::vector<std::uint8_t> bytes() const {
        return {index_.as_bytes().begin(), index_.as_bytes().end()};
    }
    [[nodiscard]] const kivo::FractionalIndex& to_kivo() const { return index_; }

private:
    kivo::FractionalIndex index_;
};

} // namespace kivo::ffi
