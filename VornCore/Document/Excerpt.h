#pragma once

// An excerpt (in the canvas document an annotation anchor): a passage of a
// note shown at a place on the canvas, made from recognised handwriting or
// from text selected in a note. A plain value.
//
// JSON (keys are the field names; UUIDs upper-case; bounds [[x, y], [w, h]]):
//   id, strokeIDs [text], bounds, ocrText, createdAt        required
//   spanID          missing: the id; always written
//   linkedNodeID, linkID, noteID UUID; sourceInk [StrokePayload];
//   rendersText Boolean                                     optional, written when present
//   sourceRemoved   missing: false; always written
//   fontSize        missing: 17; always written
//   textAlignment   missing: "left"; always written
// Unknown keys are ignored; the writing-record merge keeps them in the file.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/WritingTextAlignment.h"
#include "VornCore/Ink/StrokePayload.h"
#include "VornCore/JSON/Date.h"
#include "VornCore/JSON/JSONCoder.h"

#include <QSet>
#include <QString>
#include <QUuid>
#include <iosfwd>
#include <optional>
#include <vector>

namespace vorn {

struct Excerpt {
    QUuid id;
    QUuid spanID; // the span markers in the note's Markdown carry it
    QSet<QString> strokeIDs;
    Rect bounds;
    QString ocrText;
    std::optional<QUuid> linkedNodeID;
    std::optional<QUuid> linkID;
    Date createdAt;
    std::optional<std::vector<StrokePayload>> sourceInk;
    std::optional<bool> rendersText; // absent: never set (shown as ink)
    std::optional<QUuid> noteID;
    bool sourceRemoved = false;
    double fontSize = 17.0;
    WritingTextAlignment textAlignment = WritingTextAlignment::left;

    // Without a span id the span id is the id. sourceInk and rendersText
    // start absent. Nothing is validated.
    static Excerpt make(const QUuid& id, const QSet<QString>& strokeIDs, const Rect& bounds,
                        const QString& ocrText, std::optional<QUuid> linkedNodeID,
                        std::optional<QUuid> linkID, Date createdAt,
                        std::optional<QUuid> spanID = std::nullopt, bool sourceRemoved = false,
                        std::optional<QUuid> noteID = std::nullopt, double fontSize = 17.0,
                        WritingTextAlignment textAlignment = WritingTextAlignment::left);

    // The fourteen JSON keys this version writes.
    static QSet<QString> storedJSONFields();

    friend bool operator==(const Excerpt&, const Excerpt&) = default;
};

template <>
struct JSONCoder<Excerpt> {
    static void encode(const Excerpt& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<Excerpt, JSONError> decode(const nlohmann::json& value,
                                                                  const JSONDecoder& decoder);
};

std::ostream& operator<<(std::ostream& os, const Excerpt& e);

} // namespace vorn
