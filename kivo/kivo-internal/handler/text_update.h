#pragma once

// Whole-text updates: the current text and a whole new version become the
// fewest insertions and deletions the diff finds (diff/diff_impl.h), applied
// one by one through the text handler, so the document records small,
// mergeable edits instead of a replacement of everything.
//
//   update          diffs the Unicode scalar values of the two texts
//   update_by_line  diffs line ids (a line ends with, and includes, a line
//                   feed; a last piece without one is a line too), then
//                   edits whole lines; meant for long texts
//
// All or nothing for the diff: the whole edit script is built first and
// applied only when the diff finished, so a time-out leaves the text as it
// was. An edit the handler refuses stops the update and is reported; the
// edits applied before it stay (the handler has no way to take them back).

#include "kivo-common/error.h"
#include "kivo-internal/diff/diff_impl.h"
#include "kivo-internal/richtext/pos_type.h"
#include "kivo-internal/wall_clock.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace kivo {

// What a whole-text update needs of the text handler: the current plain
// text, and insertion and deletion at positions counted in a given unit.
class TextUpdateTarget {
public:
    virtual ~TextUpdateTarget() = default;
    [[nodiscard]] virtual std::string to_string() const = 0;
    [[nodiscard]] virtual std::expected<void, KivoError> insert(std::size_t pos, std::string_view text,
                                                                PosType pos_type) = 0;
    [[nodiscard]] virtual std::expected<void, KivoError> delete_(std::size_t pos, std::size_t len,
                                                                 PosType pos_type) = 0;
};

// Why an update did not complete: the time limit passed (nothing was
// applied), or the handler refused an edit (earlier edits stay).
class UpdateError {
public:
    UpdateError(diff::UpdateTimeoutError e) : v_(e) {} // NOLINT: converts
    UpdateError(KivoError e) : v_(std::move(e)) {}     // NOLINT: converts

    [[nodiscard]] bool is_timeout() const { return std::holds_alternative<diff::UpdateTimeoutError>(v_); }
    [[nodiscard]] const KivoError* refused() const { return std::get_if<KivoError>(&v_); }
    [[nodiscard]] std::string to_string() const;

private:
    std::variant<diff::UpdateTimeoutError, KivoError> v_;
};

namespace text_update {

// Character receiver: applies character edits of old/new positions at the
// matching positions of the edited text.
class DiffHook {
public:
    DiffHook(TextUpdateTarget& text, std::span<const std::uint32_t> new_chars)
        : text_(text), new_(new_chars) {}

    [[nodiscard]] std::expected<void, KivoError> insert(std::size_t old_index, std::size_t new_index,
                                                        std::size_t new_len);
    [[nodiscard]] std::expected<void, KivoError> delete_(std::size_t old_index, std::size_t old_len);

private:
    TextUpdateTarget& text_;
    std::span<const std::uint32_t> new_;
    std::size_t last_old_index_ = 0;
    std::size_t current_index_ = 0;
};

// Line receiver: the old and new texts as line-id sequences over one table
// of distinct line texts; applies whole-line edits.
class DiffHookForLine {
public:
    // Cuts the current text of `text`, then `new_text`, into lines.
    DiffHookForLine(TextUpdateTarget& text, std::string_view new_text);

    // The id of a line text; a text not seen before gets the next id.
    std::uint32_t line_id(std::string_view line);

    [[nodiscard]] const std::vector<std::uint32_t>& old_lines() const { return old_lines_; }
    [[nodiscard]] const std::vector<std::uint32_t>& new_lines() const { return new_lines_; }

    [[nodiscard]] std::expected<void, KivoError> insert(std::size_t old_index, std::size_t new_index,
                                                        std::size_t new_len);
    [[nodiscard]] std::expected<void, KivoError> delete_(std::size_t old_index, std::size_t old_len);

private:
    void advance_to(std::size_t old_index);

    TextUpdateTarget& text_;
    std::vector<std::uint32_t> old_lines_;
    std::vector<std::uint32_t> new_lines_;
    std::vector<std::shared_ptr<const std::string>> line_table_;
    std::vector<std::size_t> line_chars_; // characters of each table entry
    std::unordered_map<std::string, std::uint32_t> ids_;
    std::size_t last_old_index_ = 0;
    std::size_t current_index_ = 0;
};

// The lines of a text, each with its line feed; a last piece without one is
// a line too; an empty text has none.
[[nodiscard]] std::vector<std::string_view> split_lines(std::string_view text);

// The Unicode scalar values of valid UTF-8 text.
[[nodiscard]] std::vector<std::uint32_t> to_scalars(std::string_view text);

} // namespace text_update

// Replaces the text of `text` by `new_text` through character edits.
// `new_text` must be valid UTF-8.
[[nodiscard]] std::expected<void, UpdateError> update(TextUpdateTarget& text, std::string_view new_text,
                                                      const diff::UpdateOptions& options,
                                                      const WallClock& clock = *system_wall_clock());

// The same by whole lines.
[[nodiscard]] std::expected<void, UpdateError> update_by_line(TextUpdateTarget& text,
                                                              std::string_view new_text,
                                                              const diff::UpdateOptions& options,
                                                              const WallClock& clock = *system_wall_clock());

} // namespace kivo
