// Cursor position queries: anchors that stand, anchors removed by
// deletions and moves, anchors inside concurrent insertions, and the
// failures, with what each leaves of the automatic transaction.

#include "kivo-internal/handler/basic_handler.h"
#include "kivo-internal/handler/list_handler.h"
#include "kivo-internal/handler/movable_list_handler.h"
#include "kivo-internal/handler/text_handler.h"
#include "kivo-internal/kivo_doc.h"
#include "panic_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kivo {
namespace doc_cursor_tests {

const ContainerID kCursorText = ContainerID::new_root("ct", ContainerType::Text);
const ContainerID kCursorList = ContainerID::new_root("cl", ContainerType::List);
const ContainerID kCursorMovable = ContainerID::new_root("cm", ContainerType::MovableList);

KivoDoc cursor_doc(PeerID peer) {
    KivoDoc doc;
    const Configure& config = doc.config();
    {
        std::unique_lock lock(*config.text_style_lock);
        *config.text_style_config = StyleConfigMap::default_rich_text_config();
    }
    EXPECT_TRUE(doc.set_peer_id(peer).has_value());
    doc.start_auto_commit();
    return doc;
}

void send_updates(const KivoDoc& from, const KivoDoc& to) {
    auto blob = from.export_blob(ExportMode{ExportMode::Updates{to.oplog_vv()}});
    ASSERT_TRUE(blob.has_value()) << blob.error().to_string();
    auto status = to.import(*blob);
    ASSERT_TRUE(status.has_value()) << status.error().to_string();
}

std::vector<std::int64_t> ints_of(const KivoValue& list) {
    std::vector<std::int64_t> out;
    for (const KivoValue& v : list.as_list()->get()) {
        out.push_back(*v.as_i64());
    }
    return out;
}

// The answer is `pos` on `side`; a removed anchor comes with a cursor that
// the state answers at the same place (or, at the end, one without anchor).
void expect_answer(const KivoDoc& doc, const Cursor& cursor, std::size_t pos, Side side, bool replaced) {
    const auto answer = doc.query_pos(cursor);
    ASSERT_TRUE(answer.has_value()) << to_string(answer.error());
    EXPECT_EQ(answer->current, (AbsolutePosition{pos, side}));
    if (!replaced) {
        EXPECT_EQ(answer->update, std::nullopt);
        return;
    }
    ASSERT_TRUE(answer->update.has_value());
    EXPECT_EQ(answer->update->container, cursor.container);
    if (!answer->update->id) {
        // Past the end; an empty container keeps the side.
        EXPECT_EQ(answer->update->side, pos == 0 ? side : Side::Right);
    } else {
        EXPECT_EQ(answer->update->side, side);
    }
    EXPECT_EQ(answer->update->origin_pos, pos);
    const auto again = doc.query_pos(*answer->update);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->update, std::nullopt);
    EXPECT_EQ(again->current.pos, pos);
}

struct TextCursorRow {
    const char* name;
    std::string start;
    std::size_t at;
    Side side;
    std::function<void(const TextHandler&)> edit;
    std::string end;
    std::size_t pos;
    Side answer_side;
    bool replaced;
};

