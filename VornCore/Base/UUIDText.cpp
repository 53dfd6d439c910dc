#include "VornCore/Base/UUIDText.h"

namespace vorn::UUIDText {

namespace {

char32_t codeOf(QChar c) {
    return c.unicode();
}
char32_t codeOf(char c) {
    return static_cast<unsigned char>(c);
}

// The value of a hexadecimal digit in either case, or -1.
int uuidHexValue(char32_t c) {
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A') + 10;
    return -1;
}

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
        qsizetype at = 0;
        for (int i = 0; i < 16 && wellFormed; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10) {
                wellFormed = codeOf(units[at]) == U'-';
                ++at;
            }
            const int high = uuidHexValue(codeOf(units[at]));
            const int low = uuidHexValue(codeOf(units[at + 1]));
            if (!wellFormed || high < 0 || low < 0) {
                wellFormed = false;
                break;
            }
            bytes[i] = static_cast<unsigned char>(high << 4 | low);
            at += 2;
        }
    });
    if (!wellFormed)
        return std::nullopt;
    return QUuid(static_cast<uint>(bytes[0]) << 24 | static_cast<uint>(bytes[1]) << 16 |
                     static_cast<uint>(bytes[2]) << 8 | bytes[3],
                 static_cast<ushort>(bytes[4] << 8 | bytes[5]), static_cast<ushort>(bytes[6] << 8 | bytes[7]),
                 bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
}

QString upperCase(const QUuid& id) {
    // QUuid::toString's digits, upper-cased without Unicode case mapping.
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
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
    QString out(36, u'-');
    QChar* at = out.data();
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            ++at;
        *at++ = QChar(digits[bytes[i] >> 4]);
        *at++ = QChar(digits[bytes[i] & 15]);
    }
    return out;
}

} // namespace vorn::UUIDText
