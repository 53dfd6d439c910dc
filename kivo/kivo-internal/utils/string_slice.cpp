#include "kivo-internal/utils/string_slice.h"

#include "kivo-common/internal_error.h"

#include <algorithm>
#include <optional>
#include <ostream>

namespace kivo {

namespace utf8 {

namespace {
bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
} // namespace

void append_char(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::size_t count_chars(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) {
        n += is_continuation(c) ? 0 : 1;
    }
    return n;
}

std::optional<std::size_t> char_to_byte(std::string_view text, std::size_t n) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_continuation(text[i])) {
            if (seen == n) {
                return i;
            }
            ++seen;
        }
    }
    if (seen == n) {
        return text.size();
    }
    return std::nullopt;
}

} // namespace utf8

std::string_view StringSlice::as_str() const {
    if (const auto* owned = std::get_if<std::string>(&repr_)) {
        return *owned;
    }
    return std::get<BytesSlice>(repr_).as_str();
}

std::size_t StringSlice::len_unicode() const {
    return utf8::count_chars(as_str());
}

void StringSlice::grow_to(std::size_t need) {
    auto* owned = std::get_if<std::string>(&repr_);
    if (owned == nullptr || need <= cap_) {
        return;
    }
    cap_ = std::max(cap_ * 2, need);
    owned->reserve(cap_);
}

void StringSlice::keep_capacity() {
    if (auto* owned = std::get_if<std::string>(&repr_)) {
        owned->reserve(cap_);
    }
}

std::expected<void, StringSlice> StringSlice::value_extend(StringSlice&& other) {
    if (auto* owned = std::get_if<std::string>(&repr_)) {
        grow_to(owned->size() + other.len_bytes());
        owned->append(other.as_str());
        other = StringSlice();
        return {};
    }
    auto& mine = std::get<BytesSlice>(repr_);
    if (const BytesSlice* theirs = other.as_bytes_slice();
        theirs != nullptr && mine.same_buffer(*theirs) && theirs->start() == mine.end()) {
        mine.set_end(theirs->end());
        other = StringSlice();
        return {};
    }
    return std::unexpected(std::move(other));
}

StringSlice StringSlice::take(std::size_t length) {
    const std::optional<std::size_t> offset = utf8::char_to_byte(as_str(), length);
    if (!offset) {
        panic_missing("byte offset of the split character in the slice");
    }
    if (auto* owned = std::get_if<std::string>(&repr_)) {
        std::string tail = owned->substr(*offset);
        owned->resize(*offset);
        StringSlice head = std::move(*this);
        *this = StringSlice(std::move(tail));
        return head;
    }
    auto& mine = std::get<BytesSlice>(repr_);
    const auto split = std::uint32_t(mine.start() + *offset);
    BytesSlice head(mine.buffer(), mine.start(), split);
    mine.set_start(split);
    return StringSlice(std::move(head));
}

namespace {
std::size_t byte_of(std::string_view text, std::size_t pos) {
    const std::optional<std::size_t> offset = utf8::char_to_byte(text, pos);
    if (!offset) {
        panic_missing("byte offset of a character in the text");
    }
    return *offset;
}
} // namespace

StringSlice StringSlice::split(std::size_t pos) {
    const std::size_t b = byte_of(as_str(), pos);
    if (auto* owned = std::get_if<std::string>(&repr_)) {
        std::string tail = owned->substr(b);
        owned->resize(b);
        return StringSlice(std::move(tail));
    }
    auto& mine = std::get<BytesSlice>(repr_);
    const auto cut = std::uint32_t(mine.start() + b);
    BytesSlice tail(mine.buffer(), cut, mine.end());
    mine.set_end(cut);
    return StringSlice(std::move(tail));
}

StringSlice StringSlice::_slice(std::size_t start, std::size_t end) const {
    const std::string_view text = as_str();
    const std::size_t bs = byte_of(text, start);
    const std::size_t be = byte_of(text, end);
    if (bs > be) {
        internal_error("slice index starts at " + std::to_string(start) + " but ends at " +
                       std::to_string(end));
    }
    if (is_owned()) {
        return StringSlice(std::string(text.substr(bs, be - bs)));
    }
    const auto& mine = std::get<BytesSlice>(repr_);
    return StringSlice(
        BytesSlice(mine.buffer(), std::uint32_t(mine.start() + bs), std::uint32_t(mine.start() + be)));
}

