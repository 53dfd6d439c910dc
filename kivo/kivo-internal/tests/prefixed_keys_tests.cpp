#include "kivo-internal/encoding/prefixed_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivo::arena {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

TEST(PrefixedKeys, EachKeyKeepsWhatItDoesNotShareWithTheOneBefore) {
    struct Row {
        std::vector<std::string> keys;
        std::vector<std::pair<std::size_t, std::string>> entries;
    };
    const std::vector<Row> rows = {
        {{}, {}},
        {{"ab", "abc", "b"}, {{0, "ab"}, {2, "c"}, {0, "b"}}},
        {{"ab", "ab"}, {{0, "ab"}, {2, ""}}},   // equal to the one before
        {{"abc", "ab"}, {{0, "abc"}, {2, ""}}}, // a prefix of the one before
        {{"", "x"}, {{0, ""}, {0, "x"}}},
    };
    for (const Row& row : rows) {
        std::vector<Bytes> keys;
        for (const std::string& k : row.keys) {
            keys.push_back(bytes(k));
        }
        const std::vector<PrefixedKey> got = encode_prefixed_keys(keys);
        ASSERT_EQ(got.size(), row.entries.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].common_prefix_len, row.entries[i].first) << i;
            EXPECT_EQ(Bytes(got[i].rest.begin(), got[i].rest.end()), bytes(row.entries[i].second)) << i;
        }
    }
}

} // namespace
} // namespace kivo::arena
