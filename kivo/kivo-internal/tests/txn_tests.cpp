#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/shared_arena.h"
#include "kivo-internal/txn.h"
#include "panic_test_support.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

using kivo::test::panic_text;

class FixedClock final : public WallClock {
public:
    explicit FixedClock(std::int64_t t) : t_(t) {}
    std::int64_t now_ms() const override { return t_; }

private:
    std::int64_t t_;
};

// A small stand-in for the transaction's apply step: converts the raw op in
// the arena and records it with its hint.
struct Harness {
    KivoDoc doc; // holds the handlers of child containers in the diffs
    SharedArena arena = doc.arena();
    TxnOps txn{7, 0, 100};
    ContainerIdx text = arena.register_container(ContainerID::new_root("text", ContainerType::Text));
    ContainerIdx list = arena.register_container(ContainerID::new_root("list", ContainerType::List));
    ContainerIdx map = arena.register_container(ContainerID::new_root("map", ContainerType::Map));

    void apply(ContainerIdx idx, RawOpContent content, EventHint hint) {
        (void)TxnOps::checked_len(content);
        const ID id = txn.next_id();
        Op op = arena.inner_convert_op(std::move(content), id.peer, id.counter, txn.next_lamport(), idx);
        txn.record(std::move(op), std::move(hint));
    }
    void type(std::string_view s, std::uint32_t pos, StyleMeta styles = {}) {
        const auto n = static_cast<std::uint32_t>(utf8::count_chars(s));
        apply(text, RawOpContent{ListOp{ListOp::Insert{ListSlice::from_borrowed_str(s), pos}}},
              EventHint{EventHint::InsertText{pos, n, n, std::move(styles)}});
    }
    std::vector<ContainerDiffEntry> commit() {
        std::vector<Op> ops(txn.local_ops().begin(), txn.local_ops().end());
        CommitChangeView view{txn.peer(), txn.start_counter(), txn.start_lamport(), ops};
        return change_to_diff(view, txn.take_event_hints(), arena, doc.shared_inner());
    }
};

std::string show_text(const Diff& d) {
    const auto& s = std::get<StyledTextDiff>(d.v);
    std::string out;
    for (const auto& it : s.items()) {
        if (it.is_retain()) {
            out +=
                "R" + std::to_string(it.as_retain().retain) + (it.as_retain().attributes.empty() ? "" : "*");
        } else if (it.is_insert()) {
            out += "I" + std::string(it.as_insert().insert.as_str());
        } else {
            out += "D" + std::to_string(it.as_delete().delete_);
        }
        out += " ";
    }
    return out;
}

} // namespace

TEST(KivoEventHint, MergeRules) {
    StyleMeta bold{{{"bold", StyleMetaItem{1, 2, KivoValue(true)}}}};
    StyleMeta italic{{{"bold", StyleMetaItem{1, 2, KivoValue(false)}}}};
    struct Row {
        EventHint a, b;
        bool merge;
    };
    const std::vector<Row> rows = {
        {EventHint::InsertText{0, 2, 2, bold}, EventHint::InsertText{2, 1, 1, bold}, true},
        {EventHint::InsertText{0, 2, 2, bold}, EventHint::InsertText{2, 1, 1, italic}, false},
        {EventHint::InsertText{0, 2, 2, {}}, EventHint::InsertText{3, 1, 1, {}}, false},
        {EventHint::DeleteText{DeleteSpan{5, -1}, 1}, EventHint::DeleteText{DeleteSpan{4, -1}, 1}, true},
        {EventHint::DeleteList{DeleteSpan{2, 1}}, EventHint::DeleteList{DeleteSpan{2, 1}}, true},
        {EventHint::DeleteList{DeleteSpan{2, 1}}, EventHint::DeleteText{DeleteSpan{2, 1}, 1}, false},
        {EventHint::InsertList{3, 1}, EventHint::InsertList{1, 4}, true},
        {EventHint::InsertList{3, 1}, EventHint::InsertList{1, 5}, false},
        {EventHint::Map{"k", KivoValue(1)}, EventHint::Map{"k", KivoValue(1)}, false},
        {EventHint::MarkEnd{}, EventHint::MarkEnd{}, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.a.can_merge(r.b), r.merge);
    }
    EventHint t = EventHint::InsertText{0, 2, 2, bold};
    t.merge_right(EventHint::InsertText{2, 3, 1, bold});
    EXPECT_EQ(std::get<EventHint::InsertText>(t.v).event_len, 5u);
    EXPECT_EQ(t.atom_len(), 3u);
    EventHint d = EventHint::DeleteText{DeleteSpan{5, -1}, 1};
    d.merge_right(EventHint::DeleteText{DeleteSpan{4, -1}, 1});
    EXPECT_EQ(std::get<EventHint::DeleteText>(d.v).span, (DeleteSpan{5, -2}));
    EXPECT_EQ(d.atom_len(), 2u);
    EventHint m = EventHint::MarkEnd{};
    EXPECT_EQ(panic_text([&] { m.merge_right(EventHint::MarkEnd{}); }),
              "internal error: reached a branch that cannot be taken");
}

