#pragma once

// Standard Base64 (RFC 4648 section 4) as the sync protocol and the local
// document store write bytes into JSON text: alphabet A-Z a-z 0-9 + /, "="
// padding to a multiple of four characters, no line breaks.
//
// Decoding is strict: a length that is not a multiple of four, white space,
// any character outside the alphabet, or "=" anywhere but the last one or two
// places makes the text invalid. Stateless; any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace vorn::Base64 {

[[nodiscard]] QByteArray encode(QByteArrayView bytes);
// The bytes, or nothing when the text is not valid standard Base64. The empty
// text decodes to no bytes.
[[nodiscard]] std::optional<QByteArray> decode(QByteArrayView text);

} // namespace vorn::Base64
