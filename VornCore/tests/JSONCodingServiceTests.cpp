#include "DocumentTestSupport.h"

#include "VornCore/JSON/JSONWriter.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <thread>

namespace vorn {
namespace {

using nlohmann::json;

// A small record with a date, to exercise the coders end to end.
struct Stamp {
    QString name;
    Date at;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

} // namespace

template <>
struct JSONCoder<Stamp> {
    static void encode(const Stamp& s, const JSONEncoder& e, json& out) {
        jsoncoding::ObjectWriter w(out, e);
        w.set("name", s.name);
        w.set("at", s.at);
    }
    static std::expected<Stamp, JSONError> decode(const json& v, const JSONDecoder& d) {
        VORN_TRY(auto r, jsoncoding::ObjectReader::open(v, d));
        Stamp s;
        VORN_TRY(s.name, r.required<QString>("name"));
        VORN_TRY(s.at, r.required<Date>("at"));
        return s;
    }
};

namespace {

JSONCodingService codingService() {
    return JSONCodingService();
}

TEST(JSONCodingServiceTests, DateRoundTripsWithMillisecondsAndZ) {
    const char* zones[] = {"UTC", "America/Los_Angeles", "Asia/Kolkata"};
    Date date = Date::fromUnixMilliseconds(1741944413589);
    for (const char* zone : zones) {
        setenv("TZ", zone, 1);
        tzset();
        auto text = codingService().encoder().encode(Stamp{"s", date});
        ASSERT_TRUE(text) << text.error();
        EXPECT_NE(text->find("\"2025-03-14T09:26:53.589Z\""), std::string::npos) << *text;
        auto back = codingService().decoder().decode<Stamp>(*text);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->at, date);
    }
    unsetenv("TZ");
    tzset();
    EXPECT_EQ(JSONCodingService::iso8601String(date), "2025-03-14T09:26:53.589Z");
}

TEST(JSONCodingServiceTests, IsoTextsThatParseAndThatDoNot) {
    ISO8601DateFormatter f = JSONCodingService::iso8601Formatter();
    struct Row {
        const char* text;
        std::optional<std::int64_t> unixMs;
    } rows[] = {
        {"2025-03-14T09:26:53.589Z", 1741944413589},
        {"1970-01-01T00:00:00.000Z", 0},
        {"2001-01-01T00:00:00.5Z", 978307200500},
        {"2025-03-14T10:26:53.589+01:00", 1741944413589},
        {"2024-02-29T00:00:00.000Z", 1709164800000},
        {"2025-03-14T09:26:53Z", std::nullopt},
        {"2025-03-14T09:26:53.Z", std::nullopt},
        {"2025-03-14T09:26:53.589", std::nullopt},
        {"2023-02-29T00:00:00.000Z", std::nullopt},
        {"2025-13-01T00:00:00.000Z", std::nullopt},
        {"2025-03-14 09:26:53.589Z", std::nullopt},
        {"2025-03-14T09:26:53.589Zjunk", std::nullopt},
        {"", std::nullopt},
        // The written form's length and separators, with a field out of range or not a digit.
        {"2025-03-14T23:59:59.999Z", 1741996799999},
        {"2025-03-14T24:00:00.000Z", std::nullopt},
        {"2025-03-14T09:60:53.589Z", std::nullopt},
        {"2025-03-14T09:26:60.589Z", std::nullopt},
        {"2025-00-14T09:26:53.589Z", std::nullopt},
        {"2025-03-00T09:26:53.589Z", std::nullopt},
        {"2025-03-1aT09:26:53.589Z", std::nullopt},
        {"+025-03-14T09:26:53.589Z", std::nullopt},
        {"2025-03-14T09:26:53.58/Z", std::nullopt},
        {"2025-03-14T09:26:53.58\xffZ", std::nullopt},
        {"2025-03-14T09:26:53,589Z", std::nullopt},
        // Expanded years, as the writer puts dates before year 0 and past 9999.
        {"11507-08-17T05:20:00.000Z", 300978307200000},
        {"10000-01-01T00:00:00.000Z", 253402300800000},
        {"-0001-12-31T00:00:00.000Z", -62167305600000},
        {"011507-08-17T05:20:00.000Z", std::nullopt},
        {"-001-12-31T00:00:00.000Z", std::nullopt},
        {"+11507-08-17T05:20:00.000Z", std::nullopt},
        // Beyond the written range: the limit the writer clamps to.
        {"999999-01-01T00:00:00.000Z", 1000978307200000},
        {"-200000-01-01T00:00:00.000Z", -999021692800000},
        {"1000000-01-01T00:00:00.000Z", std::nullopt},
    };
    for (const auto& row : rows) {
        auto d = f.date(row.text);
        ASSERT_EQ(d.has_value(), row.unixMs.has_value()) << row.text;
        if (d) {
            EXPECT_EQ(d->unixMilliseconds(), *row.unixMs) << row.text;
        }
    }
    EXPECT_EQ(f.string(Date::fromUnixMilliseconds(-1)), "1969-12-31T23:59:59.999Z");
}

// Every date the writer can produce reads back as itself and is written
// again as the same text: random milliseconds over the whole written range
// (years -29,700 to 33,700), the edges of the four-digit years and of the
// range, and dates beyond it, which are written as its end.
TEST(JSONCodingServiceTests, WriterAndReaderAgreeOnEveryDate) {
    ISO8601DateFormatter f = JSONCodingService::iso8601Formatter();
    const std::int64_t referenceMs = static_cast<std::int64_t>(Date::referenceDateUnixSeconds) * 1000;
    const std::int64_t limitMs = 1'000'000'000'000'000;
    const auto expectRoundTrip = [&](Date date, const char* what) {
        const std::string text = f.string(date);
        const auto back = f.date(text);
        ASSERT_TRUE(back.has_value()) << what << ": " << text;
        EXPECT_EQ(back->unixMilliseconds(), date.unixMilliseconds()) << what << ": " << text;
        EXPECT_EQ(f.string(*back), text) << what;
    };
    const std::int64_t edges[] = {referenceMs - limitMs, referenceMs + limitMs,
                                  -62167219200000 - 1, // the last millisecond of year -1
                                  -62167219200000,
                                  253402300800000 - 1, // the last millisecond of 9999
                                  253402300800000,       0};
    for (const std::int64_t ms : edges) {
        expectRoundTrip(Date::fromUnixMilliseconds(ms), "edge");
    }
    const std::uint32_t seed = std::random_device{}();
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<std::int64_t> anyMs(-limitMs, limitMs);
    std::uniform_real_distribution<double> anySeconds(-1.0e12, 1.0e12);
    for (int i = 0; i < 20000; ++i) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        expectRoundTrip(Date::fromUnixMilliseconds(referenceMs + anyMs(rng)), "milliseconds");
        // A date between milliseconds reads back as the nearest one.
        const Date between{anySeconds(rng)};
        const auto back = f.date(f.string(between));
        ASSERT_TRUE(back.has_value()) << f.string(between);
        EXPECT_EQ(back->unixMilliseconds(), between.unixMilliseconds());
    }
    for (const double beyond : {1.0e12 + 1, 3.0e15, -1.0e300}) {
        const auto back = f.date(f.string(Date{beyond}));
        ASSERT_TRUE(back.has_value()) << beyond;
        EXPECT_EQ(back->secondsSinceReferenceDate, beyond > 0 ? 1.0e12 : -1.0e12);
    }
}

TEST(JSONCodingServiceTests, DateWithoutFractionFailsBothAttempts) {
    std::string text = R"({"name": "s", "at": "2025-03-14T09:26:53Z"})";
    auto iso = codingService().decoder().decode<Stamp>(text);
    ASSERT_FALSE(iso);
    EXPECT_EQ(iso.error().kind, JSONError::Kind::dataCorrupted);
    EXPECT_EQ(iso.error().debugDescription, "Invalid date format: 2025-03-14T09:26:53Z");
    EXPECT_EQ(iso.error().pathString(), "at");

    auto fallback = codingService().decodeWithFallback<Stamp>(text);
    ASSERT_FALSE(fallback);
    EXPECT_EQ(fallback.error().kind, JSONError::Kind::typeMismatch); // the legacy decoder's error
}

TEST(JSONCodingServiceTests, LegacyNumberDatesDecodeThroughFallback) {
    std::string text = R"({"name": "s", "at": 763637213.5})";
    EXPECT_FALSE(codingService().decoder().decode<Stamp>(text));
    auto s = codingService().decodeWithFallback<Stamp>(text);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->at.secondsSinceReferenceDate, 763637213.5);
}

