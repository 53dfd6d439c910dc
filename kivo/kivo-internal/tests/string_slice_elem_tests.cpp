#include "kivo-internal/string_slice_elem.h"

#include <gtest/gtest.h>

#include "kivo-common/internal_error.h"
#include "kivo-internal/shared_arena.h"

using namespace kivo;

TEST(StringSliceElem, SplitAndSliceOwned) {
    StringSlice s(std::string("h\xC3\xA9llo"));
    StringSlice tail = string_slice_split(s, 2);
    EXPECT_EQ(s.as_str(), "h\xC3\xA9");
    EXPECT_EQ(tail.as_str(), "llo");
    StringSlice whole(std::string("ab"));
    EXPECT_EQ(string_slice_split(whole, 2).as_str(), "");
    EXPECT_EQ(whole.as_str(), "ab");
    EXPECT_EQ(string_slice_sub(StringSlice(std::string("x\xC3\xA9y")), 1, 2).as_str(), "\xC3\xA9");
    EXPECT_THROW((void)string_slice_split(whole, 3), InternalError);
    EXPECT_THROW((void)string_slice_sub(whole, 2, 1), InternalError);
}

TEST(StringSliceElem, BufferSlicesShareTheBuffer) {
    SharedArena arena;
    auto [slice, range] = arena.alloc_str_with_slice("a\xC3\xA9"
                                                     "bc");
    StringSlice s(slice);
    StringSlice rest = string_slice_split(s, 0);
    ASSERT_NE(s.as_bytes_slice(), nullptr);
    EXPECT_EQ(s.as_bytes_slice()->start(), s.as_bytes_slice()->end());
    EXPECT_EQ(rest.as_str(), "a\xC3\xA9"
                             "bc");
    ASSERT_NE(rest.as_bytes_slice(), nullptr);
    EXPECT_TRUE(rest.as_bytes_slice()->same_buffer(slice));
    StringSlice mid = string_slice_sub(rest, 1, 3);
    EXPECT_EQ(mid.as_str(), "\xC3\xA9"
                            "b");
    EXPECT_TRUE(mid.as_bytes_slice()->same_buffer(slice));
    EXPECT_EQ(mid.as_bytes_slice()->start(), slice.start() + 1);
}
