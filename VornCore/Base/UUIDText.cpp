#include "VornCore/Base/UUIDText.h"

namespace vorn::UUIDText {

namespace {

char32_t codeOf(QChar c) {
    return c.unicode();
}
char32_t codeOf(char c) {
    return static_cast<unsigned char>(c);
}

bool isHexDigit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

} // namespace

std::optional<QUuid> parse(QAnyStringView text) {
    // QUuid::fromString also takes braces and gives the nil UUID for text it
    // cannot read, so the form is checked here first and nil stays a value.
    if (text.size() != 36)
        return std::nullopt;
    bool wellFormed = true;
    qsizetype i = 0;
    text.visit([&](auto view) {
        for (const auto unit : view) {
            const char32_t c = codeOf(unit);
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? c != U'-' : !isHexDigit(c))
                wellFormed = false;
            ++i;
        }
    });
    if (!wellFormed)
        return std::nullopt;
    return QUuid::fromString(text);
}

QString upperCase(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace vorn::UUIDText
