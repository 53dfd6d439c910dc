#include "kivo-common/container_id.h"

#include <gtest/gtest.h>
#include <random>

#include "kivo-common/container_idx.h"
#include "kivo-common/container_type.h"
#include "kivo-common/internal_error.h"

using namespace kivo;

namespace {
std::vector<uint8_t> hex(std::initializer_list<int> bytes) {
    std::vector<uint8_t> out;
    for (int b : bytes) {
        out.push_back(static_cast<uint8_t>(b));
    }
    return out;
}
} // namespace

TEST(ContainerKinds, Numberings) {
    using namespace container_kinds;
    const ContainerType all[] = {ContainerType::Text,        ContainerType::Map,  ContainerType::List,
                                 ContainerType::MovableList, ContainerType::Tree, ContainerType::Counter};
    const uint8_t codes[] = {2, 0, 1, 4, 3, 5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(to_code_byte(all[i]), codes[i]);
        EXPECT_EQ(from_code_byte(codes[i]), all[i]);
        EXPECT_EQ(to_serialized_byte(all[i]), i);
        EXPECT_EQ(from_serialized_byte(static_cast<uint8_t>(i)), all[i]);
        EXPECT_EQ(to_idx_type_code(all[i]), codes[i]);
        EXPECT_EQ(to_discriminant(all[i]), i);
    }
    EXPECT_EQ(to_discriminant(ContainerType::Unknown(9)), 6);
    EXPECT_EQ(from_code_byte(9), ContainerType::Unknown(9));
    EXPECT_EQ(from_serialized_byte(7), ContainerType::Unknown(7));
    EXPECT_EQ(to_idx_type_code(ContainerType::Unknown(3)), 19u);
    EXPECT_EQ(to_idx_type_code(ContainerType::Unknown(19)), 19u);
    EXPECT_EQ(from_idx_type_code(19), ContainerType::Unknown(3));
    EXPECT_EQ(from_idx_type_code(7), ContainerType::Unknown(7));
}

TEST(ContainerIdxTest, Packing) {
    auto i = ContainerIdx::from_index_and_type(5, ContainerType::Text);
    EXPECT_EQ(i.to_raw(), (2u << 27) + 5);
    EXPECT_EQ(ContainerIdx::from_index_and_type(0, ContainerType::Map).to_raw(), 0u);
    EXPECT_EQ(ContainerIdx::from_index_and_type(3, ContainerType::Text).to_string(), "ContainerIdx(Text 3)");
    EXPECT_EQ(ContainerIdx::from_index_and_type(1, ContainerType::Unknown(19)).get_type(),
              ContainerType::Unknown(3));
    EXPECT_TRUE(ContainerIdx::from_index_and_type(1, ContainerType::Unknown(3)).to_raw() & 0x80000000u);
}

TEST(ContainerTypeText, Display) {
    EXPECT_EQ(ContainerType::MovableList.to_string(), "MovableList");
    EXPECT_EQ(ContainerType::Unknown(9).to_string(), "Unknown(9)");
}

TEST(ContainerTypeText, Parse) {
    struct Row {
        const char* text;
        std::optional<ContainerType> expected;
        const char* error;
    };
    const std::string unknown = "Decode error: (Unknown container type \"";
    const Row rows[] = {
        {"Map", ContainerType::Map, nullptr},
        {"map", ContainerType::Map, nullptr},
        {"movableList", ContainerType::MovableList, nullptr},
        {"counter", ContainerType::Counter, nullptr},
        {"Unknown(2)", ContainerType::Text, nullptr},
        {"x(7)", ContainerType::Unknown(7), nullptr},
        {"Unknown(+7)", ContainerType::Unknown(7), nullptr},
        {"Unknown(255)", ContainerType::Unknown(255), nullptr},
        {"Unknown(300)", std::nullopt, "U"},
        {"Unknown", std::nullopt, "U"},
        {"()", std::nullopt, "U"},
        {"MAP", std::nullopt, "U"},
        {"", std::nullopt, "U"},
        {"Unknown(-1)", std::nullopt, "U"},
        {"abc)", std::nullopt, "I"},
    };
    for (const auto& row : rows) {
        auto got = container_type_try_from(row.text);
        if (row.expected) {
            ASSERT_TRUE(got) << row.text;
            EXPECT_EQ(*got, *row.expected) << row.text;
            continue;
        }
        ASSERT_FALSE(got) << row.text;
        if (row.error[0] == 'U') {
            EXPECT_EQ(got.error().to_string(),
                      unknown + row.text + "\". The valid options are Map|List|Text|Tree|MovableList.)");
        } else {
            EXPECT_EQ(got.error().to_string(),
                      std::string("Decode error: (Invalid container type string \"") + row.text + "\")");
        }
    }
}

