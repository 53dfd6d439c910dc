#include "kivo-internal/utils/kv_wrapper.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {
SharedBytes b(std::string_view s) {
    return SharedBytes::from_string(s);
}
} // namespace

TEST(KvWrapper, CloneIsIndependent) {
    KvWrapper w = KvWrapper::new_mem();
    EXPECT_TRUE(w.is_empty());
    w.set(as_bytes("a"), b("1"));
    KvWrapper c = w.clone();
    c.set(as_bytes("a"), b("2"));
    EXPECT_EQ(w.get(as_bytes("a")), b("1"));
    EXPECT_EQ(c.get(as_bytes("a")), b("2"));
    EXPECT_EQ(w.remove(as_bytes("a")), b("1"));
    EXPECT_TRUE(w.is_empty());
}

TEST(KvWrapper, RemoveMatchingAndKeepOnly) {
    KvWrapper other = KvWrapper::new_mem();
    other.set_many({{b("a"), b("1")}, {b("b"), b("2")}});
    KvWrapper w = KvWrapper::new_mem();
    w.set_many({{b("a"), b("1")}, {b("b"), b("3")}});
    w.remove_matching_entries(other);
    EXPECT_FALSE(w.get(as_bytes("a")));
    EXPECT_EQ(w.get(as_bytes("b")), b("3"));

    KvWrapper k = KvWrapper::new_mem();
    k.set_many({{b("a"), b("1")}, {b("b"), b("2")}, {b("c"), b("3")}});
    k.keep_only_keys({b("a")});
    EXPECT_EQ(k.get(as_bytes("a")), b("1"));
    EXPECT_FALSE(k.get(as_bytes("b")));
    EXPECT_FALSE(k.get(as_bytes("c")));
    k.keep_only_keys({});
    EXPECT_TRUE(k.is_empty());
}

TEST(KvWrapper, ExportImportAndImportErrors) {
    KvWrapper w = KvWrapper::new_mem();
    w.set_many({{b("x"), b("1")}, {b("y"), b("2")}});
    auto bytes = w.export_bytes();
    KvWrapper v = KvWrapper::new_mem();
    ASSERT_TRUE(v.import(bytes));
    EXPECT_EQ(v.get(as_bytes("y")), b("2"));
    auto bad = v.import(b("garbage!!"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().to_string(), "Decode error: (Decode error: (Invalid magic number))");
    const size_t n = v.with_locked_store([](KvStore& s) { return s.len(); });
    EXPECT_EQ(n, 2u);
}
