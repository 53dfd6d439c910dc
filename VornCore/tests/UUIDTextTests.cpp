#include "VornCore/Base/UUIDText.h"

#include <QString>
#include <gtest/gtest.h>

namespace vorn {
namespace {

constexpr const char* kID = "6F9619FF-8B86-D011-B42D-00CF4FC964FF";

TEST(UUIDTextTests, ReadsOnlyTheHyphenatedHexadecimalForm) {
    const QUuid id = QUuid::fromString(QLatin1StringView(kID));
    const struct {
        const char* text;
        std::optional<QUuid> expected;
    } rows[] = {
        {"6F9619FF-8B86-D011-B42D-00CF4FC964FF", id},
        {"6f9619ff-8b86-d011-b42d-00cf4fc964ff", id},
        {"6F9619ff-8B86-d011-B42D-00cf4FC964FF", id},
        {"00000000-0000-0000-0000-000000000000", QUuid()},
        {"{6F9619FF-8B86-D011-B42D-00CF4FC964FF}", std::nullopt},
        {"6F9619FF8B86D011B42D00CF4FC964FF", std::nullopt},
        {"6F9619FF-8B86-D011-B42D-00CF4FC964FG", std::nullopt},
        {"6F9619FF-8B86-D011-B42D+00CF4FC964FF", std::nullopt},
        {"6F9619FF-8B86-D011-B42D-00CF4FC964F", std::nullopt},
        {"6F9619FF-8B86-D011-B42D-00CF4FC964FF ", std::nullopt},
        {" 6F9619FF-8B86-D011-B42D-00CF4FC964F", std::nullopt},
        {"6F9619FF-8B86-D011-B42D-00CF4FC964F\xC3", std::nullopt},
        {"urn:uuid:6F9619FF-8B86-D011-B42D-00CF4FC964FF", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        // The same answer for every kind of string view.
        EXPECT_EQ(UUIDText::parse(QUtf8StringView(row.text)), row.expected) << row.text;
        EXPECT_EQ(UUIDText::parse(QString::fromUtf8(row.text)), row.expected) << row.text;
        EXPECT_EQ(UUIDText::parse(QLatin1StringView(row.text)), row.expected) << row.text;
    }
}

TEST(UUIDTextTests, ANonASCIICharacterInPlaceOfADigitIsRefused) {
    // U+0661 ARABIC-INDIC DIGIT ONE is a digit, but not a hexadecimal one here.
    QString text = QString::fromLatin1(kID);
    text[0] = QChar(0x0661);
    EXPECT_EQ(UUIDText::parse(text), std::nullopt);
}

} // namespace
} // namespace vorn
