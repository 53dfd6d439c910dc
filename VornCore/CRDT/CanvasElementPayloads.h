#pragma once

// The element payloads of a synced canvas and the small geometric records
// every canvas payload shares. Each element is stored in the canvas CRDT
// document as the JSON text of its payload, one map entry per element, and
// travels inside the canvas payload's JSON form. (Ink strokes and colours,
// StrokePayload and RGBAPayload, live with the ink store.)
//
// Common rules: one JSON object per value, keys exactly the field names;
// required keys are always written and fail the decoding when missing or
// null; optional keys are written only when present and read as absent when
// missing or null; a value of the wrong JSON type fails the whole value;
// unknown keys are ignored. Word fields (kinds, styles, provenance) are plain
// texts here; turning them into model values is the adapter's. The one
// exception is MarkPayload.textAlignment, which must be one of the four
// WritingTextAlignment words. Integers are 64-bit; "...AtMs" fields count
// milliseconds since 1970. Floats compare numerically (NaN equals nothing).
//
// DiagramPrimitivePayload   id, kind, bounds, lineStyle, strokeWidth,
//                           fillOpacity, createdAtMs, modifiedAtMs required;
//                           title, startPoint, endPoint, color, arrowheadStyle,
//                           sourceArrow, targetArrow, savedRelation optional
// MarkPayload               id, kind, createdAtMs, modifiedAtMs required;
//                           text, textRuns, pendingDrop, position, width,
//                           fontSize, textAlignment optional
// MarkInterpretationPayload text, provenance, approved, geometryHash,
//                           createdAtMs, all required
// RectPayload {x, y, width, height}, PointPayload {x, y},
// SizePayload {width, height}: required floats

#include "VornCore/Document/CanvasMarks.h"
#include "VornCore/Document/SavedLineRelation.h"
#include "VornCore/Ink/RGBAPayload.h"
#include "VornCore/Ink/StrokePayload.h"
#include "VornCore/JSON/JSONCoder.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorn {

struct RectPayload {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const RectPayload&, const RectPayload&) = default;
};

struct PointPayload {
    double x = 0;
    double y = 0;
    friend bool operator==(const PointPayload&, const PointPayload&) = default;
};

struct SizePayload {
    double width = 0;
    double height = 0;
    friend bool operator==(const SizePayload&, const SizePayload&) = default;
};

struct DiagramPrimitivePayload {
    QString id;
    QString kind;
    std::optional<QString> title;
    RectPayload bounds;
    std::optional<PointPayload> startPoint;
    std::optional<PointPayload> endPoint;
    std::optional<QString> color;
    QString lineStyle;
    double strokeWidth = 0;
    double fillOpacity = 0;
    std::optional<QString> arrowheadStyle;
    std::optional<bool> sourceArrow;
    std::optional<bool> targetArrow;
    std::optional<SavedLineRelation> savedRelation;
    std::int64_t createdAtMs = 0;
    std::int64_t modifiedAtMs = 0;
    friend bool operator==(const DiagramPrimitivePayload&, const DiagramPrimitivePayload&) = default;
};

struct MarkPayload {
    QString id;
    QString kind;
    std::optional<QString> text;
    std::optional<std::vector<MarkTextRun>> textRuns;
    std::optional<PendingMarkDrop> pendingDrop;
    std::optional<PointPayload> position;
    std::optional<double> width;
    std::optional<double> fontSize;
    std::optional<WritingTextAlignment> textAlignment;
    std::int64_t createdAtMs = 0;
    std::int64_t modifiedAtMs = 0;

    // The eleven keys above; the writing-record merge keeps every other key
    // of a stored mark as it was.
    static QSet<QString> knownFields();

    friend bool operator==(const MarkPayload&, const MarkPayload&) = default;
};

struct MarkInterpretationPayload {
    QString text;
    QString provenance;
    bool approved = false;
    QString geometryHash;
    std::int64_t createdAtMs = 0;
    friend bool operator==(const MarkInterpretationPayload&, const MarkInterpretationPayload&) = default;
};

#define VORN_CANVAS_PAYLOAD_CODER(T)                                                                         \
    template <>                                                                                              \
    struct JSONCoder<T> {                                                                                    \
        static void encode(const T& value, const JSONEncoder& encoder, nlohmann::json& out);                 \
        [[nodiscard]] static std::expected<T, JSONError> decode(const nlohmann::json& value,                 \
                                                                const JSONDecoder& decoder);                 \
    }

VORN_CANVAS_PAYLOAD_CODER(RectPayload);
VORN_CANVAS_PAYLOAD_CODER(PointPayload);
VORN_CANVAS_PAYLOAD_CODER(SizePayload);
VORN_CANVAS_PAYLOAD_CODER(DiagramPrimitivePayload);
VORN_CANVAS_PAYLOAD_CODER(MarkPayload);
VORN_CANVAS_PAYLOAD_CODER(MarkInterpretationPayload);

} // namespace vorn
