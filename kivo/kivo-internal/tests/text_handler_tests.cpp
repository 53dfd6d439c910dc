#include "kivo-internal/handler/text_handler.h"

#include "kivo-internal/handler/handler.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/value.h"

#include "kivo-internal/utils/string_slice.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace kivo {
namespace {

const ContainerID kText = ContainerID::new_root("t", ContainerType::Text);

// A document whose style configuration is the usual rich-text one (bold,
// italic and underline grow after, link, highlight, comment and code not).
KivoDoc styled_doc() {
    KivoDoc doc;
    const Configure& config = doc.config();
    std::unique_lock lock(*config.text_style_lock);
    *config.text_style_config = StyleConfigMap::default_rich_text_config();
    return doc;
}

// A text of a fresh document, and a detached text, holding the same start.
struct TextPair {
    KivoDoc doc = styled_doc();
    TextHandler attached = TextHandler::in_doc(doc, kText);
    TextHandler detached = TextHandler::new_detached();

    explicit TextPair(std::string_view start = "") {
        EXPECT_TRUE(attached.insert_unicode(0, start).has_value());
        EXPECT_TRUE(detached.insert_unicode(0, start).has_value());
    }
    // Runs f on both; the results must agree.
    template <class F>
    auto both(F&& f) {
        auto a = f(attached);
        auto d = f(detached);
        EXPECT_EQ(a.has_value(), d.has_value());
        if constexpr (!std::is_void_v<typename decltype(a)::value_type>) {
            if (a && d) {
                EXPECT_EQ(*a, *d);
            }
        }
        if (!a && !d) {
            // The texts differ only in the location of the failed check.
            EXPECT_EQ(a.error().index(), d.error().index()) << a.error().to_string();
        }
        EXPECT_EQ(attached.to_string(), detached.to_string());
        return a;
    }
};

std::u32string scalars(std::string_view s) {
    std::u32string out;
    for (std::uint32_t c : text_update::to_scalars(s)) {
        out.push_back(char32_t(c));
    }
    return out;
}

// Bytes and UTF-16 units of the first `n` scalar values, counted without
// the engine.
std::size_t utf8_units(const std::u32string& s, std::size_t n) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        out += s[i] < 0x80 ? 1 : s[i] < 0x800 ? 2 : s[i] < 0x10000 ? 3 : 4;
    }
    return out;
}
std::size_t utf16_units(const std::u32string& s, std::size_t n) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        out += s[i] >= 0x10000 ? 2 : 1;
    }
    return out;
}
std::size_t in_unit(const std::u32string& s, std::size_t n, PosType unit) {
    return unit == PosType::Bytes ? utf8_units(s, n) : unit == PosType::Utf16 ? utf16_units(s, n) : n;
}

std::string utf8_of(char32_t c) {
    std::string out;
    utf8::append_char(out, std::uint32_t(c));
    return out;
}

template <class T>
KivoError error_of(const std::expected<T, KivoError>& r) {
    EXPECT_FALSE(r.has_value());
    return r ? KivoError(KivoError::Unknown{"no error"}) : r.error();
}

const std::vector<std::string> kTexts = {
    "hello",                                // ASCII
    "h\xC3\xA9llo w\xC3\xB6rld",            // two-byte characters
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", // three-byte characters
    "a\xF0\x9F\x98\x80"
    "b", // an astral character (a surrogate pair in UTF-16)
    "\xF0\x9F\x98\x80\xF0\x9D\x84\x9E\xE2\x82\xAC"
    "x\xF0\x9F\x98\x80", // astral, euro, ASCII
};

constexpr PosType kUnits[] = {PosType::Bytes, PosType::Unicode, PosType::Utf16, PosType::Event};

// Lengths, conversions, characters and slices of each text agree with the
// units counted by hand, attached and detached, with and without a style
// anchor inside the text.
TEST(TextHandlerPositions, EveryUnitAgreesWithHandCountedOffsets) {
    for (const std::string& text : kTexts) {
        for (bool styled : {false, true}) {
            SCOPED_TRACE(text + (styled ? " (styled)" : ""));
            TextPair p(text);
            const std::u32string s = scalars(text);
            const std::size_t n = s.size();
            if (styled) {
                ASSERT_TRUE(p.attached.mark(1, n, "bold", KivoValue(true)).has_value());
                ASSERT_TRUE(p.detached.mark(1, n, "bold", KivoValue(true)).has_value());
            }
            for (const TextHandler& h : {p.attached, p.detached}) {
                EXPECT_EQ(h.len_unicode(), n);
                EXPECT_EQ(h.len_utf8(), text.size());
                EXPECT_EQ(h.len_utf16(), utf16_units(s, n));
                EXPECT_EQ(h.len_in(PosType::Event), n);
                EXPECT_EQ(h.len_in(PosType::Entity), n + (styled ? 2 : 0));
                EXPECT_EQ(h.to_string(), text);
                for (std::size_t i = 0; i <= n; ++i) {
                    for (PosType from : kUnits) {
                        for (PosType to : kUnits) {
                            EXPECT_EQ(h.convert_pos(in_unit(s, i, from), from, to), in_unit(s, i, to))
                                << i << " " << from << " -> " << to;
                        }
                    }
                    for (PosType unit : kUnits) {
                        if (i < n) {
                            EXPECT_EQ(h.char_at(in_unit(s, i, unit), unit), s[i]) << i << " " << unit;
                        }
                        for (std::size_t j = i; j <= n; ++j) {
                            std::string expected;
                            for (std::size_t k = i; k < j; ++k) {
                                expected += utf8_of(s[k]);
                            }
                            EXPECT_EQ(h.slice(in_unit(s, i, unit), in_unit(s, j, unit), unit), expected);
                        }
                    }
                }
                EXPECT_EQ(h.convert_pos(text.size() + 1, PosType::Bytes, PosType::Unicode), std::nullopt);
                EXPECT_EQ(h.convert_pos(1, PosType::Entity, PosType::Unicode), std::nullopt);
                EXPECT_EQ(h.convert_pos(1, PosType::Unicode, PosType::Entity), std::nullopt);
                EXPECT_EQ(h.convert_pos(99, PosType::Unicode, PosType::Unicode), 99u);
            }
        }
    }
}

