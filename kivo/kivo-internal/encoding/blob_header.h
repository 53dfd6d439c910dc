#pragma once
// The 22-byte header in front of every exported blob:
//
//   offset  size  field
//   0       4     magic "kivo"
//   4       16    checksum: modes 1 and 2 the MD5 of bytes 20..end; modes 3
//                 and 4 twelve zero bytes, then the xxHash32 (seed "KIVO"
//                 read little-endian) of bytes 20..end, little-endian
//   20      2     encode mode, big-endian
//   22      rest  body
//
// The checksummed region starts at the mode field, so a changed mode fails
// the check.

#include "kivo-common/error.h"
#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/version.h"
#include "kivo-kv-store/shared_bytes.h"

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

namespace kivo {

inline constexpr std::size_t BLOB_HEADER_LEN = 22;

enum class EncodeMode : std::uint16_t {
    OutdatedUpdates = 1,
    OutdatedSnapshot = 2,
    Snapshot = 3,
    Updates = 4,
    Unspecified = 255,
};

// What a blob holds, as reported to callers. Blobs are imported in this
// numeric order.
enum class EncodedBlobMode : std::uint8_t {
    Snapshot = 0,
    OutdatedSnapshot = 1,
    ShallowSnapshot = 2,
    OutdatedUpdate = 3,
    Update = 4,
};
// "snapshot", "outdated-snapshot", "shallow-snapshot", "outdated-update",
// "update".
[[nodiscard]] std::string_view encoded_blob_mode_text(EncodedBlobMode mode);

struct ParsedBlobHeader {
    std::span<const std::uint8_t> checksum;      // bytes 4..20
    std::span<const std::uint8_t> checksum_body; // bytes 20..end
    EncodeMode mode = EncodeMode::Unspecified;
    SharedBytes body; // bytes 22..end, sharing the input
};

struct ImportBlobMetadata {
    VersionVector partialStartVv;
    VersionVector partialEndVv;
    std::int64_t startTimestamp = 0;
    Frontiers startFrontiers;
    std::int64_t endTimestamp = 0;
    std::uint32_t changeNum = 0;
    EncodedBlobMode mode = EncodedBlobMode::Snapshot;
};

// Starts a blob of mode 3 or 4: magic, sixteen zero bytes, the mode. The
// body is appended by the caller, then finish_blob_checksum seals it.
void begin_blob(std::vector<std::uint8_t>& out, EncodeMode mode);
// Writes the xxHash32 of bytes 20..end into bytes 16..20.
void finish_blob_checksum(std::vector<std::uint8_t>& blob);

// Reads the header, in this order: length ("Invalid import data"), magic
// ("Invalid magic bytes"), mode (IncompatibleFutureEncodingError for a
// value other than 1, 2, 3, 4, 255), and with check_checksum the checksum
// (DecodeChecksumMismatchError). Mode 255 is accepted here; callers refuse
// it.
[[nodiscard]] std::expected<ParsedBlobHeader, KivoError> parse_blob_header(const SharedBytes& bytes,
                                                                           bool check_checksum);

} // namespace kivo