TEST(KivoDocQueryPos, TextCursorsFollowTheirAnchorOrTheGapItLeft) {
    const auto ok = [](std::expected<void, KivoError> r) {
        ASSERT_TRUE(r.has_value()) << r.error().to_string();
    };
    const std::vector<TextCursorRow> rows = {
        {"standing anchor, text inserted before", "hello", 2, Side::Right,
         [&](const TextHandler& t) { ok(t.insert_unicode(0, ">>")); }, ">>hello", 4, Side::Right, false},
        {"anchor deleted alone", "hello", 2, Side::Right,
         [&](const TextHandler& t) { ok(t.delete_unicode(2, 1)); }, "helo", 2, Side::Left, true},
        {"anchor deleted with its left side", "hello", 1, Side::Middle,
         [&](const TextHandler& t) { ok(t.delete_unicode(0, 3)); }, "lo", 0, Side::Left, true},
        {"anchor deleted at the end", "hello", 4, Side::Left,
         [&](const TextHandler& t) { ok(t.delete_unicode(3, 2)); }, "hel", 3, Side::Left, true},
        {"text inserted before and after the gap later", "hello", 2, Side::Left,
         [&](const TextHandler& t) {
             ok(t.delete_unicode(2, 1));
             ok(t.insert_unicode(0, "XY"));
             ok(t.insert_unicode(5, "Z"));
         },
         "XYhelZo", 4, Side::Left, true},
        {"style anchors before the gap are not counted", "hello world", 7, Side::Left,
         [&](const TextHandler& t) {
             ok(t.mark(0, 5, "bold", KivoValue(true)));
             ok(t.delete_unicode(6, 3));
         },
         "hello ld", 6, Side::Left, true},
        {"characters beyond the basic plane count once",
         "a\xF0\x9F\x98\x80"
         "bc",
         2, Side::Middle, [&](const TextHandler& t) { ok(t.delete_unicode(2, 1)); },
         "a\xF0\x9F\x98\x80"
         "c",
         2, Side::Left, true},
        {"whole text deleted", "abc", 1, Side::Middle,
         [&](const TextHandler& t) { ok(t.delete_unicode(0, 3)); }, "", 0, Side::Left, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const KivoDoc doc = cursor_doc(1);
        const TextHandler text = TextHandler::in_doc(doc, kCursorText);
        ok(text.insert_unicode(0, row.start));
        doc.commit();
        const auto cursor = text.get_cursor(row.at, row.side);
        ASSERT_TRUE(cursor && cursor->id);
        row.edit(text);
        doc.commit();
        ASSERT_EQ(text.to_string(), row.end);
        expect_answer(doc, *cursor, row.pos, row.answer_side, row.replaced);
    }
}

TEST(KivoDocQueryPos, ListCursorsFollowTheirAnchorOrTheGapItLeft) {
    struct Row {
        const char* name;
        std::size_t at;
        std::function<void(const ListHandler&)> edit;
        std::vector<std::int64_t> end;
        std::size_t pos;
        Side side;
        bool replaced;
    };
    const auto ok = [](std::expected<void, KivoError> r) {
        ASSERT_TRUE(r.has_value()) << r.error().to_string();
    };
    const std::vector<Row> rows = {
        {"standing anchor",
         2,
         [&](const ListHandler& l) { ok(l.delete_range(0, 1)); },
         {1, 2, 3, 4},
         1,
         Side::Right,
         false},
        {"anchor deleted",
         2,
         [&](const ListHandler& l) { ok(l.delete_range(1, 2)); },
         {0, 3, 4},
         1,
         Side::Left,
         true},
        {"anchor deleted, then elements inserted before it",
         3,
         [&](const ListHandler& l) {
             ok(l.delete_range(3, 1));
             ok(l.insert(0, KivoValue(std::int64_t(9))));
             ok(l.insert(0, KivoValue(std::int64_t(8))));
         },
         {8, 9, 0, 1, 2, 4},
         5,
         Side::Left,
         true},
        {"last element deleted",
         4,
         [&](const ListHandler& l) { ok(l.delete_range(4, 1)); },
         {0, 1, 2, 3},
         4,
         Side::Left,
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const KivoDoc doc = cursor_doc(1);
        const ListHandler list(BasicHandler::new_in(kCursorList, doc));
        for (std::int64_t v = 0; v < 5; ++v) {
            ok(list.push(KivoValue(v)));
        }
        doc.commit();
        const auto cursor = list.get_cursor(row.at, Side::Right);
        ASSERT_TRUE(cursor && cursor->id);
        row.edit(list);
        doc.commit();
        ASSERT_EQ(ints_of(list.get_value()), row.end);
        expect_answer(doc, *cursor, row.pos, row.side, row.replaced);
    }
}

TEST(KivoDocQueryPos, MovableListCursorsStayAtThePlaceTheElementLeft) {
    struct Row {
        const char* name;
        std::size_t at;
        std::function<void(const MovableListHandler&)> edit;
        std::vector<std::int64_t> end;
        std::size_t pos;
        Side side;
        bool replaced;
    };
    const auto ok = [](std::expected<void, KivoError> r) {
        ASSERT_TRUE(r.has_value()) << r.error().to_string();
    };
    const std::vector<Row> rows = {
        {"element moved to the end",
         1,
         [&](const MovableListHandler& l) { ok(l.mov(1, 4)); },
         {0, 2, 3, 4, 1},
         1,
         Side::Left,
         true},
        {"element moved to the front",
         3,
         [&](const MovableListHandler& l) { ok(l.mov(3, 0)); },
         {3, 0, 1, 2, 4},
         4,
         Side::Left,
         true},
        {"element moved twice",
         2,
         [&](const MovableListHandler& l) {
             ok(l.mov(2, 0));
             ok(l.mov(0, 4));
         },
         {0, 1, 3, 4, 2},
         2,
         Side::Left,
         true},
        {"element deleted",
         2,
         [&](const MovableListHandler& l) { ok(l.delete_(1, 2)); },
         {0, 3, 4},
         1,
         Side::Left,
         true},
        {"element moved, then deleted",
         0,
         [&](const MovableListHandler& l) {
             ok(l.mov(0, 2));
             ok(l.delete_(2, 1));
         },
         {1, 2, 3, 4},
         0,
         Side::Left,
         true},
        {"another element moved past a standing anchor",
         3,
         [&](const MovableListHandler& l) { ok(l.mov(0, 4)); },
         {1, 2, 3, 4, 0},
         2,
         Side::Middle,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const KivoDoc doc = cursor_doc(1);
        const MovableListHandler list = MovableListHandler::new_attached(doc, kCursorMovable);
        for (std::int64_t v = 0; v < 5; ++v) {
            ok(list.push(KivoValue(v)));
        }
        doc.commit();
        const auto cursor = list.get_cursor(row.at, Side::Middle);
        ASSERT_TRUE(cursor && cursor->id);
        row.edit(list);
        doc.commit();
        ASSERT_EQ(ints_of(list.get_value()), row.end);
        expect_answer(doc, *cursor, row.pos, row.side, row.replaced);

        // A peer that received the same history finds the same place. Its
        // state keeps the place a move left behind (moves arrive as diffs),
        // so it answers there with the cursor's own side.
        const KivoDoc peer = cursor_doc(2);
        send_updates(doc, peer);
        const auto there = peer.query_pos(*cursor);
        ASSERT_TRUE(there.has_value()) << to_string(there.error());
        EXPECT_EQ(there->current.pos, row.pos);
    }
}

TEST(KivoDocQueryPos, AnAnchorInsideAConcurrentInsertionFindsItsGapOnEveryPeer) {
    for (const bool both_delete : {false, true}) {
        SCOPED_TRACE(both_delete);
        const KivoDoc a = cursor_doc(1);
        const KivoDoc b = cursor_doc(2);
        const TextHandler ta = TextHandler::in_doc(a, kCursorText);
        const TextHandler tb = TextHandler::in_doc(b, kCursorText);
        ASSERT_TRUE(ta.insert_unicode(0, "ab"));
        a.commit();
        send_updates(a, b);
        ASSERT_TRUE(ta.insert_unicode(1, "XYZ"));
        a.commit();
        ASSERT_TRUE(tb.insert_unicode(1, "123"));
        b.commit();
        const auto cursor = ta.get_cursor(2, Side::Left); // on 'Y'
        ASSERT_TRUE(cursor && cursor->id);
        send_updates(a, b);
        send_updates(b, a);
        ASSERT_EQ(ta.to_string(), tb.to_string());

        // b deletes the anchor while a inserts before the insertion; with
        // both_delete a deletes it too, concurrently.
        const std::size_t y_in_b = tb.to_string().find('Y');
        ASSERT_TRUE(tb.delete_unicode(y_in_b, 1));
        b.commit();
        ASSERT_TRUE(ta.insert_unicode(0, "!!"));
        if (both_delete) {
            ASSERT_TRUE(ta.delete_unicode(ta.to_string().find('Y'), 1));
        }
        a.commit();
        send_updates(a, b);
        send_updates(b, a);
        const std::string end = ta.to_string();
        ASSERT_EQ(end, tb.to_string());
        ASSERT_EQ(end.find('Y'), std::string::npos);
        for (const KivoDoc* doc : {&a, &b}) {
            expect_answer(*doc, *cursor, end.find('Z'), Side::Left, true);
        }
    }
}

TEST(KivoDocQueryPos, AStandingAnchorCommitsNothingAndARemovedOneKeepsTheNextCommitOptions) {
    const KivoDoc doc = cursor_doc(1);
    const TextHandler text = TextHandler::in_doc(doc, kCursorText);
    ASSERT_TRUE(text.insert_unicode(0, "abcd"));
    doc.commit();
    const auto on_b = text.get_cursor(1, Side::Middle);
    const auto on_c = text.get_cursor(2, Side::Middle);
    ASSERT_TRUE(text.delete_unicode(1, 1));
    doc.commit();

    // Uncommitted work stays uncommitted through the state's answer.
    ASSERT_TRUE(text.insert_unicode(0, "!"));
    const Frontiers before = doc.oplog_frontiers();
    ASSERT_TRUE(doc.query_pos(*on_c).has_value());
    EXPECT_EQ(doc.get_pending_txn_len(), 1u);
    EXPECT_EQ(doc.oplog_frontiers(), before);
    doc.commit();

    doc.set_next_commit_message("kept");
    const auto answer = doc.query_pos(*on_b);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->update.has_value());
    EXPECT_TRUE(doc.auto_commit_started());
    const ID next(1, doc.oplog_vv().get_or_zero(1));
    ASSERT_TRUE(text.insert_unicode(0, "?"));
    doc.commit();
    auto oplog = doc.inner().oplog.lock();
    const auto change = (*oplog)->get_change_at(next);
    ASSERT_TRUE(change.has_value());
    ASSERT_NE((*change)->commit_msg, nullptr);
    EXPECT_EQ(*(*change)->commit_msg, "kept");
}

TEST(KivoDocQueryPos, CursorsTheDocumentCannotPlaceAreRefusedWithTheirReason) {
    const KivoDoc doc = cursor_doc(1);
    const TextHandler text = TextHandler::in_doc(doc, kCursorText);
    ASSERT_TRUE(text.insert_unicode(0, "abc"));
    doc.commit();
    ASSERT_TRUE(text.insert_unicode(0, "pending"));
    struct Row {
        const char* name;
        Cursor cursor;
        CannotFindRelativePosition error;
    };
    const std::vector<Row> rows = {
        {"a container the document never saw",
         Cursor{ID(1, 0), ContainerID::new_normal(ID(77, 3), ContainerType::Text), Side::Left, 0},
         CannotFindRelativePosition::IdNotFound},
        {"an anchor that never existed", Cursor{ID(55, 4), kCursorText, Side::Left, 0},
         CannotFindRelativePosition::IdNotFound},
        {"a map holds no cursor",
         Cursor{ID(1, 0), ContainerID::new_root("m", ContainerType::Map), Side::Left, 0},
         CannotFindRelativePosition::IdNotFound},
        {"a counter holds no cursor",
         Cursor{ID(1, 0), ContainerID::new_root("n", ContainerType::Counter), Side::Middle, 0},
         CannotFindRelativePosition::IdNotFound},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto answer = doc.query_pos(row.cursor);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), row.error);
        EXPECT_TRUE(doc.auto_commit_started());
    }
    EXPECT_EQ(text.to_string(), "pendingabc");
}