TEST(JSONCodingServiceTests, SlashesAreEscapedAndReadBack) {
    Stamp s{"a/b\\c\"d\n\x01é", Date::fromUnixMilliseconds(0)};
    auto text = codingService().compactEncoder().encode(s);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("a\/b\\c\"d\n\u0001é")"), std::string::npos) << *text;
    EXPECT_EQ(codingService().decoder().decode<Stamp>(*text), s);
}

TEST(JSONCodingServiceTests, PrettyAndCompactLayoutsWithSortedKeys) {
    json value = {{"zeta", 1}, {"alpha", json::array({1.5, 17.0, 1e-7})}, {"mid", json::object()}};
    auto compact = codingService().compactEncoder().write(value);
    ASSERT_TRUE(compact);
    EXPECT_EQ(*compact, R"({"alpha":[1.5,17,1e-07],"mid":{},"zeta":1})");
    auto pretty = codingService().encoder().write(value);
    ASSERT_TRUE(pretty);
    EXPECT_EQ(*pretty,
              "{\n  \"alpha\" : [\n    1.5,\n    17,\n    1e-07\n  ],\n  \"mid\" : {},\n  \"zeta\" : 1\n}");
    EXPECT_EQ(json::parse(*pretty), value);
}

TEST(JSONCodingServiceTests, NonFiniteNumbersFailEncodingWithPath) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        json value = {{"outer", json::array({0, bad})}};
        auto text = codingService().encoder().write(value);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().kind, JSONError::Kind::invalidValue);
        EXPECT_EQ(text.error().pathString(), "outer[1]");
    }
}

