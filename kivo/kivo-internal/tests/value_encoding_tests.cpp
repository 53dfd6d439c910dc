#include "kivo-internal/encoding/value.h"
#include "kivo-internal/encoding/value_register.h"

#include <gtest/gtest.h>

#include <random>

using namespace kivo;
using namespace kivo::encoding;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes payload(const Value& v) {
    ValueRegister<InternalString> keys;
    Bytes out;
    write_value_content(v, out, keys);
    return out;
}

std::expected<Value, KivoError> read(std::uint8_t kind, const Bytes& bytes,
                                     std::span<const InternalString> keys = {}, PeerID peer = 1,
                                     Counter counter = 0) {
    columnar::Cursor c(bytes);
    return read_value_content(kind, c, keys, peer, counter);
}

TEST(ValueEncoding, KindBytes) {
    EXPECT_EQ(kind_from_byte(0x10).first, ValueKind::RawTreeMove);
    EXPECT_EQ(kind_from_byte(0x11), (std::pair{ValueKind::Future, std::uint8_t(17)}));
    EXPECT_EQ(kind_from_byte(0x91), (std::pair{ValueKind::Future, std::uint8_t(17)}));
    EXPECT_EQ(kind_from_byte(0x83).first, ValueKind::I64);
    EXPECT_EQ(kind_from_byte(0x85).first, ValueKind::Str);
    EXPECT_EQ(kind_byte(FutureValue{17, {}}), 0x91);
    EXPECT_EQ(kind_byte(RawTreeMoveValue{}), 16);
}

