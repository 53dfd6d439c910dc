#pragma once

// The marks of a canvas, which ink stroke belongs to which mark, and the
// recognised or typed text attached to marks; and the pending drop that a
// mark dropped into a note keeps until the drop is settled or taken back.
//
// JSON:
//   CanvasMarks       {"marks": [Mark], "membership": {strokeID: markUUID},
//                      "interpretations": {markUUID: MarkInterpretation}}
//                     all three required (present even when empty)
//   MarkInterpretation {"text", "provenance": "typed"|"ocr"|"vision",
//                      "approved", "geometryHash", "createdAt"}, all required
//   PendingMarkDrop   {"noteID", "sourceInk": [StrokePayload],
//                      "originalLinks": [Link], "sourceMarks": CanvasMarks}
//                     required; "originalPosition" [x, y] optional
// The interpretations map is keyed by the mark's upper-case UUID text
// wherever it is written, inside a pending drop too.

#include "VornCore/Document/Link.h"
#include "VornCore/Document/Mark.h"
#include "VornCore/Ink/StrokePayload.h"

#include <map>

namespace vorn {

enum class MarkProvenance { typed, ocr, vision };

template <>
struct RawEnum<MarkProvenance> {
    static constexpr std::string_view typeName = "MarkProvenance";
    static constexpr std::array<std::string_view, 3> rawValues{"typed", "ocr", "vision"};
};

struct MarkInterpretation {
    QString text;
    MarkProvenance provenance = MarkProvenance::typed;
    bool approved = false;
    QString geometryHash; // MarkGeometry::hash of the strokes it was read from
    Date createdAt;

    friend bool operator==(const MarkInterpretation&, const MarkInterpretation&) = default;
};

struct CanvasMarks {
    std::vector<Mark> marks;
    std::map<QString, QUuid> membership; // stroke id -> mark id; one mark per stroke
    std::map<QUuid, MarkInterpretation> interpretations;

    bool isEmpty() const { return marks.empty() && membership.empty() && interpretations.empty(); }

    friend bool operator==(const CanvasMarks&, const CanvasMarks&) = default;
};

struct PendingMarkDrop {
    QUuid noteID;
    std::optional<Point> originalPosition;
    std::vector<StrokePayload> sourceInk;
    std::vector<Link> originalLinks;
    CanvasMarks sourceMarks;

    friend bool operator==(const PendingMarkDrop&, const PendingMarkDrop&) = default;
};

template <>
struct JSONCoder<MarkInterpretation> {
    static void encode(const MarkInterpretation& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<MarkInterpretation, JSONError> decode(const nlohmann::json& value,
                                                                             const JSONDecoder& decoder);
};

template <>
struct JSONCoder<CanvasMarks> {
    static void encode(const CanvasMarks& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<CanvasMarks, JSONError> decode(const nlohmann::json& value,
                                                                      const JSONDecoder& decoder);
};

template <>
struct JSONCoder<PendingMarkDrop> {
    static void encode(const PendingMarkDrop& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<PendingMarkDrop, JSONError> decode(const nlohmann::json& value,
                                                                          const JSONDecoder& decoder);
};

} // namespace vorn