TEST(TextHandlerPositions, ReadsOutsideTheTextAreRefusedWithTheirTexts) {
    TextPair p("a\xF0\x9F\x98\x80"
               "b");
    for (const TextHandler& h : {p.attached, p.detached}) {
        const KivoError at_end = error_of(h.char_at(3, PosType::Unicode));
        ASSERT_TRUE(at_end.is<KivoError::OutOfBound>());
        EXPECT_EQ(at_end.as<KivoError::OutOfBound>()->pos, 3u);
        EXPECT_EQ(at_end.as<KivoError::OutOfBound>()->len, 3u);
        EXPECT_TRUE(at_end.to_string().starts_with(
            "Index out of bound. The given pos is 3, but the length is 3. Position: "))
            << at_end.to_string();
        EXPECT_TRUE(at_end.to_string().find("text_handler.cpp:") != std::string::npos);
        EXPECT_TRUE(error_of(h.char_at(4, PosType::Utf16)).is<KivoError::OutOfBound>());
        EXPECT_EQ(h.slice(7, 7, PosType::Bytes), std::string());
        const KivoError reversed = error_of(h.slice(3, 2, PosType::Unicode));
        EXPECT_EQ(reversed.to_string(), "The end index cannot be less than the start index");
        EXPECT_EQ(error_of(h.slice(0, 7, PosType::Bytes)).as<KivoError::OutOfBound>()->len, 6u);
        EXPECT_EQ(h.convert_pos(1, PosType::Unicode, PosType::Bytes), 1u);
    }
    TextPair astral("\xF0\x9F\x98\x80");
    EXPECT_EQ(astral.attached.convert_pos(1, PosType::Unicode, PosType::Bytes), 4u);
    EXPECT_EQ(astral.detached.convert_pos(1, PosType::Unicode, PosType::Utf16), 2u);
}

// ---- editing ------------------------------------------------------------------

struct EditCase {
    const char* name;
    std::function<std::expected<void, KivoError>(const TextHandler&)> edit;
    std::string text_after;                 // when the edit succeeds
    std::optional<std::size_t> error_index; // the KivoError variant expected
};

// Insertions and deletions in each unit, on a, U+1F600, b: splitting the
// surrogate pair or the four bytes of U+1F600 is refused with the unit's
// error, out of range with OutOfBound; attached and detached agree.
TEST(TextHandlerEditing, EachUnitInsertsAndDeletesWholeCharactersOnly) {
    const std::string start = "a\xF0\x9F\x98\x80"
                              "b";
    const std::string smile = "\xF0\x9F\x98\x80";
    const auto utf8_err = KivoError(KivoError::UTF8InUnicodeCodePoint{}).index();
    const auto utf16_err = KivoError(KivoError::UTF16InUnicodeCodePoint{}).index();
    const auto oob = KivoError(KivoError::OutOfBound{}).index();
    const std::vector<EditCase> cases = {
        {"unicode 2", [](const TextHandler& h) { return h.insert_unicode(2, "x"); }, "a" + smile + "xb", {}},
        {"utf16 3", [](const TextHandler& h) { return h.insert_utf16(3, "x"); }, "a" + smile + "xb", {}},
        {"bytes 5", [](const TextHandler& h) { return h.insert_utf8(5, "x"); }, "a" + smile + "xb", {}},
        {"event 1",
         [](const TextHandler& h) { return h.insert(1, "x", PosType::Event); },
         "ax" + smile + "b",
         {}},
        {"utf16 inside the pair", [](const TextHandler& h) { return h.insert_utf16(2, "x"); }, start,
         utf16_err},
        {"bytes inside the character", [](const TextHandler& h) { return h.insert_utf8(2, "x"); }, start,
         utf8_err},
        {"bytes at its last byte", [](const TextHandler& h) { return h.insert_utf8(4, "x"); }, start,
         utf8_err},
        {"append", [&](const TextHandler& h) { return h.insert_unicode(3, smile); }, start + smile, {}},
        {"past the end", [](const TextHandler& h) { return h.insert_unicode(4, "x"); }, start, oob},
        {"utf16 past the end", [](const TextHandler& h) { return h.insert_utf16(5, "x"); }, start, oob},
        {"empty text anywhere", [](const TextHandler& h) { return h.insert_unicode(0, ""); }, start, {}},
        {"delete the pair", [](const TextHandler& h) { return h.delete_utf16(1, 2); }, "ab", {}},
        {"delete its bytes", [](const TextHandler& h) { return h.delete_utf8(1, 4); }, "ab", {}},
        {"delete half the pair", [](const TextHandler& h) { return h.delete_utf16(1, 1); }, start, utf16_err},
        {"delete from inside", [](const TextHandler& h) { return h.delete_utf8(3, 3); }, start, utf8_err},
        {"delete unicode", [](const TextHandler& h) { return h.delete_unicode(0, 2); }, "b", {}},
        {"delete nothing past the end",
         [](const TextHandler& h) { return h.delete_unicode(9, 0); },
         start,
         {}},
        {"push_str appends", [](const TextHandler& h) { return h.push_str("!"); }, start + "!", {}},
        {"splice_utf16", [](const TextHandler& h) { return h.splice_utf16(1, 2, "-"); }, "a-b", {}},
        {"splice_utf8", [](const TextHandler& h) { return h.splice_utf8(0, 5, "z"); }, "zb", {}},
        {"clear", [](const TextHandler& h) { return h.clear(); }, "", {}},
        {"invalid UTF-8", [](const TextHandler& h) { return h.insert_unicode(0, "\xFF"); }, start,
         KivoError(KivoError::ArgErr{}).index()},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextPair p(start);
        const auto r = p.both([&](const TextHandler& h) { return c.edit(h); });
        if (c.error_index) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().index(), *c.error_index) << r.error().to_string();
        } else {
            EXPECT_TRUE(r.has_value()) << r.error().to_string();
        }
        EXPECT_EQ(p.attached.to_string(), c.text_after);
    }
    EXPECT_EQ(KivoError(KivoError::UTF8InUnicodeCodePoint{2}).to_string(),
              "Cannot insert or delete utf-8 in the middle of the codepoint in Unicode");
    EXPECT_EQ(KivoError(KivoError::UTF16InUnicodeCodePoint{2}).to_string(),
              "Cannot insert or delete utf-16 in the middle of the codepoint in Unicode");
}