TEST(KivoEventHint, TypingRunBecomesOneOpOneHintOneInsert) {
    Harness h;
    h.type("a", 4);
    h.type("b", 5);
    h.type("c", 6);
    EXPECT_EQ(h.txn.local_ops().size(), 1u);
    EXPECT_EQ(h.txn.event_hints().hints(h.text).size(), 1u);
    EXPECT_EQ(h.txn.next_counter(), 3);
    EXPECT_EQ(TxnOps::last_id_of(ID(7, h.txn.start_counter()), 3), ID(7, 2));
    auto entries = h.commit();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(show_text(entries[0].diff), "R4 Iabc ");
}

TEST(KivoEventHint, SeparateAndInterleavedEdits) {
    Harness h;
    h.type("x", 0);
    h.type("y", 5);
    EXPECT_EQ(h.txn.local_ops().size(), 2u);
    auto entries = h.commit();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(show_text(entries[0].diff), "Ix ");
    EXPECT_EQ(show_text(entries[1].diff), "R5 Iy ");

    Harness g;
    g.type("A", 0);
    const std::vector<KivoValue> vals = {KivoValue(1)};
    g.apply(g.list, RawOpContent{ListOp{ListOp::Insert{ListSlice::from_borrowed_values(vals), 0}}},
            EventHint{EventHint::InsertList{1, 0}});
    g.type("B", 1);
    EXPECT_EQ(g.txn.local_ops().size(), 3u);
    EXPECT_EQ(g.txn.event_hints().hints(g.text).size(), 1u);
    entries = g.commit();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].container, g.text);
    EXPECT_EQ(show_text(entries[0].diff), "IAB ");
    EXPECT_EQ(std::get<ListDiff>(entries[1].diff.v), ListDiff().replace({ValueOrHandler(KivoValue(1))}, 0));
}

TEST(KivoEventHint, OneOpSplitAcrossHints) {
    Harness h;
    StyleMeta bold{{{"bold", StyleMetaItem{1, 7, KivoValue(true)}}}};
    h.type("a", 0);
    h.type("bc", 1, bold); // continues the op, not the hint
    ASSERT_EQ(h.txn.local_ops().size(), 1u);
    ASSERT_EQ(h.txn.event_hints().hints(h.text).size(), 2u);
    auto entries = h.commit();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(show_text(entries[0].diff), "Ia ");
    EXPECT_EQ(show_text(entries[1].diff), "R1 Ibc ");
    const auto& styled = std::get<StyledTextDiff>(entries[1].diff.v);
    EXPECT_EQ(styled.items()[1].as_insert().attributes, bold);
}

