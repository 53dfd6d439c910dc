#include "kivo-internal/richtext/richtext_state_chunk.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/utils/string_slice.h"

namespace kivo {

namespace utf8 {

std::optional<std::size_t> first_invalid(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            n = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            n = 3;
            cp = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            n = 4;
            cp = b0 & 0x07;
        } else {
            return i;
        }
        if (i + n > text.size()) {
            return i;
        }
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) {
                return i;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            return i;
        }
        i += n;
    }
    return std::nullopt;
}

} // namespace utf8

namespace {

IdFull advance_chunk_id(IdFull id, std::size_t n) {
    return IdFull(id.peer, Counter(std::uint32_t(id.counter) + std::uint32_t(n)),
                  Lamport(id.lamport + std::uint32_t(n)));
}

// Byte offset and UTF-16 units of the first `n` characters; stops when the
// text has fewer.
std::pair<std::size_t, std::int32_t> prefix_of(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    std::int32_t u16 = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (i >= text.size()) {
            panic("character offset " + std::to_string(n) + " past a text of " + std::to_string(k) +
                  " characters");
        }
        const std::size_t len = utf8::char_len(static_cast<unsigned char>(text[i]));
        u16 += len == 4 ? 2 : 1;
        i += len;
    }
    return {i, u16};
}

} // namespace

TextChunk TextChunk::new_chunk(BytesSlice bytes, IdFull id) {
    const std::string_view s = bytes.as_str();
    if (auto bad = utf8::first_invalid(s)) {
        internal_error("text chunk bytes are not UTF-8 at byte " + std::to_string(*bad));
    }
    const auto unicode = std::int32_t(utf8::count_chars(s));
    const auto utf16 = std::int32_t(utf16::count_utf16_len(s));
    return TextChunk{std::move(bytes), unicode, utf16, id};
}

bool TextChunk::can_merge(const TextChunk& next) const {
    return text.same_buffer(next.text) && text.end() == next.text.start() && id.peer == next.id.peer &&
           std::int64_t(id.counter) + unicode_len == next.id.counter &&
           std::int64_t(id.lamport) + unicode_len == std::int64_t(next.id.lamport);
}

void TextChunk::merge_right(const TextChunk& next) {
    if (!text.same_buffer(next.text) || text.end() != next.text.start()) {
        panic_unreachable("merging text chunks that are not adjacent in one buffer");
    }
    text.set_end(next.text.end());
    unicode_len += next.unicode_len;
    utf16_len += next.utf16_len;
}

void TextChunk::merge_left(const TextChunk& prev) {
    if (!text.same_buffer(prev.text) || prev.text.end() != text.start()) {
        panic_unreachable("merging text chunks that are not adjacent in one buffer");
    }
    text.set_start(prev.text.start());
    unicode_len += prev.unicode_len;
    utf16_len += prev.utf16_len;
    id = prev.id;
}

TextChunk TextChunk::split(std::size_t pos) {
    if (pos == 0 || pos >= std::size_t(unicode_len)) {
        panic("split of a text chunk of " + std::to_string(unicode_len) + " characters at " +
              std::to_string(pos));
    }
    const auto [b, u] = prefix_of(text.as_str(), pos);
    const auto cut = std::uint32_t(text.start() + b);
    TextChunk tail{BytesSlice(text.buffer(), cut, text.end()), unicode_len - std::int32_t(pos), utf16_len - u,
                   advance_chunk_id(id, pos)};
    text.set_end(cut);
    unicode_len = std::int32_t(pos);
    utf16_len = u;
    return tail;
}

TextChunk TextChunk::_slice(std::size_t start, std::size_t end) const {
    if (start >= end || end > std::size_t(unicode_len)) {
        panic("range: " + std::to_string(start) + ".." + std::to_string(end) +
              ", self: " + std::to_string(unicode_len));
    }
    const std::string_view s = text.as_str();
    const auto [bs, us] = prefix_of(s, start);
    const auto [be, ue] = prefix_of(s, end);
    return TextChunk{
        BytesSlice(text.buffer(), std::uint32_t(text.start() + bs), std::uint32_t(text.start() + be)),
        std::int32_t(end - start), ue - us, advance_chunk_id(id, start)};
}