TEST(TextHandlerEditing, RangesBeyondTheEndDifferBetweenTheForms) {
    TextPair p("a\xF0\x9F\x98\x80"
               "b");
    const KivoError e = error_of(p.attached.delete_utf16(3, 5));
    ASSERT_TRUE(e.is<KivoError::OutOfBound>());
    EXPECT_EQ(e.as<KivoError::OutOfBound>()->pos, 8u);
    EXPECT_EQ(e.as<KivoError::OutOfBound>()->len, 3u); // the length in events
    EXPECT_TRUE(p.detached.delete_utf16(3, 5).has_value());
    EXPECT_EQ(p.detached.to_string(), p.attached.to_string());

    const KivoError past = error_of(p.attached.insert_unicode(4, "x"));
    EXPECT_EQ(past.as<KivoError::OutOfBound>()->pos, 4u);
    EXPECT_EQ(past.as<KivoError::OutOfBound>()->len, 3u);
    EXPECT_TRUE(error_of(p.attached.delete_unicode(SIZE_MAX, 2)).is<KivoError::OutOfBound>());
}

TEST(TextHandlerEditing, SpliceReturnsTheRemovedTextAndKeepsTheDeletionWhenTheInsertFails) {
    TextPair p("abc");
    EXPECT_EQ(p.both([](const TextHandler& h) { return h.splice(0, 1, "Z", PosType::Unicode); }), "a");
    EXPECT_EQ(p.attached.to_string(), "Zbc");
    // The removed range is read first, so a range beyond the end changes nothing.
    EXPECT_FALSE(p.attached.splice(2, 5, "x", PosType::Unicode).has_value());
    EXPECT_EQ(p.attached.to_string(), "Zbc");
    const auto r = p.both([](const TextHandler& h) { return h.splice(1, 2, "\xFF", PosType::Unicode); });
    EXPECT_FALSE(r.has_value());
    EXPECT_EQ(p.attached.to_string(), "Z");
}

TEST(TextHandlerEditing, ClearKeepsStyleAnchorsSoTheTextIsNotEmpty) {
    TextPair p("abcd");
    EXPECT_FALSE(p.attached.is_empty());
    for (const TextHandler& h : {p.attached, p.detached}) {
        ASSERT_TRUE(h.mark(1, 3, "bold", KivoValue(true)).has_value());
        ASSERT_TRUE(h.clear().has_value());
        EXPECT_EQ(h.len_unicode(), 0u);
        EXPECT_EQ(h.len_in(PosType::Entity), 2u);
        EXPECT_FALSE(h.is_empty());
    }
    EXPECT_TRUE(TextHandler::new_detached().is_empty());
    EXPECT_TRUE(TextHandler::in_doc(KivoDoc(), kText).is_empty());
}

// Applies the text diffs of every event to a string.
struct EventText {
    KivoValue text = KivoValue(KivoStringValue(std::string()));
    Subscription sub;
    explicit EventText(const KivoDoc& doc) {
        sub = doc.subscribe_root([this](const DocDiff& e) {
            for (const ContainerDiffEvent& d : e.diffs) {
                if (d.id == kText) {
                    apply_diff(text, std::span(&d.diff, 1));
                }
            }
        });
    }
    std::string str() const { return std::string(text.as_string()->as_str()); }
};