TEST(KivoDocQueryPos, AnAnchorRemovedBeforeAShallowStartIsHistoryCleared) {
    const KivoDoc doc = cursor_doc(1);
    const TextHandler text = TextHandler::in_doc(doc, kCursorText);
    ASSERT_TRUE(text.insert_unicode(0, "abc"));
    doc.commit();
    const auto on_b = text.get_cursor(1, Side::Middle);
    const auto on_c = text.get_cursor(2, Side::Middle);
    ASSERT_TRUE(text.delete_unicode(1, 1));
    doc.commit();
    ASSERT_TRUE(text.insert_unicode(0, "x"));
    doc.commit();
    const Frontiers after_delete = doc.oplog_frontiers();
    ASSERT_TRUE(text.delete_unicode(2, 1)); // 'c', after the shallow start
    doc.commit();

    auto blob = doc.export_blob(ExportMode{ExportMode::ShallowSnapshot{after_delete}});
    ASSERT_TRUE(blob.has_value()) << blob.error().to_string();
    auto shallow = KivoDoc::from_snapshot(*blob);
    ASSERT_TRUE(shallow.has_value()) << shallow.error().to_string();
    ASSERT_TRUE(shallow->is_shallow());
    ASSERT_EQ(TextHandler::in_doc(*shallow, kCursorText).to_string(), "xa");

    const auto cleared = shallow->query_pos(*on_b);
    ASSERT_FALSE(cleared.has_value());
    EXPECT_EQ(cleared.error(), CannotFindRelativePosition::HistoryCleared);
    // A removal the shallow history holds is still found.
    expect_answer(*shallow, *on_c, 2, Side::Left, true);
}

