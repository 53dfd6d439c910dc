#include "kivo-internal/richtext/config.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kivo {
namespace {

TEST(StyleConfigMap, DefaultFlagsTable) {
    const StyleConfigMap config = StyleConfigMap::default_rich_text_config();
    struct Row {
        const char* key;
        std::optional<std::uint8_t> mark;
        std::optional<std::uint8_t> unmark;
    };
    const std::vector<Row> rows = {
        {"bold", 0x84, 0x84},
        {"italic", 0x84, 0x84},
        {"underline", 0x84, 0x84},
        {"link", 0x80, 0x86},
        {"highlight", 0x80, 0x86},
        {"code", 0x80, 0x86},
        {"comment", 0x80, 0x86},
        {"comment:alice", 0x80, 0x86},
        {"bold:x", 0x84, 0x84},
        {"strike", std::nullopt, std::nullopt},
        {":", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        const auto mark = config.get_style_flag(row.key);
        const auto unmark = config.get_style_flag_for_unmark(row.key);
        EXPECT_EQ(mark ? std::optional<std::uint8_t>(mark->data) : std::nullopt, row.mark) << row.key;
        EXPECT_EQ(unmark ? std::optional<std::uint8_t>(unmark->data) : std::nullopt, row.unmark) << row.key;
    }
    // The ':' rule is only for flags.
    EXPECT_FALSE(config.get(InternalString("comment:alice")).has_value());
    EXPECT_EQ(config.get(InternalString("comment")), StyleConfig{ExpandType::None});
}

TEST(StyleConfigMap, ExpandTypesAndDefaultStyle) {
    StyleConfigMap config;
    const std::vector<std::tuple<ExpandType, std::uint8_t, std::uint8_t>> rows = {
        {ExpandType::Before, 0x82, 0x82},
        {ExpandType::After, 0x84, 0x84},
        {ExpandType::Both, 0x86, 0x80},
        {ExpandType::None, 0x80, 0x86},
    };
    for (const auto& [expand, mark, unmark] : rows) {
        config.set_default_style(StyleConfig{expand});
        EXPECT_EQ(config.get_style_flag("anything")->data, mark);
        EXPECT_EQ(config.get_style_flag_for_unmark("anything")->data, unmark);
    }
    // A key that is exactly ":" looks up the empty key.
    StyleConfigMap empty_key;
    EXPECT_TRUE(empty_key.insert(InternalString(""), StyleConfig{ExpandType::Both}));
    EXPECT_EQ(empty_key.get_style_flag(":")->data, 0x86);
}

TEST(StyleConfigMap, InsertRefusesKeysWithColon) {
    StyleConfigMap config;
    EXPECT_TRUE(config.insert(InternalString("comment"), StyleConfig{ExpandType::Before}));
    EXPECT_FALSE(config.insert(InternalString("comment:x"), StyleConfig{ExpandType::Both}));
    EXPECT_EQ(config.get(InternalString("comment")), StyleConfig{ExpandType::Before});
    EXPECT_TRUE(config.insert(InternalString("comment"), StyleConfig{ExpandType::After}));
    EXPECT_EQ(config.get_style_flag("comment:y")->data, 0x84);
}

TEST(ExpandType, TextForms) {
    for (ExpandType t : {ExpandType::Before, ExpandType::After, ExpandType::Both, ExpandType::None}) {
        EXPECT_EQ(expand_type_try_from_str(expand_type_as_str(t)), t);
    }
    EXPECT_EQ(expand_type_try_from_str("After"), std::nullopt);
    EXPECT_EQ(expand_type_try_from_str(""), std::nullopt);
    EXPECT_EQ(static_cast<int>(ExpandType::None), 3);
}

TEST(TextStyleInfo, DebugForm) {
    std::ostringstream os;
    os << TextStyleInfo::from_expand(ExpandType::After);
    EXPECT_EQ(os.str(), "TextStyleInfo { data: 0b10000100, expand_before: false, expand_after: true }");
}

} // namespace
} // namespace kivo
