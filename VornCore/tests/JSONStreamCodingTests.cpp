// The streamed coding paths (JSONTree in, JSONStreamWriter out) against the
// built-value paths (nlohmann::json): the same bytes out, the same values in
// and the same errors on damaged input, over random documents. Each random
// test prints its seed; VORN_TEST_SEED replays one.

#include "DocumentTestSupport.h"
#include "VornCore/tests/FuzzSupport.h"

#include "VornCore/Document/CanvasWrapper.h"
#include "VornCore/Document/Mark.h"
#include "VornCore/JSON/JSONTree.h"
#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

namespace vorn {
namespace {

using nlohmann::json;

// The elements of a canvas document, as the benchmark codes them.
struct StreamTestDocument {
    CanvasWrapper canvas;
    std::vector<Mark> marks;
    friend bool operator==(const StreamTestDocument&, const StreamTestDocument&) = default;
};

} // namespace

template <>
struct JSONCoder<StreamTestDocument> {
    VORN_STREAMED_JSON_CODER(StreamTestDocument);
};

namespace {

template <class Out>
void encodeStreamTestDocument(const StreamTestDocument& d, const JSONEncoder& e, Out& out) {
    jsoncoding::ObjectWriter w(out, e);
    // Deliberately out of key order, so that the stream has to sort.
    w.set("nodes", d.canvas.nodes);
    w.set("marks", d.marks);
    w.setIfPresent("links", d.canvas.links);
    w.setIfPresent("annotationAnchors", d.canvas.annotationAnchors);
}

template <class Json>
std::expected<StreamTestDocument, JSONError> decodeStreamTestDocument(const Json& v, const JSONDecoder& d) {
    StreamTestDocument doc;
    VORN_TRY(doc.canvas, JSONCoder<CanvasWrapper>::decode(v, d));
    VORN_TRY(auto r, jsoncoding::ObjectReader::open(v, d, "StreamTestDocument"));
    VORN_TRY(doc.marks, r.template required<std::vector<Mark>>("marks"));
    return doc;
}

} // namespace

VORN_DEFINE_STREAMED_JSON_CODER(StreamTestDocument, encodeStreamTestDocument, decodeStreamTestDocument)

namespace {

unsigned streamTestSeed() {
    if (const char* s = std::getenv("VORN_TEST_SEED"))
        return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    return std::random_device{}();
}

// The built-value paths, for comparison.
template <class T>
std::expected<std::string, JSONError> builtEncode(const JSONEncoder& e, const T& value) {
    json root;
    JSONCoder<T>::encode(value, e, root);
    return e.write(root);
}

template <class T>
std::expected<T, JSONError> builtDecode(const JSONDecoder& d, std::string_view bytes) {
    auto root = JSONDecoder::parseValue(bytes);
    if (!root)
        return std::unexpected(std::move(root).error());
    return d.decodeValue<T>(*root);
}

// A link read without "createdAt" is stamped with the time of reading, which
// differs between two reads; such stamps (later than the start of the run,
// which no generated date is) are taken as the same.
const Date runStart = Date::now();

template <class T>
T withReadTimeStampsOf(T value, const T& other) {
    if constexpr (std::is_same_v<T, StreamTestDocument>) {
        const Date& testStart = runStart;
        if (value.canvas.links && other.canvas.links &&
            value.canvas.links->size() == other.canvas.links->size())
            for (std::size_t i = 0; i < value.canvas.links->size(); ++i) {
                Link& link = (*value.canvas.links)[i];
                const Link& twin = (*other.canvas.links)[i];
                if (link.createdAt >= testStart && twin.createdAt >= testStart)
                    link.createdAt = twin.createdAt;
            }
    }
    return value;
}

// Both expected values alike: equal values, or equal errors.
template <class T>
void expectSameResult(const std::expected<T, JSONError>& streamed, const std::expected<T, JSONError>& built,
                      const std::string& context) {
    ASSERT_EQ(streamed.has_value(), built.has_value())
        << context << "\nstreamed: " << (streamed ? std::string("a value") : streamed.error().message())
        << "\nbuilt: " << (built ? std::string("a value") : built.error().message());
    if (streamed)
        EXPECT_TRUE(withReadTimeStampsOf(*streamed, *built) == *built) << context;
    else
        EXPECT_EQ(streamed.error(), built.error()) << context;
}

// Types and values alike, telling signed from unsigned integers (json's
// operator== does not).
bool sameJSON(const json& a, const json& b) {
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
            if (ia.key() != ib.key() || !sameJSON(*ia, *ib))
                return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameJSON(a[i], b[i]))
                return false;
        return true;
    }
    if (a.is_number_float())
        return std::signbit(a.get<double>()) == std::signbit(b.get<double>()) && a == b;
    return a == b;
}