TEST(KivoEventHint, ListMapAndMarkConversions) {
    Harness h;
    const ContainerID child = ContainerID::new_normal(ID(7, 50), ContainerType::Text);
    h.apply(h.list, RawOpContent{ListOp{ListOp::Set{IdLp(1, 1), KivoValue(child)}}},
            EventHint{EventHint::SetList{0, KivoValue(child)}});
    h.apply(h.list, RawOpContent{ListOp::new_del(ID(1, 0), 3, -2)},
            EventHint{EventHint::DeleteList{DeleteSpan{3, -2}}});
    h.apply(h.list, RawOpContent{ListOp{ListOp::Move{1, 3, IdLp(1, 2)}}},
            EventHint{EventHint::Move{KivoValue("m"), 1, 3}});
    h.apply(h.map, RawOpContent{MapSet{"gone", std::nullopt}},
            EventHint{EventHint::Map{"gone", std::nullopt}});
    h.apply(h.text, RawOpContent{ListOp{ListOp::StyleStart{0, 2, "bold", KivoValue(true), 0}}},
            EventHint{EventHint::Mark{0, 2, "bold", KivoValue(true)}});
    h.apply(h.text, RawOpContent{ListOp{ListOp::StyleEnd{}}}, EventHint{EventHint::MarkEnd{}});
    h.apply(h.text, RawOpContent{ListOp::new_del(ID(1, 0), 3, -2)},
            EventHint{EventHint::DeleteText{DeleteSpan{3, -2}, 2}});
    auto entries = h.commit();
    ASSERT_EQ(entries.size(), 6u);
    // Set at index 0: no leading retain, the container value became a handler.
    const auto& set = std::get<ListDiff>(entries[0].diff.v);
    ASSERT_EQ(set.items.size(), 1u);
    const auto& rep = std::get<ListDiffItem::Replace>(set.items[0].v);
    EXPECT_EQ(rep.delete_, 1u);
    ASSERT_TRUE(rep.values[0].is_handler());
    EXPECT_EQ(rep.values[0].as_handler()->container_idx(), h.arena.id_to_idx(child));
    EXPECT_EQ(std::get<ListDiff>(entries[1].diff.v), ListDiff().retain(2).replace({}, 2));
    EXPECT_EQ(std::get<ListDiff>(entries[2].diff.v), ListDiff().retain(1).replace({}, 1).retain(2).replace(
                                                         {ValueOrHandler(KivoValue("m"))}, 0, true));
    const auto& map = std::get<ResolvedMapDelta>(entries[3].diff.v);
    EXPECT_EQ(map.updated.at("gone").value, std::nullopt);
    EXPECT_EQ(map.updated.at("gone").idlp, IdLp(7, 104)); // Lamport of the op: 100 + counter 4
    EXPECT_EQ(show_text(entries[4].diff), "R2* ");
    const auto& mark = std::get<StyledTextDiff>(entries[4].diff.v).items()[0].as_retain().attributes;
    EXPECT_EQ(mark.styles.at("bold"), (StyleMetaItem{105, 7, KivoValue(true)}));
    EXPECT_EQ(show_text(entries[5].diff), "R2 D2 ");
    auto state = wrap_for_state(std::move(entries));
    EXPECT_EQ(state.size(), 6u);
    EXPECT_EQ(state[0].diff_mode, DiffMode::Linear);
    EXPECT_FALSE(state[0].bring_back);
}

TEST(KivoEventHint, BrokenPairingsStop) {
    SharedArena arena;
    const ContainerIdx t = arena.register_container(ContainerID::new_root("t", ContainerType::Text));
    auto [slice, range] = arena.alloc_str_with_slice("abc");
    const std::vector<Op> ops = {
        Op{0, t, InnerContent{InnerListOp{InnerListOp::InsertText{slice, range.first, 3, 0}}}}};
    CommitChangeView view{1, 0, 0, ops};
    // Containers are walked by their hints: ops without any hint give nothing.
    EXPECT_TRUE(change_to_diff(view, EventHintTable{}, arena, nullptr).empty());
    // A hint of no atoms cannot take an op.
    EventHintTable short_hint;
    short_hint.add(t, EventHint{EventHint::InsertText{0, 0, 0, {}}});
    EXPECT_NE(panic_text([&] {
                  (void)change_to_diff(view, short_hint, arena, nullptr);
              }).find("Op/hint length mismatch"),
              std::string::npos);
    EventHintTable one;
    one.add(t, EventHint{EventHint::InsertText{0, 1, 1, {}}});
    one.add(t, EventHint{EventHint::InsertText{5, 1, 1, {}}});
    const std::vector<Op> two = {ops[0].slice(0, 1), ops[0].slice(1, 2), ops[0].slice(2, 3)};
    CommitChangeView view2{1, 0, 0, two};
    EXPECT_EQ(panic_text([&] { (void)change_to_diff(view2, one, arena, nullptr); }),
              "internal error: reached a branch that cannot be taken: Missing hint for op");
    EventHintTable wrong;
    wrong.add(t, EventHint{EventHint::InsertList{3, 0}});
    const std::string wrong_text = panic_text([&] { (void)change_to_diff(view, wrong, arena, nullptr); });
    EXPECT_EQ(wrong_text.rfind("missing list insert content of a list insert op (", 0), 0u) << wrong_text;
    // Hints of a container without ops are dropped.
    EventHintTable stray;
    stray.add(ContainerIdx::from_index_and_type(9, ContainerType::Map),
              EventHint{EventHint::Map{"k", KivoValue(1)}});
    EXPECT_TRUE(change_to_diff(CommitChangeView{1, 0, 0, {}}, stray, arena, nullptr).empty());
    EXPECT_EQ(panic_text([] {
                  (void)TxnOps::checked_len(
                      RawOpContent{ListOp{ListOp::Insert{ListSlice::from_borrowed_str(""), 0}}});
              }),
              "assertion failed: len > 0");
}

