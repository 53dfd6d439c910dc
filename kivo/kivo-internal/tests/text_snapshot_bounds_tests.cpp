#include "kivo-internal/richtext/config.h"
#include "kivo-internal/state/richtext_state.h"
#include "text_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivo {
namespace {

// A text body "ab" whose four span columns each claim a billion spans in
// six bytes: refused before any span is built.
TEST(TextSnapshotBounds, ClaimedSpanCountsAreBoundedByTheText) {
    std::vector<std::uint8_t> body{0x02, 'a', 'b', 0x01, 5, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x04};
    for (int col = 0; col < 4; ++col) {
        body.insert(body.end(), {0x06, 0x80, 0xa8, 0xd6, 0xb9, 0x07, 0x00});
    }
    body.insert(body.end(), {0x00, 0x00});
    auto value = state::RichtextState::decode_value(body);
    ASSERT_TRUE(value);
    auto r = state::RichtextState::decode_snapshot_fast(
        ContainerIdx::from_raw((2u << 27) | 3), std::move(*value),
        StateDecodeContext{Configure{text_test::default_style_config()}, 1});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(),
              "Decode error: (Decode text snapshot failed: more spans than the text and marks hold)");
}

} // namespace
} // namespace kivo
