#pragma once
// Compression of sorted-table blocks. A block is stored as it is or as one
// LZ4 frame; the one-byte CompressionType travels in the block's meta
// entry, so its values are part of the file format.
//
// Frames written here (the published LZ4 frame format):
//   magic 04 22 4D 18 | FLG 0x60 | BD | HC | data blocks | 00 00 00 00
//   FLG 0x60: version 01, independent blocks, no block or content checksum,
//             no content size, no dictionary.
//   BD: 0x40 (64 KB blocks) for inputs up to 65,536 bytes, 0x50 (256 KB) up
//       to 262,144, 0x70 (4 MB) above; 1 MB and 8 MB are never chosen.
//   A data block whose compressed form is not shorter than its input is
//   stored raw with the top bit of its size word set.
#include <cstdint>
#include <expected>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "kivo-common/error.h"

namespace kivo {

enum class CompressionType : uint8_t { None = 0, LZ4 = 1 };

// 0 -> None, 1 -> LZ4; anything else is the DecodeError
// "Invalid compression type: <byte>".
[[nodiscard]] std::expected<CompressionType, KivoError> compression_type_try_from(uint8_t byte);
[[nodiscard]] const char* to_string(CompressionType kind);
std::ostream& operator<<(std::ostream& os, CompressionType kind);

namespace compress {

// Appends the stored form of data to out and returns the kind it was stored
// as. Never fails: when the LZ4 encoder cannot run (it could not allocate its
// context) the data is appended as it is and the result is None.
CompressionType compress(std::vector<uint8_t>& out, std::span<const uint8_t> data, CompressionType kind);

// Appends the plain bytes to out. A malformed frame is a DecodeError with
// the decoder's description; whatever was appended before it stays in out.
[[nodiscard]] std::expected<void, KivoError> decompress(std::vector<uint8_t>& out,
                                                        std::span<const uint8_t> data, CompressionType kind);

} // namespace compress
} // namespace kivo
