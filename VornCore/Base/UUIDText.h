#pragma once

// Reading a UUID from its text. The one accepted form is the standard
// hyphenated 8-4-4-4-12 hexadecimal text, digits in either letter case:
// no braces, no "urn:uuid:" prefix, no white space. The nil UUID's text
// (all zeros) reads as the nil UUID; callers that refuse it check isNull()
// themselves. Writing gives the same form in upper case, as the stored
// documents and tags spell identifiers. Stateless; any thread.

#include <QAnyStringView>
#include <QString>
#include <QUuid>
#include <optional>

namespace vorn::UUIDText {

[[nodiscard]] std::optional<QUuid> parse(QAnyStringView text);
[[nodiscard]] QString upperCase(const QUuid& id);
// The same text as upperCase(), as 36 ASCII characters at `out`.
void writeUpperCase(const QUuid& id, char* out);

} // namespace vorn::UUIDText
