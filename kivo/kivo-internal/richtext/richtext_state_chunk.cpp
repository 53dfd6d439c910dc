#include "kivo-internal/richtext/richtext_state_chunk.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/utils/string_slice.h"

namespace kivo {

namespace {

std::int32_t utf16_units(std::string_view text) {
    std::int32_t units = 0;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80) {
            // A four-byte sequence encodes a character above U+FFFF: two units.
            units += (b >= 0xF0) ? 2 : 1;
        }
    }
    return units;
}

} // namespace

RichtextStateChunk::RichtextStateChunk()
    : value_(Text{AppendOnlyBytes().slice(0, 0), ID(PEER_ID_MAX, 0), 0, 0}) {}

RichtextStateChunk RichtextStateChunk::new_text(BytesSlice bytes, ID id) {
    const std::string_view text = bytes.as_str();
    const auto unicode = std::int32_t(utf8::count_chars(text));
    const auto utf16 = utf16_units(text);
    return RichtextStateChunk(Text{std::move(bytes), id, unicode, utf16});
}

RichtextStateChunk RichtextStateChunk::new_style(AnchorType anchor_type) {
    return RichtextStateChunk(StyleAnchor{anchor_type});
}

std::int32_t RichtextStateChunk::unicode_len() const {
    return as_text() ? as_text()->unicode_len : 0;
}
std::int32_t RichtextStateChunk::utf16_len() const {
    return as_text() ? as_text()->utf16_len : 0;
}
std::int32_t RichtextStateChunk::byte_len() const {
    return as_text() ? std::int32_t(as_text()->bytes.size()) : 0;
}
std::int32_t RichtextStateChunk::entity_len() const {
    return as_text() ? as_text()->unicode_len : 1;
}

RichtextStateChunk RichtextStateChunk::take(std::size_t n) {
    if (as_style() != nullptr) {
        if (n > 1) {
            internal_error("assertion failed: range.len() <= self.len()");
        }
        if (n == 0) {
            return RichtextStateChunk();
        }
        RichtextStateChunk anchor = std::move(*this);
        *this = RichtextStateChunk();
        return anchor;
    }
    Text& text = std::get<Text>(value_);
    const auto offset = utf8::char_to_byte(text.bytes.as_str(), n);
    if (!offset) {
        internal_error("range: 0.." + std::to_string(n) + ", self: " + std::to_string(text.unicode_len));
    }
    const auto split = std::uint32_t(text.bytes.start() + *offset);
    BytesSlice head(text.bytes.buffer(), text.bytes.start(), split);
    text.bytes.set_start(split);
    const ID head_id = text.id;
    text.id.counter = Counter(std::uint32_t(text.id.counter) + std::uint32_t(n));
    text.unicode_len -= std::int32_t(n);
    text.utf16_len = utf16_units(text.bytes.as_str());
    return new_text(std::move(head), head_id);
}

RichtextStateChunk RichtextStateChunk::_slice(std::uint64_t start, std::uint64_t end) const {
    if (start > end || end > rle_len()) {
        internal_error("range: " + std::to_string(start) + ".." + std::to_string(end) +
                       ", self: " + std::to_string(rle_len()));
    }
    if (as_style() != nullptr) {
        return (end - start == 1) ? *this : RichtextStateChunk();
    }
    const Text& text = std::get<Text>(value_);
    const std::string_view str = text.bytes.as_str();
    const auto from = utf8::char_to_byte(str, start);
    const auto to = utf8::char_to_byte(str, end);
    if (!from || !to) {
        panic_missing();
    }
    BytesSlice bytes(text.bytes.buffer(), std::uint32_t(text.bytes.start() + *from),
                     std::uint32_t(text.bytes.start() + *to));
    return new_text(std::move(bytes), text.id.inc(Counter(start)));
}

RichtextStateChunk RichtextStateChunk::split(std::uint64_t offset) {
    RichtextStateChunk right = _slice(offset, rle_len());
    *this = _slice(0, offset);
    return right;
}

bool RichtextStateChunk::can_merge(const RichtextStateChunk& next) const {
    const Text* a = as_text();
    const Text* b = next.as_text();
    return a != nullptr && b != nullptr && a->bytes.same_buffer(b->bytes) &&
           a->bytes.end() == b->bytes.start() && a->id.peer == b->id.peer &&
           std::int64_t(a->id.counter) + a->unicode_len == b->id.counter;
}

void RichtextStateChunk::merge_right(const RichtextStateChunk& next) {
    if (!can_merge(next)) {
        panic_unreachable();
    }
    Text& text = std::get<Text>(value_);
    const Text& other = *next.as_text();
    text.bytes.set_end(other.bytes.end());
    text.unicode_len += other.unicode_len;
    text.utf16_len += other.utf16_len;
}

void RichtextStateChunk::merge_left(const RichtextStateChunk& prev) {
    if (!prev.can_merge(*this)) {
        panic_unreachable();
    }
    Text& text = std::get<Text>(value_);
    const Text& other = *prev.as_text();
    text.bytes.set_start(other.bytes.start());
    text.id = other.id;
    text.unicode_len += other.unicode_len;
    text.utf16_len += other.utf16_len;
}

std::ostream& operator<<(std::ostream& os, const RichtextStateChunk& chunk) {
    if (const auto* text = chunk.as_text()) {
        return os << "Text(" << text->id.to_string() << " \"" << text->bytes.as_str() << "\")";
    }
    return os << (chunk.as_style()->anchor_type == AnchorType::Start ? "Style(Start)" : "Style(End)");
}

} // namespace kivo