TEST(ContainerIdText, DisplayAndDebug) {
    EXPECT_EQ(ContainerID::new_root("notes", ContainerType::Map).to_string(), "cid:root-notes:Map");
    EXPECT_EQ(ContainerID::new_normal(ID(12, 7), ContainerType::MovableList).to_string(),
              "cid:7@12:MovableList");
    EXPECT_EQ(ContainerID::new_root("x", ContainerType::Unknown(9)).to_string(), "cid:root-x:Unknown(9)");
    EXPECT_EQ(ContainerID::new_root("notes", ContainerType::Map).debug_string(), "Root(\"notes\" Map)");
    EXPECT_EQ(ContainerID::new_normal(ID(12, 7), ContainerType::Map).debug_string(), "Normal(Map 7@12)");
}

TEST(ContainerIdText, Parse) {
    struct Row {
        const char* text;
        std::optional<ContainerID> expected;
    };
    const Row rows[] = {
        {"cid:root-a:b:Map", ContainerID::new_root("a:b", ContainerType::Map)},
        {"cid:root-a::Map", ContainerID::new_root("a:", ContainerType::Map)},
        {"cid:root-x:map", ContainerID::new_root("x", ContainerType::Map)},
        {"cid:root-a/b:Map", ContainerID::new_root("a/b", ContainerType::Map)},
        {"cid:root-a long root name:Text", ContainerID::new_root("a long root name", ContainerType::Text)},
        {"cid:7@12:Text", ContainerID::new_normal(ID(12, 7), ContainerType::Text)},
        {"cid:root-:Map", std::nullopt},
        {"cid:root-x", std::nullopt},
        {"cid:root-x:Foo", std::nullopt},
        {"cid:7@12", std::nullopt},
        {"cid:7@12:Text:", std::nullopt},
        {"CID:7@12:Text", std::nullopt},
        {"cid:", std::nullopt},
        {"cid:root-", std::nullopt},
    };
    for (const auto& row : rows) {
        auto got = ContainerID::try_from(row.text);
        ASSERT_EQ(got.has_value(), row.expected.has_value()) << row.text;
        if (got) {
            EXPECT_EQ(*got, *row.expected) << row.text;
        }
    }
}

TEST(ContainerIdBytes, Examples) {
    EXPECT_EQ(ContainerID::new_normal(ID(1, 2), ContainerType::Map).to_bytes(),
              hex({0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0}));
    EXPECT_EQ(ContainerID::new_root("ab", ContainerType::Text).to_bytes(), hex({0x82, 0x02, 0x61, 0x62}));
    auto long_root = ContainerID::new_root(std::string(200, 'n'), ContainerType::Map).to_bytes();
    EXPECT_EQ(long_root[1], 0xC8);
    EXPECT_EQ(long_root[2], 0x01);
    auto unknown = ContainerID::from_bytes(hex({0x86, 0x01, 0x7A}));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(*unknown, ContainerID::new_root("z", ContainerType::Unknown(6)));
    EXPECT_THROW((void)ContainerID::new_root("x", ContainerType::Unknown(200)).to_bytes(), InternalError);
    EXPECT_FALSE(ContainerID::new_normal(ID(1, 1), ContainerType::Unknown(128)).try_to_bytes());
}