TEST(JSONCodingServiceTests, WriterRejectsInvalidUtf8AndDeepNesting) {
    EXPECT_FALSE(JSONWriter::write(json(std::string("\xC3\x28"))));
    json deep = json::array();
    for (int i = 0; i < 600; ++i)
        deep = json::array({std::move(deep)});
    EXPECT_FALSE(JSONWriter::write(deep));
}

TEST(JSONCodingServiceTests, BadInputGivesClearErrors) {
    struct Row {
        const char* text;
        JSONError::Kind kind;
        const char* path;
    } rows[] = {
        {"not json", JSONError::Kind::dataCorrupted, ""},
        {"[1, 2]", JSONError::Kind::typeMismatch, ""},
        {R"({"at": "2025-03-14T09:26:53.589Z"})", JSONError::Kind::keyNotFound, ""},
        {R"({"name": null, "at": "2025-03-14T09:26:53.589Z"})", JSONError::Kind::valueNotFound, "name"},
        {R"({"name": 3, "at": "2025-03-14T09:26:53.589Z"})", JSONError::Kind::typeMismatch, "name"},
        {R"({"name": "s", "at": 5})", JSONError::Kind::typeMismatch, "at"},
    };
    for (const auto& row : rows) {
        auto r = codingService().decoder().decode<Stamp>(row.text);
        ASSERT_FALSE(r) << row.text;
        EXPECT_EQ(r.error().kind, row.kind) << row.text << ": " << r.error();
        EXPECT_EQ(r.error().pathString(), row.path) << row.text;
        EXPECT_FALSE(r.error().message().empty());
    }
    auto legacy = codingService().legacyDecoder().decode<Stamp>(R"({"name": "s", "at": 1e400})");
    ASSERT_FALSE(legacy);
}

TEST(JSONCodingServiceTests, CodersWorkFromManyThreads) {
    JSONEncoder encoder = codingService().encoder();
    JSONDecoder decoder = codingService().decoder();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                Stamp s{"t", Date::fromUnixMilliseconds(1'700'000'000'000LL + t * 1000 + i)};
                auto text = encoder.encode(s);
                if (!text || decoder.decode<Stamp>(*text) != s)
                    ++failures;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, 0);
}

TEST(JSONCodingServiceTests, UuidsReadInEitherCaseAndWriteUpperCase) {
    using jsoncoding::parseUUID;
    auto upper = parseUUID("6F9619FF-8B86-D011-B42D-00CF4FC964FF");
    auto lower = parseUUID("6f9619ff-8b86-d011-b42d-00cf4fc964ff");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(jsoncoding::uuidString(*lower), "6F9619FF-8B86-D011-B42D-00CF4FC964FF");
    for (const char* bad : {"{6F9619FF-8B86-D011-B42D-00CF4FC964FF}", "6F9619FF8B86D011B42D00CF4FC964FF",
                            "6F9619FF-8B86-D011-B42D-00CF4FC964FG", ""})
        EXPECT_FALSE(parseUUID(bad)) << bad;
}

} // namespace
} // namespace vorn