// Random JSON values with every kind of number, strings that need escaping
// and non-ASCII text, and nesting.
class RandomJSON {
public:
    explicit RandomJSON(unsigned seed) : rng_(seed) {}

    json value(int depth) {
        switch (pick(depth > 3 ? 6 : 8)) {
        case 0:
            return nullptr;
        case 1:
            return pick(2) == 0;
        case 2:
            return static_cast<std::int64_t>(rng_()) - static_cast<std::int64_t>(rng_());
        case 3:
            return static_cast<std::uint64_t>(rng_()) << pick(40);
        case 4:
            return number();
        case 5:
            return text();
        case 6: {
            json a = json::array();
            for (int i = 0, n = pick(5); i < n; ++i)
                a.push_back(value(depth + 1));
            return a;
        }
        default: {
            json o = json::object();
            for (int i = 0, n = pick(6); i < n; ++i)
                o[text()] = value(depth + 1);
            return o;
        }
        }
    }

    double number() {
        static const double samples[] = {0.0, -0.0, 1.0, -1.5, 17, 1e-7, 123456.789, 1e300, -2.5e-308, 0.1};
        if (pick(2) == 0)
            return samples[pick(std::size(samples))];
        return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
    }

    std::string text() {
        static const char* pieces[] = {"a", "key",  "Z", "/", "\"",  "\\", "\n", "\t",    "\x01",    "\x1f",
                                       "é", "日本", "😀", " ", "a/b", "0",  "-0", "title", "titleGap"};
        std::string s;
        for (int i = 0, n = pick(4); i < n; ++i)
            s += pieces[pick(std::size(pieces))];
        return s;
    }

    int pick(std::size_t n) { return static_cast<int>(rng_() % n); }
    std::mt19937& rng() { return rng_; }

private:
    std::mt19937 rng_;
};

// Writes a built value through the stream, members in a shuffled order and
// sometimes with a key given twice (the last value must win).
void streamJSON(const json& v, JSONStreamWriter& out, RandomJSON& random) {
    switch (v.type()) {
    case json::value_t::null:
        out.null();
        break;
    case json::value_t::boolean:
        out.boolean(v.get<bool>());
        break;
    case json::value_t::number_integer:
        out.integer(v.get<std::int64_t>());
        break;
    case json::value_t::number_unsigned:
        out.unsignedInteger(v.get<std::uint64_t>());
        break;
    case json::value_t::number_float:
        out.number(v.get<double>());
        break;
    case json::value_t::string:
        out.string(v.get_ref<const std::string&>());
        break;
    case json::value_t::array:
        out.beginArray();
        for (const auto& e : v)
            streamJSON(e, out, random);
        out.endArray();
        break;
    case json::value_t::object: {
        std::vector<std::pair<std::string, const json*>> members;
        for (const auto& [key, member] : v.items())
            members.emplace_back(key, &member);
        std::shuffle(members.begin(), members.end(), random.rng());
        out.beginObject();
        for (const auto& [key, member] : members) {
            if (random.pick(5) == 0) {
                out.key(key);
                out.string("overwritten");
            }
            out.key(key);
            if (random.pick(4) == 0)
                out.value(*member); // a built value in place
            else
                streamJSON(*member, out, random);
        }
        out.endObject();
        break;
    }
    default:
        break;
    }
}