TEST(KivoDocHandlerLookup, HandsOutHandlersOfContainersTheDocumentHasAndStopsOnAnyOther) {
    const KivoDoc doc = cursor_doc(1);
    ASSERT_TRUE(doc.text_handler(kCursorText).insert_unicode(0, "ab"));
    ASSERT_TRUE(doc.list_handler(kCursorList).push(KivoValue(std::int64_t(1))));
    ASSERT_TRUE(doc.movable_list_handler(kCursorMovable).push(KivoValue(std::int64_t(2))));
    EXPECT_EQ(TextHandler::in_doc(doc, kCursorText).to_string(), "ab");
    EXPECT_EQ(ints_of(ListHandler(BasicHandler::new_in(kCursorList, doc)).get_value()),
              std::vector<std::int64_t>{1});

    const ContainerID unknown = ContainerID::new_normal(ID(9, 9), ContainerType::Text);
    EXPECT_EQ(test::panic_text([&] { (void)doc.text_handler(unknown); }),
              "assertion failed: self.has_container(&id)");
    EXPECT_FALSE(doc.arena().id_to_idx(unknown).has_value());
    EXPECT_NE(test::panic_text([&] { (void)doc.list_handler(kCursorText); }), "<no panic>");
    EXPECT_NE(test::panic_text([&] { (void)doc.movable_list_handler(kCursorList); }), "<no panic>");
}

} // namespace doc_cursor_tests
} // namespace kivo