// The operations and event hints the handler writes: the events rebuild the
// text, and a second document importing the history holds the same text
// with the same styles.
TEST(TextHandlerEditing, OperationsAndEventsRebuildTheTextElsewhere) {
    KivoDoc doc = styled_doc();
    EventText local(doc);
    const TextHandler t = TextHandler::in_doc(doc, kText);
    ASSERT_TRUE(t.insert_unicode(0, "h\xC3\xA9llo \xF0\x9F\x98\x80 world").has_value());
    ASSERT_TRUE(t.mark(2, 9, "bold", KivoValue(true)).has_value());
    ASSERT_TRUE(t.mark(4, 6, "link", KivoValue("x")).has_value());
    doc.commit();
    EXPECT_EQ(local.str(), t.to_string());
    // Across both anchors of each style: one delete per run, last first.
    ASSERT_TRUE(t.delete_unicode(1, 9).has_value());
    ASSERT_TRUE(t.insert_utf16(1, "\xF0\x9F\x98\x80!").has_value());
    ASSERT_TRUE(t.delete_utf8(0, 1).has_value());
    doc.commit();
    EXPECT_EQ(t.to_string(), "\xF0\x9F\x98\x80!rld");
    EXPECT_EQ(local.str(), t.to_string());

    KivoDoc other;
    EventText remote(other);
    auto blob = doc.export_blob(ExportMode{ExportMode::Snapshot{}});
    ASSERT_TRUE(blob.has_value());
    ASSERT_TRUE(other.import(*blob).has_value());
    const TextHandler o = TextHandler::in_doc(other, kText);
    EXPECT_EQ(o.to_string(), t.to_string());
    EXPECT_EQ(o.get_delta(), t.get_delta());
    EXPECT_EQ(remote.str(), t.to_string());
}

TEST(TextHandlerEditing, ReadOnlyDocumentRefusesEveryChangeEvenAnEmptyOne) {
    KivoDoc doc = styled_doc();
    const TextHandler t = TextHandler::in_doc(doc, kText);
    ASSERT_TRUE(t.insert_unicode(0, "abc").has_value());
    {
        auto [options, slot] = doc.commit_then_stop();
        doc.set_detached(true);
    }
    const std::string text =
        "Auto commit has not started. The doc is readonly when detached and detached editing is not enabled.";
    EXPECT_EQ(error_of(t.insert_unicode(0, "x")).to_string(), text);
    EXPECT_EQ(error_of(t.delete_unicode(5, 0)).to_string(), text);
    EXPECT_EQ(error_of(t.mark(0, 1, "bold", KivoValue(true))).to_string(), text);
    const auto up = t.update("abXc", {});
    ASSERT_FALSE(up.has_value());
    ASSERT_NE(up.error().refused(), nullptr);
    EXPECT_EQ(up.error().to_string(), text);
    EXPECT_EQ(t.to_string(), "abc");

    doc.set_detached_editing(true);
    EXPECT_TRUE(t.insert_unicode(3, "d").has_value());
    EXPECT_EQ(t.to_string(), "abcd");
}

TEST(TextHandlerEditing, TransactionFormsRefuseADetachedText) {
    KivoDoc doc = styled_doc();
    auto txn = doc.txn_with_origin("");
    ASSERT_TRUE(txn.has_value());
    const TextHandler d = TextHandler::new_detached();
    const std::string text =
        "The given method (inner_state) is not allowed when the container is detached. You "
        "should insert the container to the doc first.";
    EXPECT_EQ(error_of(d.insert_with_txn(*txn, 0, "x", PosType::Unicode)).to_string(), text);
    EXPECT_EQ(error_of(d.delete_with_txn(*txn, 0, 1, PosType::Unicode)).is<KivoError::OutOfBound>(), true);
    ASSERT_TRUE(d.insert_unicode(0, "ab").has_value());
    EXPECT_EQ(error_of(d.delete_with_txn(*txn, 0, 1, PosType::Unicode)).to_string(), text);
    EXPECT_EQ(error_of(d.mark_with_txn(*txn, 0, 1, "bold", KivoValue(true))).to_string(), text);
    EXPECT_TRUE(d.insert_with_txn(*txn, 9, "", PosType::Unicode).has_value()); // nothing to write
    EXPECT_TRUE(txn->is_empty());
    EXPECT_EQ(d.version_id(), std::nullopt);
    EXPECT_FALSE(d.is_deleted());
    EXPECT_EQ(d.id(), detached_placeholder_id(ContainerType::Text));
    EXPECT_EQ(d.container_idx(), ContainerIdx::from_raw(kDetachedContainerIdx));
    EXPECT_EQ(d.doc(), std::nullopt);
}

