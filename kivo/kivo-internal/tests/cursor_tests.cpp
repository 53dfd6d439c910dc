#include "kivo-internal/cursor.h"

#include <gtest/gtest.h>

#include <random>

using namespace kivo;

namespace {

using Bytes = std::vector<std::uint8_t>;

Cursor root_cursor(std::optional<ID> id, Side side, std::size_t origin) {
    return Cursor{id, ContainerID::new_root("t", ContainerType::Text), side, origin};
}

} // namespace

TEST(KivoCursor, ByteExamples) {
    struct Row {
        Cursor cursor;
        Bytes bytes;
    };
    const std::vector<Row> rows = {
        {root_cursor(ID(1, 2), Side::Left, 5), {0x01, 0x01, 0x04, 0x00, 0x01, 0x74, 0x00, 0x00, 0x05}},
        {root_cursor(std::nullopt, Side::Left, 0), {0x00, 0x00, 0x01, 0x74, 0x00, 0x00, 0x00}},
        {root_cursor(std::nullopt, Side::Middle, 0), {0x00, 0x00, 0x01, 0x74, 0x00, 0x01, 0x00}},
        {root_cursor(std::nullopt, Side::Right, 300), {0x00, 0x00, 0x01, 0x74, 0x00, 0x02, 0xAC, 0x02}},
        {root_cursor(ID(1, -1), Side::Left, 0), {0x01, 0x01, 0x01, 0x00, 0x01, 0x74, 0x00, 0x00, 0x00}},
        {Cursor{ID(3, 1), ContainerID::new_normal(ID(2, 7), ContainerType::List), Side::Right, 1},
         {0x01, 0x03, 0x02, 0x01, 0x02, 0x0E, 0x02, 0x02, 0x01}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.cursor.encode(), r.bytes) << r.cursor;
        auto back = Cursor::decode(r.bytes);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(*back, r.cursor);
    }
}

TEST(KivoCursor, DecodeRefusals) {
    struct Row {
        Bytes bytes;
        std::string error;
    };
    const std::vector<Row> rows = {
        {{}, "Hit the end of buffer, expected more data"},
        {{0x02}, "Found an Option discriminant that wasn't 0 or 1"},
        {{0x00, 0x00, 0x01, 0x74, 0x00, 0x03, 0x00}, "Serde Deserialization Error"},
        {{0x00, 0x02, 0x01, 0x74, 0x00, 0x00, 0x00}, "Serde Deserialization Error"},
        {{0x00, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x00}, "Tried to parse invalid utf-8"},
        {{0x00, 0x00, 0x01, 0x74}, "Hit the end of buffer, expected more data"},
        {{0x00, 0x00, 0x01, 0x74, 0x00, 0x00}, "Hit the end of buffer, expected more data"},
        {{0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02}, ""},
    };
    for (const Row& r : rows) {
        auto got = Cursor::decode(r.bytes);
        ASSERT_FALSE(got.has_value());
        if (!r.error.empty()) {
            EXPECT_EQ(got.error(), r.error);
        }
    }
    // Trailing bytes are ignored.
    Bytes extra = root_cursor(ID(1, 2), Side::Left, 5).encode();
    extra.push_back(0xEE);
    EXPECT_TRUE(Cursor::decode(extra).has_value());
}

TEST(KivoCursor, RandomRoundTripsAndMutations) {
    const unsigned seed = std::random_device{}();
    std::mt19937_64 rng(seed);
    const ContainerType kinds[] = {ContainerType::Text, ContainerType::List, ContainerType::MovableList,
                                   ContainerType::Map,  ContainerType::Tree, ContainerType::Counter};
    for (int round = 0; round < 400; ++round) {
        std::optional<ID> id;
        if (rng() % 2) {
            id = ID(rng(), static_cast<Counter>(rng()));
        }
        ContainerType kind = kinds[rng() % 6];
        ContainerID container = rng() % 2
                                    ? ContainerID::new_root(std::string(rng() % 12 + 1, 'n'), kind)
                                    : ContainerID::new_normal(ID(rng(), static_cast<Counter>(rng())), kind);
        Cursor c{id, container, static_cast<Side>(static_cast<int>(rng() % 3) - 1),
                 static_cast<std::size_t>(rng())};
        Bytes bytes = c.encode();
        auto back = Cursor::decode(bytes);
        ASSERT_TRUE(back.has_value()) << "seed " << seed;
        ASSERT_EQ(*back, c) << "seed " << seed;
        // Mutated and cut inputs give a cursor or an error, never a crash.
        for (int m = 0; m < 8; ++m) {
            Bytes mutated = bytes;
            mutated[rng() % mutated.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            (void)Cursor::decode(mutated);
            Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(rng() % bytes.size()));
            EXPECT_FALSE(Cursor::decode(cut).has_value()) << "seed " << seed;
        }
    }
}
