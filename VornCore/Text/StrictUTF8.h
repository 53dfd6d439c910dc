#pragma once

// Decoding bytes that must be UTF-8: any ill-formed sequence (a stray
// continuation byte, a truncated or overlong sequence, an encoded surrogate, a
// code point above U+10FFFF) fails the whole text instead of becoming U+FFFD.
// A leading byte order mark is dropped, as Qt's decoder does. Callers turn the
// failure into their own error. Stateless; any thread.

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace vorn::text {

[[nodiscard]] std::optional<QString> decodeStrictUTF8(QByteArrayView bytes);

} // namespace vorn::text