std::pair<std::optional<TextChunk>, std::size_t> TextChunk::delete_range(std::size_t pos, std::size_t len) {
    if (text.start() > text.end() || text.end() > text.buffer()->len()) {
        panic("a text chunk views bytes outside its buffer");
    }
    // Byte and UTF-16 offsets where characters pos and pos + len begin; the
    // end of the view when the text ends first.
    const std::string_view s = text.as_str();
    auto offsets_at = [&](std::size_t n) {
        std::size_t i = 0;
        std::int32_t u16 = 0;
        for (std::size_t k = 0; k < n && i < s.size(); ++k) {
            const std::size_t l = utf8::char_len(static_cast<unsigned char>(s[i]));
            u16 += l == 4 ? 2 : 1;
            i += l;
        }
        return std::pair<std::size_t, std::int32_t>(std::min(i, s.size()), u16);
    };
    const auto [b0, u0] = offsets_at(pos);
    const auto [b1, u1] = offsets_at(pos + len);
    unicode_len -= std::int32_t(len);
    utf16_len -= u1 - u0;
    if (b0 == 0 && b1 == s.size()) {
        text = BytesSlice::from_bytes("");
        return {std::nullopt, len};
    }
    if (b0 == 0) {
        text.set_start(std::uint32_t(text.start() + b1));
        id = advance_chunk_id(id, pos + len);
        return {std::nullopt, len};
    }
    if (b1 == s.size()) {
        text.set_end(std::uint32_t(text.start() + b0));
        return {std::nullopt, len};
    }
    TextChunk right = new_chunk(BytesSlice(text.buffer(), std::uint32_t(text.start() + b1), text.end()),
                                advance_chunk_id(id, pos + len));
    unicode_len -= right.unicode_len;
    utf16_len -= right.utf16_len;
    text.set_end(std::uint32_t(text.start() + b0));
    return {std::move(right), len};
}

std::ostream& operator<<(std::ostream& os, const TextChunk& chunk) {
    return os << "TextChunk { text: \"" << chunk.text.as_str() << "\", unicode_len: " << chunk.unicode_len
              << ", utf16_len: " << chunk.utf16_len << ", id: IdFull { peer: " << chunk.id.peer
              << ", counter: " << chunk.id.counter << ", lamport: " << chunk.id.lamport << " } }";
}

std::pair<BytesSlice, BytesSlice> split_bytes_after_chars(const BytesSlice& slice, std::size_t n) {
    const std::string_view text = slice.as_str();
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < text.size(); ++k) {
        i += utf8::char_len(static_cast<unsigned char>(text[i]));
    }
    i = std::min(i, text.size());
    const auto cut = std::uint32_t(slice.start() + i);
    return {BytesSlice(slice.buffer(), slice.start(), cut), BytesSlice(slice.buffer(), cut, slice.end())};
}

RichtextStateChunk::RichtextStateChunk()
    : value_(TextChunk{AppendOnlyBytes().slice(0, 0), 0, 0, IdFull(PEER_ID_MAX, 0, 0)}) {}

RichtextStateChunk RichtextStateChunk::new_text(BytesSlice bytes, IdFull id) {
    return RichtextStateChunk(TextChunk::new_chunk(std::move(bytes), id));
}

std::expected<RichtextStateChunk, std::size_t> RichtextStateChunk::try_new(BytesSlice bytes, IdFull id) {
    if (auto bad = utf8::first_invalid(bytes.as_str())) {
        return std::unexpected(*bad);
    }
    return new_text(std::move(bytes), id);
}

RichtextStateChunk RichtextStateChunk::new_style(SharedStyleOp style, AnchorType anchor_type) {
    return RichtextStateChunk(StyleAnchor{std::move(style), anchor_type});
}

std::optional<std::string_view> RichtextStateChunk::as_str() const {
    if (const TextChunk* t = as_text()) {
        return t->as_str();
    }
    return std::nullopt;
}

std::int32_t RichtextStateChunk::unicode_len() const {
    return as_text() ? as_text()->unicode_len : 0;
}
std::int32_t RichtextStateChunk::utf16_len() const {
    return as_text() ? as_text()->utf16_len : 0;
}
std::int32_t RichtextStateChunk::byte_len() const {
    return as_text() ? std::int32_t(as_text()->text.size()) : 0;
}
std::int32_t RichtextStateChunk::entity_len() const {
    return as_text() ? as_text()->unicode_len : 1;
}

std::uint64_t RichtextStateChunk::len_in(PosType unit) const {
    switch (unit) {
    case PosType::Bytes:
        return std::uint64_t(byte_len());
    case PosType::Unicode:
    case PosType::Event:
        return std::uint64_t(unicode_len());
    case PosType::Utf16:
        return std::uint64_t(utf16_len());
    case PosType::Entity:
        return std::uint64_t(entity_len());
    }
    panic_unreachable();
}

std::uint64_t RichtextStateChunk::entity_offset_to_unit(PosType unit, std::uint64_t k) const {
    const TextChunk* t = as_text();
    switch (unit) {
    case PosType::Unicode:
    case PosType::Entity:
        return k;
    case PosType::Event:
        return t ? k : 0;
    case PosType::Bytes:
        return t ? prefix_of(t->as_str(), k).first : 0;
    case PosType::Utf16:
        return t ? std::uint64_t(prefix_of(t->as_str(), k).second) : 0;
    }
    panic_unreachable();
}