TEST(TextHandlerEditing, CursorsAtTheEdgesAndInside) {
    KivoDoc doc = styled_doc();
    const TextHandler t = TextHandler::in_doc(doc, kText);
    const auto empty = t.get_cursor(0, Side::Middle);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->id, std::nullopt);
    EXPECT_EQ(empty->side, Side::Left);
    EXPECT_EQ(empty->container, kText);
    ASSERT_TRUE(t.insert_unicode(0, "ab").has_value());
    const auto end = t.get_cursor(2, Side::Left);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->id, std::nullopt);
    EXPECT_EQ(end->side, Side::Right);
    EXPECT_EQ(end->origin_pos, 2u);
    const auto inside = t.get_cursor(1, Side::Middle);
    ASSERT_TRUE(inside.has_value());
    EXPECT_EQ(inside->id, ID(doc.peer_id(), 1));
    EXPECT_EQ(inside->origin_pos, 1u);
    EXPECT_EQ(TextHandler::new_detached().get_cursor(0, Side::Left), std::nullopt);
    ASSERT_TRUE(t.mark(0, 1, "bold", KivoValue(true)).has_value());
    EXPECT_EQ(t.event_index_of_entity(3), 1u); // start anchor, a, end anchor
    EXPECT_EQ(t.event_index_of_entity(0), 0u);
}

TEST(TextHandlerEditing, VersionIdCountsAppliedOperations) {
    KivoDoc doc = styled_doc();
    const TextHandler t = TextHandler::in_doc(doc, kText);
    EXPECT_EQ(t.version_id(), 0u);
    ASSERT_TRUE(t.insert_unicode(0, "ab").has_value());
    ASSERT_TRUE(t.delete_unicode(0, 1).has_value());
    EXPECT_EQ(t.version_id(), 2u);
    t.check();
    EXPECT_FALSE(t.is_deleted());
}

// ---- marks and deltas ---------------------------------------------------------

std::vector<TextDelta> ins(std::vector<std::pair<std::string, std::optional<KivoMapValue::Map>>> items) {
    std::vector<TextDelta> out;
    for (auto& [text, attrs] : items) {
        out.push_back(TextDelta{TextDelta::Insert{text, attrs}});
    }
    return out;
}

const KivoMapValue::Map kBold = {{"bold", KivoValue(true)}};

