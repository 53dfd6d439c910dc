#include "kivo-internal/string_slice_elem.h"

#include "kivo-common/internal_error.h"

namespace kivo {

namespace {
size_t byte_of(const StringSlice& s, size_t pos) {
    auto b = utf8::char_to_byte(s.as_str(), pos);
    if (!b) {
        internal_error("position " + std::to_string(pos) + " is past a text of " +
                       std::to_string(s.len_unicode()) + " characters");
    }
    return *b;
}
} // namespace

StringSlice string_slice_split(StringSlice& self, size_t pos) {
    size_t b = byte_of(self, pos);
    if (const BytesSlice* slice = self.as_bytes_slice()) {
        BytesSlice head = *slice;
        BytesSlice tail = *slice;
        auto cut = static_cast<uint32_t>(slice->start() + b);
        head.set_end(cut);
        tail.set_start(cut);
        self = StringSlice(std::move(head));
        return StringSlice(std::move(tail));
    }
    std::string text(self.as_str());
    StringSlice tail(text.substr(b));
    text.resize(b);
    self = StringSlice(std::move(text));
    return tail;
}

StringSlice string_slice_sub(const StringSlice& self, size_t start, size_t end) {
    if (start > end) {
        internal_error("slice " + std::to_string(start) + ".." + std::to_string(end) + " is reversed");
    }
    size_t bs = byte_of(self, start);
    size_t be = byte_of(self, end);
    if (const BytesSlice* slice = self.as_bytes_slice()) {
        BytesSlice part = *slice;
        part.set_end(static_cast<uint32_t>(slice->start() + be));
        part.set_start(static_cast<uint32_t>(slice->start() + bs));
        return StringSlice(std::move(part));
    }
    return StringSlice(std::string(self.as_str().substr(bs, be - bs)));
}

} // namespace kivo