TEST(JSONStreamCodingTests, StreamWriterWritesTheBuiltWritersBytes) {
    const unsigned seed = streamTestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomJSON random(seed);
    for (int round = 0; round < 300; ++round) {
        const json v = random.value(0);
        for (bool pretty : {false, true}) {
            JSONWriteOptions options{.prettyPrinted = pretty};
            auto built = JSONWriter::write(v, options);
            ASSERT_TRUE(built) << built.error();
            JSONStreamWriter stream(options, round % 2 ? 0 : 64);
            streamJSON(v, stream, random);
            auto streamed = stream.finish();
            ASSERT_TRUE(streamed) << streamed.error();
            ASSERT_EQ(*streamed, *built) << "round " << round << (pretty ? " pretty" : " compact");
        }
    }
}

TEST(JSONStreamCodingTests, StreamWriterEscapesACharacterAtAnyPlaceOfAnyLength) {
    // The plain-text checks take words of eight and blocks of sixteen bytes,
    // overlapping at the end: each character that needs care, at each place
    // of texts up to three blocks long, as a value and as a key.
    const std::string specials[] = {"\"", "\\",   "/",        "\x01",         "\x1f",
                                    " ",  "\x7f", "\xc3\xa9", "\xe6\x97\xa5", "\xff"};
    for (std::size_t length = 1; length <= 48; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const std::string& special : specials) {
                std::string text(length, 'a');
                text.replace(at, 1, special);
                for (bool pretty : {false, true}) {
                    const JSONWriteOptions options{.prettyPrinted = pretty};
                    JSONStreamWriter stream(options);
                    stream.beginObject();
                    stream.key(text);
                    stream.string(text);
                    stream.endObject();
                    auto streamed = stream.finish();
                    auto built = JSONWriter::write(json::object({{text, text}}), options);
                    ASSERT_EQ(streamed.has_value(), built.has_value()) << length << " " << at;
                    if (built) {
                        ASSERT_EQ(*streamed, *built) << length << " " << at;
                    } else {
                        EXPECT_EQ(streamed.error(), built.error()) << length << " " << at;
                    }
                }
            }
        }
    }
}

TEST(JSONStreamCodingTests, StreamWriterFailsWhereTheBuiltWriterFails) {
    struct Case {
        const char* name;
        void (*write)(JSONStreamWriter&);
        const char* message;
    };
    const Case cases[] = {
        {"nan", [](JSONStreamWriter& w) { w.number(std::nan("")); },
         "Unable to encode Double.nan directly in JSON."},
        {"infinity in an array",
         [](JSONStreamWriter& w) {
             w.beginArray();
             w.number(std::numeric_limits<double>::infinity());
             w.endArray();
         },
         "Unable to encode Double.infinity directly in JSON."},
        {"invalid UTF-8 in a key",
         [](JSONStreamWriter& w) {
             w.beginObject();
             w.key("\xff");
             w.null();
             w.endObject();
         },
         "Unable to encode a string that is not valid UTF-8."},
        {"a lone surrogate", [](JSONStreamWriter& w) { w.string("\xed\xa0\x80"); },
         "Unable to encode a string that is not valid UTF-8."},
        {"too deep",
         [](JSONStreamWriter& w) {
             for (int i = 0; i < 513; ++i)
                 w.beginArray();
             for (int i = 0; i < 513; ++i)
                 w.endArray();
         },
         "Unable to encode JSON nested more deeply than 512 levels."},
    };
    for (const Case& c : cases) {
        JSONStreamWriter w;
        c.write(w);
        EXPECT_TRUE(w.failed()) << c.name;
        auto text = w.finish();
        ASSERT_FALSE(text) << c.name;
        EXPECT_EQ(text.error().debugDescription, c.message) << c.name;
    }
    JSONStreamWriter deepest;
    for (int i = 0; i < 512; ++i)
        deepest.beginArray();
    for (int i = 0; i < 512; ++i)
        deepest.endArray();
    EXPECT_TRUE(deepest.finish()) << "512 levels are allowed";
}

