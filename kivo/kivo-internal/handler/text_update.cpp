#include "kivo-internal/handler/text_update.h"

#include "kivo-common/internal_error.h"
#include "kivo-common/leb128.h"
#include "kivo-internal/utils/string_slice.h"

namespace kivo {

std::string UpdateError::to_string() const {
    if (const auto* e = refused()) {
        return e->to_string();
    }
    return diff::UpdateTimeoutError{}.to_string();
}

namespace text_update {

namespace {

std::size_t count_scalars(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char b : text) {
        n += (b & 0xC0) != 0x80;
    }
    return n;
}

} // namespace

std::vector<std::uint32_t> to_scalars(std::string_view text) {
    std::vector<std::uint32_t> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t len = 1;
        std::uint32_t c = b;
        if (b >= 0xF0) {
            len = 4;
            c = b & 0x07;
        } else if (b >= 0xE0) {
            len = 3;
            c = b & 0x0F;
        } else if (b >= 0xC0) {
            len = 2;
            c = b & 0x1F;
        }
        for (std::size_t k = 1; k < len && i + k < text.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out.push_back(c);
        i += len;
    }
    return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, lf + 1 - start));
        start = lf + 1;
    }
    return lines;
}

std::expected<void, KivoError> DiffHook::insert(std::size_t old_index, std::size_t new_index,
                                                std::size_t new_len) {
    if (last_old_index_ < old_index) {
        current_index_ = old_index + current_index_ - last_old_index_;
        last_old_index_ = old_index;
    }
    std::string s;
    for (std::size_t i = new_index; i < new_index + new_len; ++i) {
        utf8::append_char(s, new_[i]);
    }
    auto r = text_.insert(current_index_, s, PosType::Unicode);
    if (!r) {
        return r;
    }
    current_index_ += new_len;
    return {};
}

std::expected<void, KivoError> DiffHook::delete_(std::size_t old_index, std::size_t old_len) {
    current_index_ = old_index + current_index_ - last_old_index_;
    auto r = text_.delete_(current_index_, old_len, PosType::Unicode);
    if (!r) {
        return r;
    }
    last_old_index_ = old_index + old_len;
    return {};
}

DiffHookForLine::DiffHookForLine(TextUpdateTarget& text, std::string_view new_text) : text_(text) {
    const std::string current = text.to_string();
    for (std::string_view line : split_lines(current)) {
        old_lines_.push_back(line_id(line));
    }
    for (std::string_view line : split_lines(new_text)) {
        new_lines_.push_back(line_id(line));
    }
}

std::uint32_t DiffHookForLine::line_id(std::string_view line) {
    std::string key(line);
    if (auto it = ids_.find(key); it != ids_.end()) {
        return it->second;
    }
    const auto id = std::uint32_t(line_table_.size());
    line_chars_.push_back(count_scalars(line));
    line_table_.push_back(std::make_shared<const std::string>(key));
    ids_.emplace(std::move(key), id);
    return id;
}

void DiffHookForLine::advance_to(std::size_t old_index) {
    for (std::size_t i = last_old_index_; i < old_index; ++i) {
        current_index_ += line_chars_[old_lines_[i]];
    }
}

std::expected<void, KivoError> DiffHookForLine::delete_(std::size_t old_index, std::size_t old_len) {
    if (old_index != last_old_index_) {
        if (last_old_index_ > old_index) {
            panic("line edits out of order");
        }
        advance_to(old_index);
    }
    last_old_index_ = old_index + old_len;
    std::size_t len = 0;
    for (std::size_t i = old_index; i < old_index + old_len; ++i) {
        len += line_chars_[old_lines_[i]];
    }
    return text_.delete_(current_index_, len, PosType::Unicode);
}

std::expected<void, KivoError> DiffHookForLine::insert(std::size_t old_index, std::size_t new_index,
                                                       std::size_t new_len) {
    if (last_old_index_ < old_index) {
        advance_to(old_index);
        last_old_index_ = old_index;
    }
    std::string s;
    std::size_t chars = 0;
    for (std::size_t i = new_index; i < new_index + new_len; ++i) {
        s += *line_table_[new_lines_[i]];
        chars += line_chars_[new_lines_[i]];
    }
    auto r = text_.insert(current_index_, s, PosType::Unicode);
    if (!r) {
        return r;
    }
    current_index_ += chars;
    return {};
}

} // namespace text_update

namespace {

template <class Hook>
std::expected<void, UpdateError> replay(const diff::EditScript& script, Hook& hook) {
    for (const diff::DiffOp& op : script.ops) {
        auto r = op.kind == diff::DiffOp::Kind::Insert ? hook.insert(op.old_index, op.new_index, op.len)
                                                       : hook.delete_(op.old_index, op.len);
        if (!r) {
            return std::unexpected(UpdateError(std::move(r.error())));
        }
    }
    return {};
}

} // namespace

std::expected<void, UpdateError> update(TextUpdateTarget& text, std::string_view new_text,
                                        const diff::UpdateOptions& options, const WallClock& clock) {
    if (!is_valid_utf8(new_text)) {
        return std::unexpected(UpdateError(KivoError(KivoError::ArgErr{"the new text is not valid UTF-8"})));
    }
    const std::vector<std::uint32_t> old_chars = text_update::to_scalars(text.to_string());
    const std::vector<std::uint32_t> new_chars = text_update::to_scalars(new_text);
    diff::EditScript script;
    if (auto r = diff::myers_diff(script, options, old_chars, new_chars, clock); !r) {
        return std::unexpected(UpdateError(r.error()));
    }
    text_update::DiffHook hook(text, new_chars);
    return replay(script, hook);
}

std::expected<void, UpdateError> update_by_line(TextUpdateTarget& text, std::string_view new_text,
                                                const diff::UpdateOptions& options, const WallClock& clock) {
    if (!is_valid_utf8(new_text)) {
        return std::unexpected(UpdateError(KivoError(KivoError::ArgErr{"the new text is not valid UTF-8"})));
    }
    text_update::DiffHookForLine hook(text, new_text);
    diff::EditScript script;
    if (auto r = diff::myers_diff(script, options, hook.old_lines(), hook.new_lines(), clock); !r) {
        return std::unexpected(UpdateError(r.error()));
    }
    return replay(script, hook);
}

} // namespace kivo
