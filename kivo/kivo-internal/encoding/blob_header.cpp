#include "kivo-internal/encoding/blob_header.h"

#include "kivo-kv-store/block.h"

#include <openssl/evp.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kivo {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'k', 'i', 'v', 'o'};
constexpr std::size_t kModeOffset = 20;
constexpr std::size_t kHashOffset = 16;

std::uint32_t checksum_of(std::span<const std::uint8_t> region) {
    return XXH32(region.data(), region.size(), kSsTableMagicSeed);
}

bool md5_matches(std::span<const std::uint8_t> region, std::span<const std::uint8_t> expected) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int len = 0;
    if (EVP_Digest(region.data(), region.size(), digest.data(), &len, EVP_md5(), nullptr) != 1 || len != 16) {
        return false;
    }
    return std::equal(expected.begin(), expected.end(), digest.begin());
}

} // namespace

std::string_view encoded_blob_mode_text(EncodedBlobMode mode) {
    switch (mode) {
    case EncodedBlobMode::Snapshot:
        return "snapshot";
    case EncodedBlobMode::OutdatedSnapshot:
        return "outdated-snapshot";
    case EncodedBlobMode::ShallowSnapshot:
        return "shallow-snapshot";
    case EncodedBlobMode::OutdatedUpdate:
        return "outdated-update";
    case EncodedBlobMode::Update:
        return "update";
    }
    return "unknown";
}

void begin_blob(std::vector<std::uint8_t>& out, EncodeMode mode) {
    out.reserve(out.size() + BLOB_HEADER_LEN);
    out.insert(out.end(), kMagic.begin(), kMagic.end());
    out.insert(out.end(), 16, 0);
    const auto m = std::uint16_t(mode);
    out.push_back(std::uint8_t(m >> 8));
    out.push_back(std::uint8_t(m & 0xff));
}

void finish_blob_checksum(std::vector<std::uint8_t>& blob) {
    const std::uint32_t sum = checksum_of(std::span(blob).subspan(kModeOffset));
    for (int i = 0; i < 4; ++i) {
        blob[kHashOffset + i] = std::uint8_t(sum >> (8 * i));
    }
}

std::expected<ParsedBlobHeader, KivoError> parse_blob_header(const SharedBytes& bytes, bool check_checksum) {
    if (bytes.size() < BLOB_HEADER_LEN) {
        return std::unexpected(KivoError::DecodeError{"Invalid import data"});
    }
    const std::span<const std::uint8_t> all = bytes.span();
    if (!std::equal(kMagic.begin(), kMagic.end(), all.begin())) {
        return std::unexpected(KivoError::DecodeError{"Invalid magic bytes"});
    }
    const std::uint16_t raw = std::uint16_t((all[kModeOffset] << 8) | all[kModeOffset + 1]);
    if (raw != 1 && raw != 2 && raw != 3 && raw != 4 && raw != 255) {
        return std::unexpected(KivoError::IncompatibleFutureEncodingError{raw});
    }
    ParsedBlobHeader header;
    header.checksum = all.subspan(4, 16);
    header.checksum_body = all.subspan(kModeOffset);
    header.mode = EncodeMode(raw);
    header.body = bytes.slice(BLOB_HEADER_LEN, bytes.size());
    if (check_checksum) {
        bool ok = true;
        if (raw == 1 || raw == 2) {
            ok = md5_matches(header.checksum_body, header.checksum);
        } else if (raw == 3 || raw == 4) {
            std::uint32_t stored = 0;
            for (int i = 0; i < 4; ++i) {
                stored |= std::uint32_t(all[kHashOffset + i]) << (8 * i);
            }
            ok = stored == checksum_of(header.checksum_body);
        }
        if (!ok) {
            return std::unexpected(KivoError::DecodeChecksumMismatchError{});
        }
    }
    return header;
}

} // namespace kivo