// Text typed at the edges of a styled range takes the style by the key's
// expand rule: bold grows after, link not at all in a document, and a
// removed bold keeps its range from growing. A detached text has no
// configuration: its link grows after like bold.
TEST(TextHandlerMarks, TypingAtTheEdgesFollowsTheExpandRules) {
    TextPair p("abcd");
    const KivoMapValue::Map link = {{"link", KivoValue("u")}};
    struct Row {
        const char* name;
        TextHandler h;
        std::vector<TextDelta> expected;
    };
    const std::vector<Row> rows = {
        {"attached", p.attached,
         ins({{"a", link}, {"ZY", std::nullopt}, {"bcX", kBold}, {"d", std::nullopt}})},
        {"detached", p.detached,
         ins({{"aZ", link}, {"Y", std::nullopt}, {"bcX", kBold}, {"d", std::nullopt}})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TextHandler& h = row.h;
        ASSERT_TRUE(h.mark(1, 3, "bold", KivoValue(true)).has_value());
        ASSERT_TRUE(h.insert_unicode(3, "X").has_value()); // after bold: grows
        ASSERT_TRUE(h.insert_unicode(1, "Y").has_value()); // before bold: does not
        ASSERT_TRUE(h.mark(0, 1, "link", KivoValue("u")).has_value());
        ASSERT_TRUE(h.insert_unicode(1, "Z").has_value()); // after link
        EXPECT_EQ(h.get_delta(), row.expected);
    }
    // Unmarking the middle splits the run; the range slices the same way.
    for (const TextHandler& h : {p.attached, p.detached}) {
        ASSERT_TRUE(h.unmark(4, 5, "bold").has_value());
        const auto part = h.slice_delta(3, 6, PosType::Unicode);
        ASSERT_TRUE(part.has_value());
        EXPECT_EQ(*part, ins({{"b", kBold}, {"c", std::nullopt}, {"X", kBold}}));
        EXPECT_EQ(error_of(h.slice_delta(3, 2, PosType::Unicode)).index(),
                  KivoError(KivoError::EndIndexLessThanStartIndex{}).index());
        EXPECT_TRUE(error_of(h.slice_delta(0, 99, PosType::Unicode)).is<KivoError::OutOfBound>());
    }
}

// A fresh document knows the preset style keys without being configured.
TEST(TextHandlerMarks, AFreshDocumentMarksThePresetKeys) {
    KivoDoc doc;
    const TextHandler t = TextHandler::in_doc(doc, kText);
    ASSERT_TRUE(t.insert_unicode(0, "abcd").has_value());
    for (const char* key : {"bold", "italic", "underline", "link", "highlight", "comment", "code"}) {
        const auto marked = t.mark(1, 3, key, KivoValue(true));
        EXPECT_TRUE(marked.has_value()) << key << ": " << marked.error().to_string();
    }
    // bold grows after its end, link does not.
    ASSERT_TRUE(t.insert_unicode(3, "X").has_value());
    const KivoMapValue::Map bold_only = {
        {"bold", KivoValue(true)}, {"italic", KivoValue(true)}, {"underline", KivoValue(true)}};
    const std::vector<TextDelta> delta = t.get_delta();
    ASSERT_EQ(delta.size(), 4u);
    EXPECT_EQ(delta[2], ins({{"X", bold_only}})[0]);
    EXPECT_TRUE(t.mark(0, 1, "strike", KivoValue(true)).error().is<KivoError::StyleConfigMissing>());
}

// Marks on a detached text, any key: the range grows when text is typed at
// its end and not at its start. Attached, the document's configuration
// decides, and a key it lacks is refused.
TEST(TextHandlerMarks, ADetachedTextMarksEveryKeyToGrowAfter) {
    struct Row {
        const char* key;
        bool attached_grows; // only when the attached mark is accepted
        bool attached_accepted;
    };
    const std::vector<Row> rows = {
        {"bold", true, true},
        {"link", false, true},
        {"nope", false, false},
        {"comment:7", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        TextPair p("abcd");
        const KivoMapValue::Map styled = {{row.key, KivoValue(1.0)}};
        ASSERT_TRUE(p.detached.mark(1, 3, row.key, KivoValue(1.0)).has_value());
        ASSERT_TRUE(p.detached.insert_unicode(3, "X").has_value());
        ASSERT_TRUE(p.detached.insert_unicode(1, "Y").has_value());
        EXPECT_EQ(p.detached.get_delta(), ins({{"aY", std::nullopt}, {"bcX", styled}, {"d", std::nullopt}}));

        const auto marked = p.attached.mark(1, 3, row.key, KivoValue(1.0));
        ASSERT_EQ(marked.has_value(), row.attached_accepted);
        if (!marked) {
            EXPECT_TRUE(marked.error().is<KivoError::StyleConfigMissing>());
            continue;
        }
        ASSERT_TRUE(p.attached.insert_unicode(3, "X").has_value());
        EXPECT_EQ(p.attached.get_delta(),
                  row.attached_grows ? ins({{"a", std::nullopt}, {"bcX", styled}, {"d", std::nullopt}})
                                     : ins({{"a", std::nullopt}, {"bc", styled}, {"Xd", std::nullopt}}));
    }
}

TEST(TextHandlerMarks, MarksThatChangeNothingWriteNothing) {
    KivoDoc doc = styled_doc();
    const TextHandler t = TextHandler::in_doc(doc, kText);
    ASSERT_TRUE(t.insert_unicode(0, "abc").has_value());
    const std::size_t ops = doc.get_pending_txn_len();
    ASSERT_TRUE(t.unmark(0, 3, "bold").has_value()); // never styled
    EXPECT_EQ(doc.get_pending_txn_len(), ops);
    const auto marked = t.mark(0, 3, "bold", KivoValue(true));
    ASSERT_TRUE(marked.has_value()) << marked.error().to_string();
    EXPECT_EQ(doc.get_pending_txn_len(), ops + 2);                  // style start and end
    ASSERT_TRUE(t.mark(1, 2, "bold", KivoValue(true)).has_value()); // already holds it
    EXPECT_EQ(doc.get_pending_txn_len(), ops + 2);
}

TEST(TextHandlerMarks, BadMarksAreRefusedWithTheirTexts) {
    TextPair p("abc");
    // Only an attached text asks the document's configuration; it names the
    // key as written and records nothing.
    const std::size_t ops = p.doc.get_pending_txn_len();
    const auto missing = p.attached.mark(0, 1, "nope", KivoValue(1.0));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().to_string(), "Style configuration missing for \"(nope)\". "
                                           "Please provide the style configuration using "
                                           "`configTextStyle` on your Kivo doc.");
    EXPECT_EQ(p.doc.get_pending_txn_len(), ops);
    const auto reversed = p.both([](const TextHandler& h) { return h.mark(2, 2, "bold", KivoValue(true)); });
    EXPECT_EQ(reversed.error().to_string(), "Invalid argument (Start must be less than end)");
    const auto beyond = p.both([](const TextHandler& h) { return h.mark(1, 4, "bold", KivoValue(true)); });
    EXPECT_EQ(beyond.error().as<KivoError::OutOfBound>()->pos, 4u);
    // A configured prefix covers "comment:<id>" keys.
    EXPECT_TRUE(p.both([](const TextHandler& h) { return h.mark(0, 1, "comment:7", KivoValue(1.0)); }));
    EXPECT_EQ(p.attached.get_delta(), p.detached.get_delta());
    // A key the document configures later can be marked there.
    {
        const Configure& config = p.doc.config();
        std::unique_lock lock(*config.text_style_lock);
        config.text_style_config->insert("nope", StyleConfig{ExpandType::Both});
    }
    EXPECT_TRUE(p.attached.mark(0, 1, "nope", KivoValue(1.0)).has_value());
}

TEST(TextHandlerDeltas, ApplyThenGetDeltaRoundTrips) {
    const std::vector<std::vector<TextDelta>> deltas = {
        ins({{"ab", kBold}, {"cd", std::nullopt}}),
        ins({{"\xF0\x9F\x98\x80x", std::nullopt},
             {"y\xC3\xA9", KivoMapValue::Map{{"bold", KivoValue(true)}, {"link", KivoValue("u")}}},
             {"z", kBold}}),
        ins({{"plain", std::nullopt}}),
    };
    for (const auto& delta : deltas) {
        KivoDoc doc = styled_doc();
        const TextHandler t = TextHandler::in_doc(doc, kText);
        ASSERT_TRUE(t.apply_delta(delta).has_value());
        EXPECT_EQ(t.get_delta(), delta);
        doc.commit();
        KivoDoc other;
        ASSERT_TRUE(other.import(*doc.export_blob(ExportMode{ExportMode::Snapshot{}})).has_value());
        EXPECT_EQ(TextHandler::in_doc(other, kText).get_delta(), delta);
    }
}

TEST(TextHandlerDeltas, RetainDeleteAndInsertEditInPlace) {
    KivoDoc doc = styled_doc();
    const TextHandler t = TextHandler::in_doc(doc, kText);
    ASSERT_TRUE(t.apply_delta(ins({{"abcdef", std::nullopt}})).has_value());
    std::vector<TextDelta> edit = {
        TextDelta{TextDelta::Retain{1, kBold}},           TextDelta{TextDelta::Delete{2}},
        TextDelta{TextDelta::Insert{"XY", std::nullopt}}, TextDelta{TextDelta::Retain{1, std::nullopt}},
        TextDelta{TextDelta::Retain{1, kBold}},
    };
    ASSERT_TRUE(t.apply_delta(edit).has_value());
    EXPECT_EQ(t.get_delta(), ins({{"a", kBold}, {"XYd", std::nullopt}, {"e", kBold}, {"f", std::nullopt}}));
    // Text typed without attributes right after a growing style stays plain.
    ASSERT_TRUE(t.apply_delta({TextDelta{TextDelta::Retain{1, std::nullopt}},
                               TextDelta{TextDelta::Insert{"-", std::nullopt}}})
                    .has_value());
    EXPECT_EQ(t.get_delta(), ins({{"a", kBold}, {"-XYd", std::nullopt}, {"e", kBold}, {"f", std::nullopt}}));
    // Attributes equal to the inherited styles write no style operation.
    const std::size_t ops = doc.get_pending_txn_len();
    ASSERT_TRUE(t.apply_delta({TextDelta{TextDelta::Retain{6, std::nullopt}},
                               TextDelta{TextDelta::Insert{"+", kBold}}})
                    .has_value());
    EXPECT_EQ(doc.get_pending_txn_len(), ops + 1);
    EXPECT_EQ(t.to_string(), "a-XYde+f");
}

TEST(TextHandlerDeltas, RetainsBeyondTheEndPadWithLineFeeds) {
    {
        KivoDoc doc = styled_doc();
        const TextHandler t = TextHandler::in_doc(doc, kText);
        ASSERT_TRUE(t.insert_unicode(0, "abc").has_value());
        ASSERT_TRUE(t.apply_delta({TextDelta{TextDelta::Retain{3, std::nullopt}},
                                   TextDelta{TextDelta::Retain{1, kBold}}})
                        .has_value());
        EXPECT_EQ(t.get_delta(), ins({{"abc", std::nullopt}, {"\n", kBold}}));
    }
    {
        KivoDoc doc = styled_doc();
        const TextHandler t = TextHandler::in_doc(doc, kText);
        ASSERT_TRUE(t.insert_unicode(0, "abc").has_value());
        const KivoMapValue::Map link = {{"link", KivoValue("u")}};
        ASSERT_TRUE(
            t.apply_delta({TextDelta{TextDelta::Retain{3, std::nullopt}},
                           TextDelta{TextDelta::Retain{1, kBold}}, TextDelta{TextDelta::Retain{1, link}}})
                .has_value());
        // The second line feed is typed after the first, bold one, and keeps
        // the bold it grows into.
        EXPECT_EQ(t.get_delta(),
                  ins({{"abc", std::nullopt},
                       {"\n", kBold},
                       {"\n", KivoMapValue::Map{{"bold", KivoValue(true)}, {"link", KivoValue("u")}}}}));
    }
}

TEST(TextHandlerDeltas, FailuresStopTheDeltaAndKeepWhatWasWritten) {
    KivoDoc doc = styled_doc();
    const TextHandler t = TextHandler::in_doc(doc, kText);
    const auto zero = t.apply_delta(
        {TextDelta{TextDelta::Insert{"ab", std::nullopt}}, TextDelta{TextDelta::Retain{0, kBold}}});
    EXPECT_EQ(zero.error().to_string(), "Invalid argument (Start must be less than end)");
    const auto missing =
        t.apply_delta({TextDelta{TextDelta::Insert{"cd", KivoMapValue::Map{{"nope", KivoValue(1.0)}}}}});
    EXPECT_TRUE(missing.error().is<KivoError::StyleConfigMissing>());
    EXPECT_EQ(t.to_string(), "cdab\n"); // the insertions and the padding stay
    EXPECT_TRUE(error_of(t.apply_delta({TextDelta{TextDelta::Delete{9}}})).is<KivoError::OutOfBound>());

    const TextHandler d = TextHandler::new_detached();
    ASSERT_TRUE(d.insert_unicode(0, "x").has_value());
    EXPECT_EQ(error_of(d.apply_delta(ins({{"y", std::nullopt}}))).to_string(),
              "Not implemented: `apply_delta` on a detached text container");
    EXPECT_EQ(d.to_string(), "x");
}

// ---- whole-text updates -------------------------------------------------------

TEST(TextHandlerUpdate, UpdatesEditOnlyWhatChanged) {
    KivoDoc doc = styled_doc();
    const TextHandler t = TextHandler::in_doc(doc, kText);
    ASSERT_TRUE(t.update("abc", {}).has_value());
    doc.commit();
    const std::size_t before = doc.oplog_vv().get(doc.peer_id()).value_or(0);
    ASSERT_TRUE(t.update("abc", {}).has_value());
    EXPECT_EQ(doc.get_pending_txn_len(), 0u);
    ASSERT_TRUE(t.update("a\xF0\x9F\x98\x80"
                         "bXc",
                         {})
                    .has_value());
    EXPECT_EQ(t.to_string(), "a\xF0\x9F\x98\x80"
                             "bXc");
    EXPECT_EQ(doc.get_pending_txn_len(), 2u); // two single characters, no deletion
    doc.commit();
    EXPECT_EQ(doc.oplog_vv().get(doc.peer_id()).value_or(0), before + 2);

    ASSERT_TRUE(t.update_by_line("a\nb\nc\n", {}).has_value());
    ASSERT_TRUE(t.update_by_line("a\nc\n", {}).has_value());
    EXPECT_EQ(t.to_string(), "a\nc\n");
    const TextHandler d = TextHandler::new_detached();
    ASSERT_TRUE(d.update("x\xF0\x9F\x98\x80y", {}).has_value());
    ASSERT_TRUE(d.update_by_line("x\n\xF0\x9F\x98\x80y", {}).has_value());
    EXPECT_EQ(d.to_string(), "x\n\xF0\x9F\x98\x80y");
}

TEST(TextHandlerUpdate, DiagnosePrintsTheRopeOnce) {
    const TextHandler d = TextHandler::new_detached();
    ASSERT_TRUE(d.insert_unicode(0, "h\xC3\xA9").has_value());
    std::ostringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    d.diagnose();
    std::cout.rdbuf(old);
    EXPECT_EQ(out.str(), "rope_nodes: 2, style_nodes: 0, text_len: 3\n");
}

// Attaching writes the detached text's styled content into the new
// container; the detached text keeps its own copy and knows the new one.
TEST(TextHandlerAttach, AttachingCopiesTheStyledContent) {
    const TextHandler d = TextHandler::new_detached();
    ASSERT_TRUE(d.insert_unicode(0, "a\xF0\x9F\x98\x80"
                                    "bcd")
                    .has_value());
    ASSERT_TRUE(d.mark(0, 2, "bold", KivoValue(true)).has_value());
    ASSERT_TRUE(d.mark(3, 4, "link", KivoValue("u")).has_value());
    EXPECT_EQ(d.get_attached(), std::nullopt);
    KivoDoc doc = styled_doc();
    const ContainerID id = ContainerID::new_root("copy", ContainerType::Text);
    std::optional<TextHandler> made;
    ASSERT_TRUE(doc.with_txn([&](Transaction& txn) -> std::expected<void, KivoError> {
                       auto r = d.attach(txn, BasicHandler::new_in(id, doc), id);
                       if (!r) {
                           return std::unexpected(r.error());
                       }
                       made = *r;
                       return {};
                   })
                    .has_value());
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->get_delta(), d.get_delta());
    ASSERT_TRUE(d.get_attached().has_value());
    EXPECT_EQ(d.get_attached()->id(), id);
    ASSERT_TRUE(made->insert_unicode(0, "x").has_value());
    EXPECT_EQ(d.to_string(), "a\xF0\x9F\x98\x80"
                             "bcd");
    doc.commit();
    KivoDoc other;
    ASSERT_TRUE(other.import(*doc.export_blob(ExportMode{ExportMode::Snapshot{}})).has_value());
    EXPECT_EQ(TextHandler::in_doc(other, id).get_delta(), made->get_delta());
}