TEST(JSONStreamCodingTests, NumbersAreTheShortestFormsOfTheStandardConversion) {
    std::vector<double> values = {0.0,  -0.0, 1,    -1,       17,        120.5,
                                  1e-7, 0.1,  1e15, 1e15 - 1, -1e15 + 1, 9.007e15};
    for (double mantissa : {1.0, 2.0, 12.0, 120.0, 123.0, 1234567.0, 99.0})
        for (double scale = 1; scale < 1e16; scale *= 10)
            for (double sign : {1.0, -1.0})
                values.push_back(sign * mantissa * scale);
    const unsigned seed = streamTestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    for (int i = 0; i < 2000; ++i) {
        values.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 2'000'000'000'000'000ULL) -
                                             1'000'000'000'000'000LL));
        values.push_back(static_cast<double>(rng() % 100'000) * 10);
        // One to four decimals at every magnitude up to past the 1e12 where
        // the decimal shortcut stops, and doubles of no short text.
        const double decimals[] = {10.0, 100.0, 1000.0, 10000.0};
        const double whole = static_cast<double>(rng() % 10'000'000'000'000ULL) /
                             static_cast<double>(std::uint64_t{1} << (rng() % 44));
        const double sign = rng() % 2 ? 1.0 : -1.0;
        values.push_back(sign * std::round(whole * decimals[rng() % 4]) / decimals[rng() % 4]);
        values.push_back(sign * static_cast<double>(rng() % 1000) / decimals[rng() % 4]);
        values.push_back(sign * whole);
    }
    for (double d : {0.5, -0.5, 0.05, 0.005, 0.0005, 0.001, 0.999, 120.5, -3.25, 999999999999.9, 1e12 - 0.5,
                     1e12 + 0.5, 0.1 + 0.2, 1.0 / 3})
        values.push_back(d);
    for (double d : values) {
        char expected[32];
        auto end = std::to_chars(expected, expected + sizeof expected, d).ptr;
        JSONStreamWriter w;
        w.number(d);
        auto text = w.finish();
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, std::string(expected, end)) << d;
    }
}

TEST(JSONStreamCodingTests, TreeReadsWhatTheGeneralParserReads) {
    const unsigned seed = streamTestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomJSON random(seed);
    for (int round = 0; round < 300; ++round) {
        const json v = random.value(0);
        // Unsorted keys, keys given twice and white space come from nlohmann's own text.
        std::string text = round % 3 == 0 ? v.dump(2) : v.dump();
        if (round % 5 == 0 && v.is_object() && !v.empty())
            text = "{\"dup\":1," + text.substr(1, text.size() - 2) + ",\"dup\":[true]}";
        const json expected = json::parse(text);
        auto tree = JSONTree::parse(text);
        ASSERT_TRUE(tree) << text;
        json read = jsoncoding::toJSON(tree->root());
        if (expected.is_object()) {
            for (const auto& [key, member] : expected.items()) {
                const JSONNode* found = tree->root().find(key);
                ASSERT_NE(found, nullptr) << key << " in " << text;
                EXPECT_EQ(jsoncoding::toJSON(*found), member) << key;
            }
            EXPECT_EQ(tree->root().find("no such key"), nullptr);
        }
        if (tree->mayHoldNegativeZero()) {
            // Integer zeros read as signed; the values are still equal.
            EXPECT_EQ(read, expected) << text;
        } else {
            EXPECT_TRUE(sameJSON(read, expected)) << text << "\nread: " << read.dump();
        }
    }
}

TEST(JSONStreamCodingTests, TreeFindsEveryKeyOfObjectsOfAnySize) {
    // Sizes on both sides of where find() stops scanning and searches, and
    // keys that share their first eight bytes, differ only past them, hold a
    // NUL or are a prefix of another.
    const unsigned seed = streamTestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (std::size_t size : {1, 2, 7, 8, 23, 24, 25, 26, 40, 100, 1000}) {
        std::vector<std::string> keys;
        for (std::size_t i = 0; keys.size() < size; ++i) {
            const std::string n = std::to_string(i);
            for (std::string key :
                 {"k" + n, "strokeColor" + n, "strokeCo" + n, n, "abcdefgh" + n, std::string("a\u0000") + n})
                if (keys.size() < size)
                    keys.push_back(key);
        }
        std::shuffle(keys.begin(), keys.end(), rng);
        std::string text = "{";
        for (std::size_t i = 0; i < keys.size(); ++i)
            text += (i ? ",\"" : "\"") + keys[i] + "\":" + std::to_string(i);
        text += "}";
        const json expected = json::parse(text);
        ASSERT_EQ(expected.size(), size);
        auto tree = JSONTree::parse(text);
        ASSERT_TRUE(tree) << text;
        ASSERT_EQ(tree->root().size(), size);
        for (const auto& [key, member] : expected.items()) {
            const JSONNode* found = tree->root().find(key);
            ASSERT_NE(found, nullptr) << size << ": " << key;
            EXPECT_EQ(jsoncoding::toJSON(*found), member) << size << ": " << key;
            EXPECT_EQ(tree->root().find(key + "~"), nullptr) << size << ": " << key;
            const std::string shorter = key.substr(0, key.size() - 1);
            const JSONNode* prefix = tree->root().find(shorter);
            if (expected.contains(shorter)) {
                ASSERT_NE(prefix, nullptr) << size << ": " << shorter;
                EXPECT_EQ(jsoncoding::toJSON(*prefix), expected[shorter]) << size << ": " << shorter;
            } else {
                EXPECT_EQ(prefix, nullptr) << size << ": " << shorter;
            }
        }
        for (const char* absent : {"", "a", "strokeCo", "strokeColor", "zzzzzzzzzzzz", "\x01"})
            if (!expected.contains(absent)) {
                EXPECT_EQ(tree->root().find(absent), nullptr) << size << ": " << absent;
            }
    }
}

TEST(JSONStreamCodingTests, TreeLeavesToTheGeneralParserWhatItDoesNotTake) {
    // The general parser takes these; the fast one gives nothing, so the
    // caller reads them the general way.
    const std::string deep = std::string(1100, '[') + std::string(1100, ']');
    const std::string accepted[] = {"\xEF\xBB\xBF[1]", "[18446744073709551616]", "[-9223372036854775809]",
                                    deep};
    for (const std::string& text : accepted) {
        EXPECT_FALSE(JSONTree::parse(text)) << text.substr(0, 40);
        EXPECT_TRUE(JSONDecoder::parseValue(text)) << text.substr(0, 40);
    }
    // Neither takes these.
    const std::string rejected[] = {"",    "[1,]",        "{\"a\" 1}", "[\"\\ud800\"]", "[\"\xff\"]", "[1] x",
                                    "nul", "[\"a\x01\"]", "01",        "{\"a\":1"};
    for (const std::string& text : rejected) {
        EXPECT_FALSE(JSONTree::parse(text)) << text;
        EXPECT_FALSE(JSONDecoder::parseValue(text)) << text;
    }
    // -0 is a signed integer to the general parser; the tree then reads every integer 0 as signed.
    auto tree = JSONTree::parse("[-0, 0, \"-0\"]");
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->mayHoldNegativeZero());
    EXPECT_FALSE(tree->root()[0].is_number_unsigned());
    EXPECT_FALSE(tree->root()[1].is_number_unsigned());
    auto plain = JSONTree::parse("[0, \"a-0\", -0.5, 10]");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->mayHoldNegativeZero());
    EXPECT_TRUE(plain->root()[0].is_number_unsigned());
    // The text is searched in blocks: -0 at every place around the block edges.
    for (std::size_t spaces = 0; spaces < 40; ++spaces) {
        const std::string pad(spaces, ' ');
        const struct {
            std::string text;
            bool negativeZero;
        } rows[] = {{"[0," + pad + "-0]", true},    {"[0," + pad + "-0.0]", false},
                    {"[0," + pad + "-0e1]", false}, {"[0," + pad + "\"x-0\"]", false},
                    {"[0," + pad + "-10]", false},  {pad + "[-0, 0]", true}};
        for (const auto& row : rows) {
            auto t = JSONTree::parse(row.text);
            ASSERT_TRUE(t) << row.text;
            EXPECT_EQ(t->mayHoldNegativeZero(), row.negativeZero) << row.text;
        }
    }
}