std::expected<void, StringSlice> StringSlice::try_insert(std::size_t pos, StringSlice&& elem) {
    auto* owned = std::get_if<std::string>(&repr_);
    if (owned == nullptr) {
        return std::unexpected(std::move(elem));
    }
    const std::string_view add = elem.as_str();
    if (cap_ < owned->size() + add.size()) {
        return std::unexpected(std::move(elem));
    }
    const std::size_t b = byte_of(*owned, pos);
    owned->insert(b, add); // fits in the capacity: no reallocation
    elem = StringSlice();
    return {};
}

std::size_t StringSlice::capacity() const {
    if (is_owned()) {
        return cap_;
    }
    return len_bytes();
}

void StringSlice::reserve(std::size_t bytes) {
    if (auto* owned = std::get_if<std::string>(&repr_); owned != nullptr && bytes > cap_) {
        cap_ = bytes;
        owned->reserve(cap_);
    }
}

std::size_t StringSlice::len_utf16() const {
    return utf16::count_utf16_len(as_str());
}

void StringSlice::extend(std::string_view text) {
    if (auto* owned = std::get_if<std::string>(&repr_)) {
        grow_to(owned->size() + text.size());
        owned->append(text);
        return;
    }
    const std::string_view mine = as_str();
    cap_ = mine.size();
    repr_ = std::string(mine);
    grow_to(cap_ + text.size());
    std::get<std::string>(repr_).append(text);
}

bool StringSlice::can_merge(const StringSlice& next) const {
    const BytesSlice* a = as_bytes_slice();
    const BytesSlice* b = next.as_bytes_slice();
    if (a != nullptr && b != nullptr) {
        return a->same_buffer(*b) && a->end() == b->start();
    }
    if (a == nullptr && b == nullptr) {
        return capacity() >= len_bytes() + next.len_bytes();
    }
    return false;
}

void StringSlice::merge_right(const StringSlice& next) {
    if (auto* owned = std::get_if<std::string>(&repr_)) {
        if (next.is_owned()) {
            grow_to(owned->size() + next.len_bytes());
            owned->append(next.as_str());
        }
        return;
    }
    const BytesSlice* theirs = next.as_bytes_slice();
    if (theirs == nullptr) {
        return;
    }
    auto& mine = std::get<BytesSlice>(repr_);
    if (!mine.same_buffer(*theirs) || mine.end() != theirs->start()) {
        internal_error("merging text slices that are not adjacent in one buffer");
    }
    mine.set_end(theirs->end());
}

void StringSlice::merge_left(const StringSlice& prev) {
    if (auto* owned = std::get_if<std::string>(&repr_)) {
        if (prev.is_owned()) {
            grow_to(owned->size() + prev.len_bytes());
            owned->insert(0, prev.as_str());
        }
        return;
    }
    const BytesSlice* theirs = prev.as_bytes_slice();
    if (theirs == nullptr) {
        return;
    }
    auto& mine = std::get<BytesSlice>(repr_);
    if (!mine.same_buffer(*theirs) || theirs->end() != mine.start()) {
        internal_error("merging text slices that are not adjacent in one buffer");
    }
    mine.set_start(theirs->start());
}

std::string debug_string(const StringSlice& s) {
    return "StringSlice { bytes: \"" + std::string(s.as_str()) + "\" }";
}

namespace utf16 {
std::size_t count_utf16_len(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            n += 1;
            i += 1;
        } else if ((lead & 0xE0) == 0xC0) {
            n += 1;
            i += 2;
        } else if ((lead & 0xF0) == 0xE0) {
            n += 1;
            i += 3;
        } else if ((lead & 0xF8) == 0xF0) {
            n += 2;
            i += 4;
        } else {
            internal_error("invalid UTF-8 lead byte " + std::to_string(lead));
        }
    }
    return n;
}
} // namespace utf16

std::ostream& operator<<(std::ostream& os, const StringSlice& s) {
    return os << '"' << s.as_str() << '"';
}

} // namespace kivo
