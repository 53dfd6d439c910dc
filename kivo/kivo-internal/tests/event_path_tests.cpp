#include <gtest/gtest.h>

#include "kivo-internal/event/event_index.h"
#include "kivo-internal/text_meta_compose.h"

using namespace kivo;
using event::Index;

TEST(EventIndexTest, ReadsSteps) {
    EXPECT_EQ(Index::try_from("0"), Index(Index::Seq{0}));
    EXPECT_EQ(Index::try_from("007"), Index(Index::Seq{7}));
    EXPECT_EQ(Index::try_from("18446744073709551615"), Index(Index::Seq{UINT64_MAX}));
    EXPECT_EQ(Index::try_from("18446744073709551616"), Index(Index::Key{"18446744073709551616"}));
    EXPECT_EQ(Index::try_from("3@5"), Index(Index::Node{TreeID(5, 3)}));
    EXPECT_EQ(Index::try_from("12a"), Index(Index::Key{"12a"}));
    EXPECT_EQ(Index::try_from("a1"), Index(Index::Key{"a1"}));
    EXPECT_EQ(Index::try_from(""), Index(Index::Key{""}));
}

TEST(EventIndexTest, NodeTextRoundTrips) {
    Index node(Index::Node{TreeID(7, 3)});
    EXPECT_EQ(node.to_string(), "3@7");
    EXPECT_EQ(node.debug_string(), "Index::Node(3@7)");
    EXPECT_EQ(Index::try_from(node.to_string()), node);
    EXPECT_EQ(Index(Index::Key{"a\"b"}).debug_string(), "Index::Key(\"a\"b\")");
    EXPECT_EQ(Index(Index::Seq{4}).debug_string(), "Index::Seq(4)");
}

TEST(EventIndexTest, PathStrings) {
    event::Path path{Index::Key{"root"}, Index::Seq{2}, Index::Node{TreeID(9, -1)}, Index::Key{"x"}};
    EXPECT_EQ(event::path_to_str(path), "root/2/-1@9/x");
    EXPECT_EQ(event::str_to_path(event::path_to_str(path)), path);
    EXPECT_EQ(event::path_to_str({}), "");
    auto trailing = event::str_to_path("a/");
    ASSERT_TRUE(trailing);
    EXPECT_EQ(*trailing, (event::Path{Index::Key{"a"}, Index::Key{""}}));
    EXPECT_EQ(event::str_to_path(""), (event::Path{Index::Key{""}}));
    EXPECT_STREQ(event::to_string(event::EventTriggerKind::Checkout), "checkout");
}

TEST(TextMetaCompose, LaterEntriesWin) {
    TextMeta bold{{{"bold", KivoValue(true)}}};
    text_meta_compose(bold, TextMeta{{{"bold", KivoValue()}, {"italic", KivoValue(true)}}});
    EXPECT_EQ(bold, (TextMeta{{{"bold", KivoValue()}, {"italic", KivoValue(true)}}}));
    TextMeta before = bold;
    text_meta_compose(bold, TextMeta{});
    EXPECT_EQ(bold, before);
    TextMeta x{{{"k1", KivoValue(1)}, {"k2", KivoValue(2)}}};
    TextMeta y{{{"k2", KivoValue(2)}, {"k1", KivoValue(1)}}};
    EXPECT_TRUE(x.is_mergeable(y));
}
