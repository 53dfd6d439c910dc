#pragma once

// Style configuration of rich text: how each style key grows when text is
// inserted at the edges of a marked range, and the one-byte flag that
// every style operation carries.
//
// Flag bits: 0x02 expand_before, 0x04 expand_after, 0x80 set in every flag
// the configuration produces.

#include "kivo-common/internal_string.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <unordered_map>

namespace kivo {

// How a style grows when text is inserted at its edges.
enum class ExpandType : std::uint8_t { Before = 0, After = 1, Both = 2, None = 3 };

// "before", "after", "both", "none" (case-sensitive); none for other text.
[[nodiscard]] std::optional<ExpandType> expand_type_try_from_str(std::string_view text);
[[nodiscard]] std::string_view expand_type_as_str(ExpandType t);
// Both <-> None; Before and After stay.
[[nodiscard]] ExpandType expand_type_reverse(ExpandType t);

struct TextStyleInfo {
    static constexpr std::uint8_t EXPAND_BEFORE_MASK = 0x02;
    static constexpr std::uint8_t EXPAND_AFTER_MASK = 0x04;
    static constexpr std::uint8_t ALIVE_MASK = 0x80;

    std::uint8_t data = 0;

    [[nodiscard]] static TextStyleInfo from_expand(ExpandType t);
    [[nodiscard]] bool expand_before() const { return (data & EXPAND_BEFORE_MASK) != 0; }
    [[nodiscard]] bool expand_after() const { return (data & EXPAND_AFTER_MASK) != 0; }
    [[nodiscard]] std::uint8_t to_byte() const { return data; }
    [[nodiscard]] static TextStyleInfo from_byte(std::uint8_t b) { return TextStyleInfo{b}; }
    friend bool operator==(const TextStyleInfo&, const TextStyleInfo&) = default;
};

std::ostream& operator<<(std::ostream& os, const TextStyleInfo& f);

struct StyleConfig {
    ExpandType expand = ExpandType::None;
    friend bool operator==(const StyleConfig&, const StyleConfig&) = default;
};

// Invariant: no key in the map contains ':'.
class StyleConfigMap {
public:
    [[nodiscard]] static StyleConfigMap default_rich_text_config();

    // The whole key's entry, else the default style (possibly none).
    [[nodiscard]] std::optional<StyleConfig> get(const InternalString& key) const;
    // Sets or replaces the entry; refuses (false) a key containing ':'.
    bool insert(const InternalString& key, StyleConfig config);
    void set_default_style(std::optional<StyleConfig> style) { default_style_ = style; }
    [[nodiscard]] std::optional<StyleConfig> default_style() const { return default_style_; }

    // The flag for marking with the key, or none without a configuration. A
    // key "name:suffix" uses the configuration of "name".
    [[nodiscard]] std::optional<TextStyleInfo> get_style_flag(std::string_view key) const;
    // The same with Both and None exchanged.
    [[nodiscard]] std::optional<TextStyleInfo> get_style_flag_for_unmark(std::string_view key) const;

private:
    [[nodiscard]] std::optional<TextStyleInfo> get_style_flag_inner(std::string_view key,
                                                                    bool for_unmark) const;

    std::unordered_map<InternalString, StyleConfig> map_;
    std::optional<StyleConfig> default_style_;
};

// The configuration shared by every text state of a document.
using SharedStyleConfig = std::shared_ptr<StyleConfigMap>;

} // namespace kivo
