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

#include "VornCore/Ink/RGBAPayload.h"

#include <cstdint>
#include <optional>
#include <vector>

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
    std::vector<StrokePointPayload> points;
    bool deleted = false;
    std::optional<std::int64_t> deletedAtMs;
    std::optional<QString> deletedBy;

    static QSet<QString> knownFields();

    friend bool operator==(const StrokePayload&, const StrokePayload&) = default;
};

template <>
struct JSONCoder<StrokePointPayload> {
    static void encode(const StrokePointPayload& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<StrokePointPayload, JSONError> decode(const nlohmann::json& value,
                                                                             const JSONDecoder& decoder);
};

template <>
struct JSONCoder<StrokePayload> {
    static void encode(const StrokePayload& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<StrokePayload, JSONError> decode(const nlohmann::json& value,
                                                                        const JSONDecoder& decoder);
};

} // namespace vorn
