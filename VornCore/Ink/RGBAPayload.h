#pragma once

// A colour in its synced form. JSON: {"r", "g", "b", "a"}, numbers, required.

#include "VornCore/JSON/JSONCoder.h"

#include <QSet>
#include <QString>

namespace vorn {

struct RGBAPayload {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    // The JSON keys this version writes; the writing-record merge keeps others.
    static QSet<QString> knownFields();

    friend bool operator==(const RGBAPayload&, const RGBAPayload&) = default;
};

template <>
struct JSONCoder<RGBAPayload> {
    VORN_STREAMED_JSON_CODER(RGBAPayload);
};

} // namespace vorn
