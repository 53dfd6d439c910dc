#include "VornCore/Text/StrictUTF8.h"

#include <QStringDecoder>

namespace vorn::text {

std::optional<QString> decodeStrictUTF8(QByteArrayView bytes) {
    // Stateless: the bytes are the whole text, so a sequence cut off at the end
    // is an error rather than state kept for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace vorn::text
