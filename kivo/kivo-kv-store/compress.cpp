#include "kivo-kv-store/compress.h"

#include <lz4frame.h>
#include <lz4hc.h>

#include <memory>

namespace kivo {

std::expected<CompressionType, KivoError> compression_type_try_from(uint8_t byte) {
    switch (byte) {
    case 0:
        return CompressionType::None;
    case 1:
        return CompressionType::LZ4;
    default:
        return std::unexpected(KivoError::DecodeError{"Invalid compression type: " + std::to_string(byte)});
    }
}

const char* to_string(CompressionType kind) {
    return kind == CompressionType::LZ4 ? "LZ4" : "None";
}

std::ostream& operator<<(std::ostream& os, CompressionType kind) {
    return os << to_string(kind);
}

namespace compress {
namespace {

LZ4F_blockSizeID_t block_size_for(size_t n) {
    if (n <= 65536) {
        return LZ4F_max64KB;
    }
    if (n <= 262144) {
        return LZ4F_max256KB;
    }
    return LZ4F_max4MB;
}

struct CctxDeleter {
    void operator()(LZ4F_cctx* c) const { LZ4F_freeCompressionContext(c); }
};
struct DctxDeleter {
    void operator()(LZ4F_dctx* c) const { LZ4F_freeDecompressionContext(c); }
};

// Each thread keeps one context of each kind. A new context allocates and
// clears the match-search tables (a few hundred KB) and the decoder's block
// buffer, which for the small blocks of a table cost far more than the
// coding itself; a kept context is reset by the next frame it begins.
LZ4F_cctx* thread_compression_context() {
    thread_local std::unique_ptr<LZ4F_cctx, CctxDeleter> ctx = [] {
        LZ4F_cctx* raw = nullptr;
        if (LZ4F_isError(LZ4F_createCompressionContext(&raw, LZ4F_VERSION))) {
            raw = nullptr;
        }
        return std::unique_ptr<LZ4F_cctx, CctxDeleter>(raw);
    }();
    return ctx.get();
}

LZ4F_dctx* thread_decompression_context() {
    thread_local std::unique_ptr<LZ4F_dctx, DctxDeleter> ctx = [] {
        LZ4F_dctx* raw = nullptr;
        if (LZ4F_isError(LZ4F_createDecompressionContext(&raw, LZ4F_VERSION))) {
            raw = nullptr;
        }
        return std::unique_ptr<LZ4F_dctx, DctxDeleter>(raw);
    }();
    if (ctx) {
        // A frame that failed halfway leaves the decoder inside it.
        LZ4F_resetDecompressionContext(ctx.get());
    }
    return ctx.get();
}

// Appends one LZ4 frame of data to out; false when the encoder failed, with
// out then holding garbage after its old size.
bool append_lz4_frame(std::vector<uint8_t>& out, std::span<const uint8_t> data) {
    LZ4F_preferences_t prefs{};
    prefs.frameInfo.blockSizeID = block_size_for(data.size());
    prefs.frameInfo.blockMode = LZ4F_blockIndependent;
    prefs.frameInfo.contentChecksumFlag = LZ4F_noContentChecksum;
    prefs.frameInfo.blockChecksumFlag = LZ4F_noBlockChecksum;
    prefs.frameInfo.frameType = LZ4F_frame;
    prefs.frameInfo.contentSize = 0;
    prefs.autoFlush = 1;
    // The high-compression match search writes the same block format and
    // reads back as fast; on snapshots of edited text it stores about 11 %
    // fewer bytes for about twice the export time. Levels above the default
    // gain under 1 % more for twice the time again.
    prefs.compressionLevel = LZ4HC_CLEVEL_DEFAULT;

    LZ4F_cctx* ctx = thread_compression_context();
    if (ctx == nullptr) {
        return false;
    }
    // The streaming calls keep the block size chosen above; the one-shot
    // call would shrink it to fit the input. The buffer is sized for the
    // worst case, so the calls below fail only on a bug in that bound.
    const size_t start = out.size();
    out.resize(start + LZ4F_HEADER_SIZE_MAX + LZ4F_compressBound(data.size(), &prefs));
    size_t pos = start;
    size_t n = LZ4F_compressBegin(ctx, out.data() + pos, out.size() - pos, &prefs);
    if (LZ4F_isError(n)) {
        return false;
    }
    pos += n;
    if (!data.empty()) {
        n = LZ4F_compressUpdate(ctx, out.data() + pos, out.size() - pos, data.data(), data.size(), nullptr);
        if (LZ4F_isError(n)) {
            return false;
        }
        pos += n;
    }
    n = LZ4F_compressEnd(ctx, out.data() + pos, out.size() - pos, nullptr);
    if (LZ4F_isError(n)) {
        return false;
    }
    pos += n;
    out.resize(pos);
    return true;
}

} // namespace

CompressionType compress(std::vector<uint8_t>& out, std::span<const uint8_t> data, CompressionType kind) {
    if (kind == CompressionType::LZ4) {
        const size_t start = out.size();
        if (append_lz4_frame(out, data)) {
            return CompressionType::LZ4;
        }
        out.resize(start);
    }
    out.insert(out.end(), data.begin(), data.end());
    return CompressionType::None;
}

std::expected<void, KivoError> decompress(std::vector<uint8_t>& out, std::span<const uint8_t> data,
                                          CompressionType kind) {
    if (kind == CompressionType::None) {
        out.insert(out.end(), data.begin(), data.end());
        return {};
    }
    LZ4F_dctx* ctx = thread_decompression_context();
    if (ctx == nullptr) {
        return std::unexpected(KivoError::DecodeError{"LZ4 frame: no decoder could be created"});
    }
    size_t in_pos = 0;
    size_t hint = 1;
    bool frame_done = false;
    uint8_t chunk[64 * 1024];
    while (in_pos < data.size()) {
        size_t src = data.size() - in_pos;
        size_t dst = sizeof(chunk);
        hint = LZ4F_decompress(ctx, chunk, &dst, data.data() + in_pos, &src, nullptr);
        if (LZ4F_isError(hint)) {
            return std::unexpected(
                KivoError::DecodeError{std::string("LZ4 frame: ") + LZ4F_getErrorName(hint)});
        }
        in_pos += src;
        out.insert(out.end(), chunk, chunk + dst);
        frame_done = hint == 0;
        if (src == 0 && dst == 0) {
            break;
        }
    }
    // Drain what the decoder still holds for the last block.
    while (!frame_done) {
        size_t src = 0;
        size_t dst = sizeof(chunk);
        hint = LZ4F_decompress(ctx, chunk, &dst, nullptr, &src, nullptr);
        if (LZ4F_isError(hint)) {
            return std::unexpected(
                KivoError::DecodeError{std::string("LZ4 frame: ") + LZ4F_getErrorName(hint)});
        }
        out.insert(out.end(), chunk, chunk + dst);
        frame_done = hint == 0;
        if (dst == 0) {
            break;
        }
    }
    if (!frame_done) {
        return std::unexpected(KivoError::DecodeError{"LZ4 frame: unexpected end of input"});
    }
    return {};
}

} // namespace compress
} // namespace kivo