// A random canvas document touching every optional field of the streamed types.
StreamTestDocument randomDocument(RandomJSON& random) {
    auto text = [&] { return QString::fromStdString(random.text()); };
    auto maybe = [&] { return random.pick(2) == 0; };
    StreamTestDocument d;
    const int nodes = 1 + random.pick(5);
    for (int i = 0; i < nodes; ++i) {
        NoteNode n = NoteNode::make(QUuid::createUuid(), text(), Rect(random.number(), i, 200, 120.5));
        n.createdAt = Date::fromUnixMilliseconds(1'741'944'413'589LL + random.pick(1000000));
        n.modifiedAt = Date{random.number()};
        n.markdownContent = text();
        n.tags = {text(), text()};
        n.links = maybe() ? QStringList{text()} : QStringList{};
        if (maybe())
            n.ref = text();
        if (maybe())
            n.noteId = QUuid::createUuid();
        if (maybe())
            n.contentFingerprint = text();
        if (random.pick(4) == 0) {
            n.kind = CanvasNodeKind::portal;
            n.subcanvasRef = text() + "x";
        }
        n.isBrokenRef = maybe();
        n.isResizeLocked = maybe();
        n.fontSize = maybe() ? 17 : 9.5;
        if (maybe())
            n.glyphSize = random.number();
        n.appearanceRawValue = maybe() ? QStringLiteral("card") : text();
        n.normalizePortalInvariants();
        d.canvas.nodes.push_back(std::move(n));
    }
    if (maybe()) {
        d.canvas.links.emplace();
        for (int i = 0, count = random.pick(4); i < count; ++i) {
            Link l = Link::nodeToNode(QUuid::createUuid(), d.canvas.nodes[0].id, QUuid::createUuid(),
                                      {random.number(), -3.25});
            l.createdAt = Date::fromUnixMilliseconds(1'741'944'413'589LL + i);
            if (maybe())
                l.label = text();
            if (maybe())
                l.applyVisualColor(QStringLiteral("#FF7F00"),
                                   *Link::visualUIColor(QStringLiteral("#FF7F00")));
            if (maybe())
                l.applyDirection(LinkDirection::bidirectional);
            if (maybe())
                l.detachedSentence = text();
            if (maybe())
                l.targetPosition = Point{random.number(), 1};
            d.canvas.links->push_back(std::move(l));
        }
    }
    for (int i = 0, count = random.pick(4); i < count; ++i) {
        Mark m = Mark::typedText(text(), Point{random.number(), -0.0},
                                 maybe() ? std::optional(240.0) : std::nullopt);
        m.createdAt = m.modifiedAt = Date::fromUnixMilliseconds(1'741'944'413'589LL - i);
        if (maybe())
            m.textRuns = std::vector<MarkTextRun>{
                {.location = 0, .length = 2, .styles = {MarkTextStyle::bold}},
                {.location = 2, .length = 1, .styles = {MarkTextStyle::code, MarkTextStyle::code}}};
        d.marks.push_back(std::move(m));
    }
    return d;
}