// A detached text inserted into a map through the handler frame arrives
// with its styles; the handler the map gives back is the attached text.
TEST(TextHandlerAttach, InsertingIntoAMapCarriesTheStyledText) {
    const TextHandler d = TextHandler::new_detached();
    ASSERT_TRUE(d.insert_unicode(0, "hello").has_value());
    ASSERT_TRUE(d.mark(1, 3, "bold", KivoValue(true)).has_value());
    KivoDoc doc = styled_doc();
    const MapHandler root =
        *Handler::new_attached(ContainerID::new_root("root", ContainerType::Map), doc).as_map();
    auto child = root.insert_container("t", d.to_handler());
    ASSERT_TRUE(child.has_value());
    const TextHandler* made = child->as_text();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->is_attached());
    EXPECT_EQ(made->get_delta(), d.get_delta());
    EXPECT_EQ(root.get_deep_value(), KivoValue(KivoMapValue::Map{{"t", KivoValue("hello")}}));
    ASSERT_TRUE(d.get_attached().has_value());
    EXPECT_TRUE(d.get_attached()->same_as(*made));
    const Handler h = made->to_handler();
    EXPECT_TRUE(TextHandler::from_handler(h).has_value());
    EXPECT_EQ(TextHandler::from_handler(root.to_handler()), std::nullopt);
}

// Clearing an attached text deletes its characters in one transaction.
TEST(TextHandlerAttach, ClearAttachedAndDetached) {
    TextPair p("abc");
    ASSERT_TRUE(p.attached.clear().has_value());
    ASSERT_TRUE(p.detached.clear().has_value());
    EXPECT_EQ(p.attached.to_string(), "");
    EXPECT_EQ(p.detached.to_string(), "");
    EXPECT_EQ(p.attached.get_value(), KivoValue(""));
}

} // namespace
} // namespace kivo