TEST(ValueEncoding, PayloadTable) {
    struct Row {
        Value value;
        Bytes bytes;
    };
    const Row rows[] = {
        {I64Value{-1}, {0x7F}},
        {I64Value{64}, {0xC0, 0x00}},
        {I64Value{63}, {0x3F}},
        {DeltaIntValue{-1}, {0x7F}},
        {F64Value{1.0}, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {StrValue{""}, {0x00}},
        {StrValue{"ab"}, {0x02, 'a', 'b'}},
        {ContainerIdxValue{300}, {0xAC, 0x02}},
        {NullValue{}, {}},
        {DeleteSeqValue{}, {}},
        {TreeMoveValue{EncodedTreeMove{1, true, 0, 2}}, {0x01, 0x01, 0x02}},
        {TreeMoveValue{EncodedTreeMove{1, false, 5, 2}}, {0x01, 0x00, 0x02, 0x05}},
        {ListMove{3, 1, 9}, {0x03, 0x01, 0x09}},
        {NestedValue{KivoValue::list({true, nullptr})}, {0x07, 0x02, 0x01, 0x00}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(payload(row.value), row.bytes) << row.value.index();
        auto back = read(kind_byte(row.value), row.bytes);
        ASSERT_TRUE(back) << row.value.index();
        EXPECT_EQ(*back, row.value) << row.value.index();
    }
}

TEST(ValueEncoding, ExtremeIntegersTakeTenBytes) {
    for (std::int64_t v : {INT64_MAX, INT64_MIN}) {
        Bytes b = payload(I64Value{v});
        EXPECT_EQ(b.size(), 10u);
        EXPECT_EQ(std::get<I64Value>(*read(3, b)).value, v);
    }
    // A negative tree counter is sign-extended: 10 bytes.
    RawTreeMove m;
    m.subject_cnt = -1;
    m.is_parent_null = true;
    Bytes b = payload(RawTreeMoveValue{m});
    EXPECT_EQ(b.size(), 1u + 10u + 1u + 1u);
    EXPECT_EQ(std::get<RawTreeMoveValue>(*read(16, b)).value.subject_cnt, -1);
}

TEST(ValueEncoding, NonzeroParentFlagReadsAsNull) {
    auto v = read(13, Bytes{0x01, 0x02, 0x03});
    ASSERT_TRUE(v);
    EXPECT_TRUE(std::get<TreeMoveValue>(*v).value.is_parent_null);
}

TEST(ValueEncoding, ContainersInsideValuesGetCountersFromTheirOp) {
    // A list of three containers at the top level of op counter 7.
    Bytes list{0x07, 0x03, 0x09, 0x02, 0x09, 0x00, 0x09, 0x09};
    auto v = read(11, list, {}, 42, 7);
    ASSERT_TRUE(v);
    const auto& items = std::get<NestedValue>(*v).value.as_list()->get();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(*items[0].as_container(), ContainerID::new_normal(ID(42, 7), ContainerType::Text));
    EXPECT_EQ(*items[1].as_container(), ContainerID::new_normal(ID(42, 8), ContainerType::Map));
    EXPECT_EQ(*items[2].as_container(), ContainerID::new_normal(ID(42, 9), ContainerType::Unknown(9)));
    // Inside a map all get the op's counter.
    const InternalString keys[] = {"a", "b"};
    Bytes map{0x08, 0x02, 0x00, 0x09, 0x01, 0x01, 0x09, 0x01};
    auto m = read(11, map, keys, 42, 7);
    ASSERT_TRUE(m);
    for (const auto& [k, item] : std::get<NestedValue>(*m).value.as_map()->get()) {
        EXPECT_EQ(item.as_container()->as_normal()->counter, 7) << k;
    }
    // A key index equal to the number of keys fails.
    Bytes bad_key{0x08, 0x01, 0x02, 0x00};
    auto bk = read(11, bad_key, keys);
    ASSERT_FALSE(bk);
    EXPECT_TRUE(bk.error().is<KivoError::DecodeDataCorruptionError>());
}

TEST(ValueEncoding, CollectionCountLimit) {
    Bytes over{0x07};
    write_varint(over, 0x10000001);
    EXPECT_FALSE(read(11, over));
    Bytes at{0x07};
    write_varint(at, 0x10000000);
    at.push_back(0x00);
    auto r = read(11, at);
    ASSERT_FALSE(r); // accepted as far as the input lasts
    EXPECT_TRUE(r.error().is<KivoError::DecodeDataCorruptionError>());
}

TEST(ValueEncoding, ListSetLamportKeepsLow32Bits) {
    Bytes b{0x00};
    write_varint(b, (std::uint64_t(1) << 32) + 5);
    b.push_back(0x00);
    auto v = read(15, b);
    ASSERT_TRUE(v);
    EXPECT_EQ(std::get<ListSet>(*v).lamport, 5u);
}

TEST(ValueEncoding, MarkStartAndMapKeysUseTheKeyTable) {
    ValueRegister<InternalString> keys;
    Bytes out;
    write_value_content(MarkStart{4, "bold", KivoValue::map({{"x", 1}}), 2}, out, keys);
    ASSERT_EQ(keys.values().size(), 2u);
    EXPECT_EQ(keys.values()[0], InternalString("bold"));
    auto v = read(12, out, keys.values());
    ASSERT_TRUE(v);
    EXPECT_EQ(std::get<MarkStart>(*v), (MarkStart{4, "bold", KivoValue::map({{"x", 1}}), 2}));
    Bytes no_key = out;
    no_key[2] = 9; // key index past the table
    EXPECT_FALSE(read(12, no_key, keys.values()));
}

TEST(ValueEncoding, RejectsBadInputWithoutStopping) {
    EXPECT_FALSE(read(5, Bytes{0x02, 0xFF, 0xFE})); // invalid UTF-8
    EXPECT_FALSE(read(11, Bytes{0x0A}));            // nested tag above 9
    EXPECT_FALSE(read(4, Bytes{0x01, 0x02}));       // short double
    EXPECT_FALSE(read(6, Bytes{0x05, 0x01}));       // bytes past the end
    Bytes long_varint(10, 0xFF);
    long_varint.push_back(0x01);
    EXPECT_FALSE(read(7, long_varint)); // overflowing varint
}

TEST(ValueEncoding, HostileNestingIsRefused) {
    auto nested = [](std::size_t depth) {
        Bytes deep;
        for (std::size_t i = 0; i < depth; ++i) {
            deep.push_back(0x07);
            deep.push_back(0x01);
        }
        deep.push_back(0x00);
        return deep;
    };
    EXPECT_TRUE(read(11, nested(KivoValue::kMaxBinaryNesting)));
    auto v = read(11, nested(200000));
    ASSERT_FALSE(v);
    EXPECT_TRUE(v.error().is<KivoError::DecodeDataCorruptionError>());
}

TEST(ValueRegister, IndexesInOrderOfFirstRegistration) {
    ValueRegister<std::string> r;
    EXPECT_EQ(r.register_value("a"), 0u);
    EXPECT_EQ(r.register_value("b"), 1u);
    EXPECT_EQ(r.register_value("a"), 0u);
    EXPECT_EQ(r.register_value("c"), 2u);
    EXPECT_EQ(r.values(), (std::vector<std::string>{"a", "b", "c"}));
    ValueRegister<InternalString> k;
    const InternalString a("a much longer key than seven bytes");
    EXPECT_EQ(k.register_value(a), k.register_value(InternalString(std::string(a.as_str()))));
    ValueRegister<ContainerID> c;
    EXPECT_NE(c.register_value(ContainerID::new_root("x", ContainerType::Map)),
              c.register_value(ContainerID::new_root("x", ContainerType::List)));
    EXPECT_NE(c.register_value(ContainerID::new_root("x", ContainerType::Unknown(3))),
              c.register_value(ContainerID::new_root("x", ContainerType::Unknown(4))));
    ValueRegister<PeerID> p;
    EXPECT_EQ(p.register_value(1), 0u);
    EXPECT_EQ(p.register_value(UINT64_MAX), 1u);
    EXPECT_EQ(p.get(UINT64_MAX), std::optional<std::size_t>(1));
}

// A mutated payload reads back as a value or as DecodeDataCorruptionError.
// Payloads are not byte-canonical (LEB128 admits overlong forms, DeltaInt
// keeps only the low 32 bits), so a value that reads is written again and
// those bytes must read back and write to the very same bytes.
TEST(ValueEncoding, MutatedPayloadsAreAValueOrCorruption) {
    const std::uint64_t seed = 5150;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    const InternalString keys[] = {"k0", "k1"};
    const Value samples[] = {NestedValue{KivoValue::map({{"k0", KivoValue::list({1, 2.5, "s"})}})},
                             MarkStart{2, "k1", KivoValue("v"), 1}, ListSet{1, 2, KivoValue::binary({9})},
                             RawTreeMoveValue{RawTreeMove{0, 3, false, 1, 4, 0}}, I64Value{-77}};
    auto registered_keys = [] {
        ValueRegister<InternalString> reg;
        reg.register_value("k0");
        reg.register_value("k1");
        return reg;
    };
    for (int round = 0; round < 4000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Value& s = samples[rng() % std::size(samples)];
        ValueRegister<InternalString> reg = registered_keys();
        Bytes b;
        write_value_content(s, b, reg);
        if (!b.empty()) {
            b[rng() % b.size()] = std::uint8_t(rng());
            if (rng() % 2) {
                b.resize(rng() % (b.size() + 1));
            }
        }
        for (const std::uint8_t kind : {std::uint8_t(rng() % 20), kind_byte(s)}) {
            SCOPED_TRACE("kind " + std::to_string(kind));
            columnar::Cursor c(b);
            auto v = read_value_content(kind, c, keys, 1, 0);
            if (!v) {
                EXPECT_TRUE(v.error().is<KivoError::DecodeDataCorruptionError>()) << v.error().to_string();
                continue;
            }
            EXPECT_LE(c.position(), b.size());
            ValueRegister<InternalString> reg1 = registered_keys();
            Bytes once;
            const auto [kind1, len1] = write_value_content(*v, once, reg1);
            EXPECT_EQ(len1, once.size());
            ASSERT_LE(reg1.values().size(), std::size(keys)) << "a key index past the table was read";
            columnar::Cursor again(once);
            auto w = read_value_content(kind1, again, keys, 1, 0);
            ASSERT_TRUE(w) << w.error().to_string();
            EXPECT_EQ(again.position(), once.size());
            ValueRegister<InternalString> reg2 = registered_keys();
            Bytes twice;
            write_value_content(*w, twice, reg2);
            EXPECT_EQ(twice, once);
        }
    }
}

} // namespace