TEST(KivoTxn, TimestampsAndOptions) {
    EXPECT_EQ(choose_commit_timestamp(10, true, FixedClock(0), 20), 20);
    EXPECT_EQ(choose_commit_timestamp(std::nullopt, true, FixedClock(1'700'000'000'499), 0), 1'700'000'000);
    EXPECT_EQ(choose_commit_timestamp(std::nullopt, true, FixedClock(1'700'000'000'500), 0), 1'700'000'001);
    EXPECT_EQ(choose_commit_timestamp(std::nullopt, false, FixedClock(5'000), 0), 0);
    EXPECT_EQ(choose_commit_timestamp(std::nullopt, false, FixedClock(5'000), 33), 33);

    struct FakeChange {
        std::shared_ptr<const std::string> commit_msg;
        Timestamp timestamp = 20;
    } change;
    ChangeModifier modifier;
    modifier.modify_change(change);
    EXPECT_EQ(change.timestamp, 20); // unset values leave the change alone
    EXPECT_EQ(change.commit_msg, nullptr);
    modifier.set_timestamp(5).set_message("hello");
    modifier.modify_change(change);
    EXPECT_EQ(change.timestamp, 5);
    EXPECT_EQ(*change.commit_msg, "hello");
    ChangeModifier now;
    now.set_timestamp_now(FixedClock(2'600));
    EXPECT_EQ(now.pending_timestamp(), 3);

    TxnCommitFields fields;
    EXPECT_EQ(fields.empty_commit_options().origin, std::nullopt);
    CommitOptions opts;
    opts.origin = InternalString("sync");
    opts.set_commit_msg("m");
    opts.timestamp = 9;
    fields.fill_unset_options(opts);
    EXPECT_EQ(fields.origin, InternalString("sync"));
    CommitOptions other;
    other.origin = InternalString("ui");
    fields.fill_unset_options(other);
    EXPECT_EQ(fields.origin, InternalString("sync"));
    CommitOptions out = fields.empty_commit_options();
    EXPECT_TRUE(out.immediate_renew);
    EXPECT_EQ(out.timestamp, 9);
    EXPECT_EQ(**out.commit_msg, "m");
    fields.set_options(CommitOptions{});
    EXPECT_TRUE(fields.origin.empty());
    EXPECT_EQ(fields.msg, nullptr);
    EXPECT_EQ(fields.timestamp, std::nullopt);
    EXPECT_EQ(TxnOps::last_id_of(ID(1, 2147483646), 5), ID(1, 2147483647));
}

namespace {

// One map-set on the root map "m" through the document's open transaction.
std::expected<void, KivoError> put(const KivoDoc& doc, std::string_view key) {
    const ContainerIdx m = doc.arena().register_container(ContainerID::new_root("m", ContainerType::Map));
    const KivoValue v(1.0);
    return doc.with_txn([&](Transaction& txn) {
        return txn.apply_local_op(doc.inner(), m, RawOpContent(MapSet{InternalString(key), v}),
                                  EventHint(EventHint::Map{InternalString(key), v}));
    });
}

Timestamp timestamp_of(const KivoDoc& doc, ID id) {
    auto oplog = doc.inner().oplog.lock();
    auto change = (*oplog)->get_change_at(id);
    return change ? (*change)->timestamp : -1;
}

// A document of peer 2 that has received one change of peer 1 made at
// `floor`: a commit on top of it is never earlier.
KivoDoc doc_on_change_at(Timestamp floor) {
    KivoDoc first;
    EXPECT_TRUE(first.set_peer_id(1).has_value());
    first.start_auto_commit();
    EXPECT_TRUE(put(first, "a").has_value());
    first.set_next_commit_timestamp(floor);
    first.commit();
    KivoDoc doc;
    EXPECT_TRUE(doc.set_peer_id(2).has_value());
    EXPECT_TRUE(doc.import(*first.export_blob(ExportMode{ExportMode::Snapshot{}})).has_value());
    doc.start_auto_commit();
    return doc;
}

} // namespace

// The floor (the newest timestamp of the changes a commit builds on) is
// applied to the chosen timestamp, explicit ones included, before the
// pre-commit subscribers run: they see the floored value, and a timestamp
// they set is taken as it is.
TEST(KivoTxn, CommitTimestampsTakeTheFloorBeforeThePreCommitHook) {
    struct Row {
        const char* name;
        Timestamp floor;
        std::optional<Timestamp> explicit_ts;
        std::optional<Timestamp> from_hook;
        Timestamp seen_by_hook;
        Timestamp committed;
    };
    const std::vector<Row> rows = {
        {"explicit below the floor", 20, 10, std::nullopt, 20, 20},
        {"explicit above the floor", 20, 30, std::nullopt, 30, 30},
        {"none, timestamps not recorded", 20, std::nullopt, std::nullopt, 20, 20},
        {"the hook's below the floor", 20, std::nullopt, 5, 20, 5},
        {"the hook's over an explicit one", 20, 10, 7, 20, 7},
        {"a change at 0 below it", 0, std::nullopt, std::nullopt, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KivoDoc doc = doc_on_change_at(row.floor);
        std::vector<Timestamp> seen;
        Subscription hook = doc.subscribe_pre_commit([&](const PreCommitCallbackPayload& p) {
            seen.push_back(p.change_meta.timestamp);
            if (row.from_hook) {
                p.modifier.set_timestamp(*row.from_hook);
            }
            return true;
        });
        ASSERT_TRUE(put(doc, "b").has_value());
        if (row.explicit_ts) {
            doc.set_next_commit_timestamp(*row.explicit_ts);
        }
        doc.commit();
        EXPECT_EQ(seen, std::vector<Timestamp>{row.seen_by_hook});
        EXPECT_EQ(timestamp_of(doc, ID(2, 0)), row.committed);
    }
}

// An empty commit hands its options on and changes nothing: no change, no
// version, and the on-commit callback is not called. A commit with ops
// calls it once with the committed span.
TEST(KivoTxn, AnEmptyCommitDoesNotCallTheOnCommitCallback) {
    KivoDoc doc;
    ASSERT_TRUE(doc.set_peer_id(3).has_value());
    doc.start_auto_commit();
    std::vector<IdSpan> calls;
    const auto install = [&] {
        KivoDoc::TxnGuard slot = doc.inner().txn.lock();
        ASSERT_TRUE(slot->has_value());
        (*slot)->set_on_commit([&](const IdSpan& span) { calls.push_back(span); });
    };
    install();
    doc.commit();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(doc.oplog_frontiers().empty());

    install();
    ASSERT_TRUE(put(doc, "a").has_value());
    ASSERT_TRUE(put(doc, "b").has_value());
    doc.commit();
    EXPECT_EQ(calls, std::vector<IdSpan>{IdSpan(3, 0, 2)});
}

// The state holds one transaction at a time: opening a second one while
// the automatic one is open stops, and the open one stays usable.
TEST(KivoTxn, OpeningASecondTransactionStops) {
    KivoDoc doc;
    doc.start_auto_commit();
    ASSERT_TRUE(put(doc, "a").has_value());
    EXPECT_EQ(panic_text([&] { (void)doc.txn_with_origin("second"); }),
              "Cannot start a transaction while another one is in progress");
    ASSERT_TRUE(put(doc, "b").has_value());
    doc.commit();
    EXPECT_EQ(doc.oplog_vv().get(doc.peer_id()), std::optional<Counter>(2));
}
