#include "VornCore/Text/StrictUTF8.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(StrictUTF8Tests, WellFormedTextDecodesAndAnythingElseFailsWhole) {
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<QString> expected;
    } rows[] = {
        {"empty", QByteArray(), QString()},
        {"ASCII", "plain", QStringLiteral("plain")},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82", QStringLiteral(u"é€🙂")},
        {"an encoded U+FFFD is text", "a\xEF\xBF\xBD", QStringLiteral(u"a\uFFFD")},
        {"a leading byte order mark is dropped", "\xEF\xBB\xBFx", QStringLiteral("x")},
        {"NUL is a character", QByteArray("a\0b", 3), QStringView(u"a\0b", 3).toString()},
        {"stray continuation byte", "a\x80", std::nullopt},
        {"truncated at the end", "a\xE2\x82", std::nullopt},
        {"truncated in the middle", "\xE2\x82z", std::nullopt},
        {"overlong slash", "\xC0\xAF", std::nullopt},
        {"encoded surrogate", "\xED\xA0\x80", std::nullopt},
        {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
        {"byte FF", "ok\xFF", std::nullopt},
        {"Latin-1 text", "caf\xE9", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(text::decodeStrictUTF8(row.bytes), row.expected) << row.name;
}

} // namespace
} // namespace vorn