TEST(ContainerIdBytes, MalformedIsAnError) {
    for (auto bytes : {hex({}), hex({0x00, 1, 2}), hex({0x82, 0x05, 0x61}), hex({0x82, 0x80}),
                       hex({0x82, 0x02, 0xFF, 0xFE}),
                       hex({0x82, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})}) {
        auto r = ContainerID::from_bytes(bytes);
        EXPECT_FALSE(r);
    }
}

TEST(ContainerIdBytes, RandomRoundTripAndFuzz) {
    std::mt19937_64 rng(20261215);
    for (int i = 0; i < 2000; ++i) {
        std::optional<ContainerID> id;
        ContainerType type = container_kinds::from_code_byte(static_cast<uint8_t>(rng() % 12));
        if (rng() % 2) {
            std::string name;
            size_t len = rng() % 20;
            for (size_t k = 0; k < len; ++k) {
                name += static_cast<char>('a' + rng() % 26);
            }
            id = ContainerID::new_root(name, type);
        } else {
            id = ContainerID::new_normal(ID(rng(), static_cast<Counter>(rng())), type);
        }
        auto bytes = id->to_bytes();
        auto back = ContainerID::from_bytes(bytes);
        ASSERT_TRUE(back) << "seed 20261215 step " << i;
        EXPECT_EQ(*back, *id);
        std::vector<uint8_t> compact;
        id->serialize(compact);
        ByteReader in(compact);
        auto back2 = ContainerID::deserialize(in);
        ASSERT_TRUE(back2);
        EXPECT_EQ(*back2, *id);
        EXPECT_EQ(in.remaining(), 0u);
        // Mutate and cut: must never crash.
        auto mutated = bytes;
        if (!mutated.empty()) {
            mutated[rng() % mutated.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            mutated.resize(rng() % (mutated.size() + 1));
        }
        (void)ContainerID::from_bytes(mutated);
        auto cm = compact;
        cm[rng() % cm.size()] = static_cast<uint8_t>(rng());
        cm.resize(rng() % (cm.size() + 1));
        ByteReader min(cm);
        (void)ContainerID::deserialize(min);
    }
}

TEST(ContainerIdValueString, RoundTrip) {
    auto id = ContainerID::new_root("notes", ContainerType::Map);
    EXPECT_EQ(id.to_kivo_value_string(), "\xF0\x9F\xAA\x81:cid:root-notes:Map");
    EXPECT_EQ(ContainerID::try_from_kivo_value_string(id.to_kivo_value_string()), id);
    EXPECT_FALSE(ContainerID::try_from_kivo_value_string("\xF0\x9F\xAA\x81"));
    EXPECT_FALSE(ContainerID::try_from_kivo_value_string("\xF0\x9F\xAA\x81xcid:root-notes:Map"));
    EXPECT_FALSE(ContainerID::try_from_kivo_value_string("\xF0\x9F\xAA\x81:cid:root-:Map"));
}

TEST(ContainerIdRules, RootName) {
    EXPECT_FALSE(kivo_common::check_root_container_name(""));
    EXPECT_FALSE(kivo_common::check_root_container_name("a/b"));
    EXPECT_FALSE(kivo_common::check_root_container_name(std::string_view("a\0b", 3)));
    EXPECT_TRUE(kivo_common::check_root_container_name("notes"));
    EXPECT_TRUE(kivo_common::check_root_container_name("a:b"));
}

TEST(ContainerIdRules, EqualityAndHash) {
    auto a = ContainerID::new_root("a long root name", ContainerType::Unknown(7));
    auto b = ContainerID::new_root("a long root name", ContainerType::Unknown(7));
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ContainerID>{}(a), std::hash<ContainerID>{}(b));
    EXPECT_NE(a, ContainerID::new_root("a long root name", ContainerType::Unknown(8)));
    EXPECT_NE(ContainerID::new_normal(ID(1, 1), ContainerType::Map),
              ContainerID::new_normal(ID(1, 1), ContainerType::List));
}