TEST(JSONStreamCodingTests, CodersStreamTheBytesAndReadTheValuesOfTheBuiltPath) {
    const unsigned seed = streamTestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomJSON random(seed);
    const JSONCodingService service;
    for (int round = 0; round < 60; ++round) {
        const StreamTestDocument doc = randomDocument(random);
        for (const JSONEncoder& encoder : {service.encoder(), service.compactEncoder()}) {
            auto streamed = encoder.encode(doc);
            auto built = builtEncode(encoder, doc);
            ASSERT_TRUE(streamed && built);
            ASSERT_EQ(*streamed, *built) << "round " << round;
            for (const JSONDecoder& decoder : {service.decoder(), service.legacyDecoder()})
                expectSameResult(decoder.decode<StreamTestDocument>(*streamed),
                                 builtDecode<StreamTestDocument>(decoder, *streamed),
                                 "round " + std::to_string(round));
        }
        // Dates as numbers, read by both decoders.
        const JSONEncoder legacy({.prettyPrinted = false}, JSONDateStrategy::secondsSinceReferenceDate);
        auto numbers = legacy.encode(doc);
        ASSERT_TRUE(numbers);
        EXPECT_EQ(*numbers, *builtEncode(legacy, doc));
        for (const JSONDecoder& decoder : {service.decoder(), service.legacyDecoder()})
            expectSameResult(decoder.decode<StreamTestDocument>(*numbers),
                             builtDecode<StreamTestDocument>(decoder, *numbers), "legacy dates");
    }
}