std::optional<std::uint64_t> RichtextStateChunk::unit_offset_to_entity(PosType unit, std::uint64_t m) const {
    const TextChunk* t = as_text();
    if (unit == PosType::Unicode) {
        return m;
    }
    if (unit == PosType::Entity) {
        return m <= rle_len() ? std::optional<std::uint64_t>(m) : std::nullopt;
    }
    if (t == nullptr) {
        return m == 0 ? std::optional<std::uint64_t>(0) : std::nullopt;
    }
    if (unit == PosType::Event) {
        return m < std::uint64_t(t->unicode_len) ? std::optional<std::uint64_t>(m) : std::nullopt;
    }
    if (m == 0) {
        return 0;
    }
    // Bytes or UTF-16: walk the characters until the running sum meets m.
    const std::string_view text = t->as_str();
    std::uint64_t sum = 0;
    std::uint64_t chars = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = utf8::char_len(static_cast<unsigned char>(text[i]));
        sum += unit == PosType::Bytes ? len : (len == 4 ? 2 : 1);
        ++chars;
        i += len;
        if (sum == m) {
            return chars;
        }
        if (sum > m) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::pair<std::uint64_t, std::uint64_t>
RichtextStateChunk::entity_range_to_event_range(std::uint64_t start, std::uint64_t end) const {
    if (as_text() != nullptr) {
        return {start, end};
    }
    if (start != 0 || end != 1) {
        panic("assertion failed: an anchor's entity range is 0..1");
    }
    return {0, 0};
}

RichtextStateChunk RichtextStateChunk::take(std::size_t n) {
    if (as_style() != nullptr) {
        if (n > 1) {
            panic("taking " + std::to_string(n) + " elements from a style anchor of one");
        }
        if (n == 0) {
            return RichtextStateChunk();
        }
        RichtextStateChunk anchor = std::move(*this);
        *this = RichtextStateChunk();
        return anchor;
    }
    TextChunk& text = std::get<TextChunk>(value_);
    if (n > std::size_t(text.unicode_len)) {
        panic("range: 0.." + std::to_string(n) + ", self: " + std::to_string(text.unicode_len));
    }
    if (n == 0) {
        return RichtextStateChunk(
            TextChunk{BytesSlice(text.text.buffer(), text.text.start(), text.text.start()), 0, 0, text.id});
    }
    if (n == std::size_t(text.unicode_len)) {
        RichtextStateChunk all = std::move(*this);
        const TextChunk& t = *all.as_text();
        *this = RichtextStateChunk(TextChunk{BytesSlice(t.text.buffer(), t.text.end(), t.text.end()), 0, 0,
                                             advance_chunk_id(t.id, n)});
        return all;
    }
    TextChunk tail = text.split(n);
    RichtextStateChunk head(std::move(text));
    *this = RichtextStateChunk(std::move(tail));
    return head;
}

RichtextStateChunk RichtextStateChunk::_slice(std::uint64_t start, std::uint64_t end) const {
    if (start > end || end > rle_len()) {
        panic("range: " + std::to_string(start) + ".." + std::to_string(end) +
              ", self: " + std::to_string(rle_len()));
    }
    if (as_style() != nullptr) {
        return (end - start == 1) ? *this : RichtextStateChunk();
    }
    const TextChunk& text = std::get<TextChunk>(value_);
    if (start == end) {
        const auto at = std::uint32_t(text.text.start() + prefix_of(text.as_str(), start).first);
        return RichtextStateChunk(
            TextChunk{BytesSlice(text.text.buffer(), at, at), 0, 0, advance_chunk_id(text.id, start)});
    }
    return RichtextStateChunk(text._slice(start, end));
}

RichtextStateChunk RichtextStateChunk::split(std::uint64_t offset) {
    RichtextStateChunk right = _slice(offset, rle_len());
    *this = _slice(0, offset);
    return right;
}

bool RichtextStateChunk::can_merge(const RichtextStateChunk& next) const {
    const TextChunk* a = as_text();
    const TextChunk* b = next.as_text();
    return a != nullptr && b != nullptr && a->can_merge(*b);
}

void RichtextStateChunk::merge_right(const RichtextStateChunk& next) {
    if (!can_merge(next)) {
        panic_unreachable();
    }
    std::get<TextChunk>(value_).merge_right(*next.as_text());
}

void RichtextStateChunk::merge_left(const RichtextStateChunk& prev) {
    if (!prev.can_merge(*this)) {
        panic_unreachable();
    }
    std::get<TextChunk>(value_).merge_left(*prev.as_text());
}

std::ostream& operator<<(std::ostream& os, const RichtextStateChunk& chunk) {
    if (const auto* text = chunk.as_text()) {
        return os << "Text(" << text->id.id().to_string() << " \"" << text->text.as_str() << "\")";
    }
    const StyleAnchor* a = chunk.as_style();
    os << (a->anchor_type == AnchorType::Start ? "Style(Start" : "Style(End");
    if (a->style) {
        os << " " << a->style->key;
    }
    return os << ")";
}

} // namespace kivo
