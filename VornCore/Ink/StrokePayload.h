#pragma once

// One ink stroke in its synced form, as canvas documents ("sourceInk" of
// excerpts and pending mark drops) and synced canvases store it.
//
// JSON of a stroke:
//   "id" text, "toolType" text, "color" RGBAPayload, "width" number,
//   "createdAtMs" integer, "points" [StrokePointPayload], "deleted" Boolean
//   (all seven required), "deletedAtMs" integer, "deletedBy" text (optional,
//   written only when present).
// JSON of a point:
//   "x", "y" numbers and "tMs" integer (required); "pressure", "azimuth",
//   "altitude" numbers (optional, written only when present).
//
// The points are implicitly shared: a copy of a stroke (and of a canvas
// payload holding it) shares one point array with the original until either
// changes it, and two strokes that share their array compare equal without
// walking it. That is what keeps the document writer's "equal to prev" test
// cheap for the thousands of strokes a one-node edit leaves alone. Equality
// stays value equality otherwise: arrays apart compare point by point (the
// one difference: a shared array equals itself even when it holds a NaN,
// which neither the JSON reader nor the encoder lets into a stored stroke).

#include "VornCore/Ink/RGBAPayload.h"

#include <QList>
#include <cstdint>
#include <optional>

namespace vorn {

struct StrokePointPayload {
    double x = 0;
    double y = 0;
    std::int64_t tMs = 0;
    std::optional<double> pressure;
    std::optional<double> azimuth;
    std::optional<double> altitude;

    static QSet<QString> knownFields();

    friend bool operator==(const StrokePointPayload&, const StrokePointPayload&) = default;
};

struct StrokePayload {
    QString id;
    QString toolType;
    RGBAPayload color;
    double width = 0;
    std::int64_t createdAtMs = 0;
    QList<StrokePointPayload> points;
    bool deleted = false;
    std::optional<std::int64_t> deletedAtMs;
    std::optional<QString> deletedBy;

    static QSet<QString> knownFields();

    friend bool operator==(const StrokePayload&, const StrokePayload&) = default;
};

template <>
struct JSONCoder<StrokePointPayload> {
    VORN_STREAMED_JSON_CODER(StrokePointPayload);
};

template <>
struct JSONCoder<StrokePayload> {
    VORN_STREAMED_JSON_CODER(StrokePayload);
};

} // namespace vorn