TEST(JSONStreamCodingTests, DamagedDocumentsFailWithTheBuiltPathsError) {
    const unsigned seed = streamTestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomJSON random(seed);
    const JSONCodingService service;
    const JSONDecoder decoder = service.decoder();
    int failures = 0;
    for (int round = 0; round < 400; ++round) {
        const StreamTestDocument doc = randomDocument(random);
        json v = json::parse(*service.compactEncoder().encode(doc));
        vorn::testing::damageOneValue(v, random.rng(), 6);
        // Members in nlohmann's order, and sometimes pretty, so that the tree sorts and skips white space.
        const std::string text = round % 2 ? v.dump() : v.dump(1);
        auto streamed = decoder.decode<StreamTestDocument>(text);
        failures += streamed ? 0 : 1;
        expectSameResult(streamed, builtDecode<StreamTestDocument>(decoder, text), text);
    }
    EXPECT_GT(failures, 100) << "the damage should mostly break the document";

    // Text damage: cut short, a byte flipped, or a number only the general parser takes.
    const std::string good = *service.compactEncoder().encode(randomDocument(random));
    std::vector<std::string> texts;
    for (std::size_t cut = 0; cut < good.size(); cut += 1 + good.size() / 40)
        texts.push_back(good.substr(0, cut));
    for (int i = 0; i < 40; ++i) {
        std::string flipped = good;
        flipped[static_cast<std::size_t>(random.pick(flipped.size()))] = "\"{}[],:0-x\xff"[random.pick(11)];
        texts.push_back(flipped);
    }
    json huge = json::parse(good);
    huge["nodes"][0]["fontSize"] = 1;
    std::string hugeText = huge.dump();
    hugeText.replace(hugeText.find("\"fontSize\":1"), 12, "\"fontSize\":1e999");
    texts.push_back(hugeText);
    texts.push_back("\xEF\xBB\xBF" + good);
    for (const std::string& text : texts)
        expectSameResult(decoder.decode<StreamTestDocument>(text),
                         builtDecode<StreamTestDocument>(decoder, text), text.substr(0, 200));
}

TEST(JSONStreamCodingTests, NegativeZeroReadsAsTheBuiltPathReadsIt) {
    const JSONCodingService service;
    // A mark at x = -0 is written "-0", which reads back as 0 either way.
    StreamTestDocument doc;
    doc.canvas.nodes.push_back(testing::nodeAt(testing::kNodeID, Rect(0, 0, 10, 10)));
    doc.marks.push_back(Mark::typedText("m", Point{-0.0, 0}, std::nullopt));
    auto text = service.compactEncoder().encode(doc);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("[-0,0]"), std::string::npos) << *text;
    expectSameResult(service.decoder().decode<StreamTestDocument>(*text),
                     builtDecode<StreamTestDocument>(service.decoder(), *text), *text);
    // An unsigned field holding -0 fails the general way, one holding 0 reads.
    for (const char* input : {"[-0]", "[0]", "[-0, 0]"}) {
        auto tree = JSONTree::parse(input);
        ASSERT_TRUE(tree);
        auto built = JSONDecoder::parseValue(input);
        ASSERT_TRUE(built);
        const auto& d = service.decoder();
        auto fromTree = jsoncoding::ValueCoding<std::uint64_t>::decode(tree->root()[0], d);
        auto fromBuilt = jsoncoding::ValueCoding<std::uint64_t>::decode((*built)[0], d);
        if (fromTree != fromBuilt) {
            // Only where the tree warned, and only as a failure the caller repeats.
            EXPECT_TRUE(tree->mayHoldNegativeZero()) << input;
            EXPECT_FALSE(fromTree) << input;
        }
    }
}

TEST(JSONStreamCodingTests, EncodingFailuresReportThePathOfTheBuiltPath) {
    const JSONCodingService service;
    StreamTestDocument doc;
    doc.canvas.nodes.push_back(testing::nodeAt(testing::kNodeID, Rect(0, 0, 10, 10)));
    doc.canvas.nodes.push_back(testing::nodeAt(testing::kOtherID, Rect(0, 0, 10, 10)));
    doc.canvas.nodes[1].glyphSize = std::numeric_limits<double>::infinity();
    auto text = service.encoder().encode(doc);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(),
              "Unable to encode Double.infinity directly in JSON. (at nodes[1].glyphSize)");
    EXPECT_EQ(text.error(), builtEncode(service.encoder(), doc).error());
}

} // namespace
} // namespace vorn
