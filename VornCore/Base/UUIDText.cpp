#include "VornCore/Base/UUIDText.h"

#include <array>
#include <cstdint>

namespace vorn::UUIDText {

namespace {

char32_t codeOf(QChar c) {
    return c.unicode();
}
char32_t codeOf(char c) {
    return static_cast<unsigned char>(c);
}

// Hexadecimal digit values in either case; every other code unit below 256 is kBadDigit.
constexpr std::uint8_t kBadDigit = 0xF0;
constexpr std::array<std::uint8_t, 256> kUUIDHexValues = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(kBadDigit);
    for (int c = 0; c < 10; ++c)
        t['0' + c] = static_cast<std::uint8_t>(c);
    for (int c = 0; c < 6; ++c) {
        t['a' + c] = static_cast<std::uint8_t>(10 + c);
        t['A' + c] = static_cast<std::uint8_t>(10 + c);
    }
    return t;
}();

std::uint8_t uuidHexValue(char c) {
    return kUUIDHexValues[static_cast<unsigned char>(c)];
}
template <class Unit>
std::uint8_t uuidHexValue(Unit unit) {
    const char32_t c = codeOf(unit);
    return c < 256 ? kUUIDHexValues[c] : kBadDigit;
}

// Where the two digits of each of the sixteen bytes stand in the 36-character text.
constexpr int kUUIDBytePositions[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

} // namespace

std::optional<QUuid> parse(QAnyStringView text) {
    // QUuid::fromString also takes braces and gives the nil UUID for text it
    // cannot read, so the form is checked here and the digits read directly.
    if (text.size() != 36)
        return std::nullopt;
    unsigned char bytes[16] = {};
    bool wellFormed = true;
    text.visit([&](auto view) {
        const auto units = view.begin();
        // Every digit is read before anything is checked: a bad digit sets a
        // bit of kBadDigit, so one test at the end covers all of them.
        std::uint8_t bad = 0;
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t high = uuidHexValue(units[kUUIDBytePositions[i]]);
            const std::uint8_t low = uuidHexValue(units[kUUIDBytePositions[i] + 1]);
            bad |= high | low;
            bytes[i] = static_cast<unsigned char>(high << 4 | (low & 15));
        }
        wellFormed = (bad & kBadDigit) == 0 && codeOf(units[8]) == U'-' && codeOf(units[13]) == U'-' &&
                     codeOf(units[18]) == U'-' && codeOf(units[23]) == U'-';
    });
    if (!wellFormed)
        return std::nullopt;
    return QUuid(static_cast<uint>(bytes[0]) << 24 | static_cast<uint>(bytes[1]) << 16 |
                     static_cast<uint>(bytes[2]) << 8 | bytes[3],
                 static_cast<ushort>(bytes[4] << 8 | bytes[5]), static_cast<ushort>(bytes[6] << 8 | bytes[7]),
                 bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
}

void writeUpperCase(const QUuid& id, char* out) {
    // QUuid::toString's digits, upper-cased without Unicode case mapping.
    static constexpr char digits[] = "0123456789ABCDEF";
    const unsigned char bytes[16] = {static_cast<unsigned char>(id.data1 >> 24),
                                     static_cast<unsigned char>(id.data1 >> 16),
                                     static_cast<unsigned char>(id.data1 >> 8),
                                     static_cast<unsigned char>(id.data1),
                                     static_cast<unsigned char>(id.data2 >> 8),
                                     static_cast<unsigned char>(id.data2),
                                     static_cast<unsigned char>(id.data3 >> 8),
                                     static_cast<unsigned char>(id.data3),
                                     id.data4[0],
                                     id.data4[1],
                                     id.data4[2],
                                     id.data4[3],
                                     id.data4[4],
                                     id.data4[5],
                                     id.data4[6],
                                     id.data4[7]};
    out[8] = out[13] = out[18] = out[23] = '-';
    for (int i = 0; i < 16; ++i) {
        out[kUUIDBytePositions[i]] = digits[bytes[i] >> 4];
        out[kUUIDBytePositions[i] + 1] = digits[bytes[i] & 15];
    }
}

QString upperCase(const QUuid& id) {
    char ascii[36];
    writeUpperCase(id, ascii);
    return QString::fromLatin1(ascii, 36);
}

} // namespace vorn::UUIDText
