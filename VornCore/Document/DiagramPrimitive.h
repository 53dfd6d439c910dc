#pragma once

// A drawn shape that is not a note: a straight line (optionally with
// arrowheads and a saved node relation) or a group (a titled, filled
// rectangle framing a region).
//
// JSON (keys are the field names):
//   id, kind ("line" | "group"), bounds [[x, y], [w, h]], lineStyle,
//   strokeWidth, fillOpacity, createdAt, modifiedAt      always; required
//   arrowheadStyle, sourceArrow, targetArrow             always; missing: none, false, false
//   title, startPoint [x, y], endPoint [x, y], color, savedRelation
//                                                        only when present; missing or null: absent

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/LinkStyle.h"
#include "VornCore/Document/SavedLineRelation.h"
#include "VornCore/JSON/Date.h"

#include <QUuid>
#include <utility>

namespace vorn {

enum class DiagramPrimitiveKind { line, group };
enum class DiagramDividerOrientation { horizontal, vertical };
// One end of a line.
enum class DiagramPrimitiveEndpointRole { start, end };

template <>
struct RawEnum<DiagramPrimitiveKind> {
    static constexpr std::string_view typeName = "DiagramPrimitiveKind";
    static constexpr std::array<std::string_view, 2> rawValues{"line", "group"};
};
template <>
struct RawEnum<DiagramDividerOrientation> {
    static constexpr std::string_view typeName = "DiagramDividerOrientation";
    static constexpr std::array<std::string_view, 2> rawValues{"horizontal", "vertical"};
};

struct DiagramPrimitive {
    QUuid id;
    DiagramPrimitiveKind kind = DiagramPrimitiveKind::line;
    std::optional<QString> title;
    Rect bounds;
    std::optional<Point> startPoint;
    std::optional<Point> endPoint;
    std::optional<QString> color;
    LineStyle lineStyle = LineStyle::solid;
    double strokeWidth = 0;
    double fillOpacity = 0;
    ArrowheadStyle arrowheadStyle = ArrowheadStyle::none;
    bool sourceArrow = false;
    bool targetArrow = false;
    std::optional<SavedLineRelation> savedRelation;
    Date createdAt;
    Date modifiedAt;

    // A line from (x1, y1) to (x2, y2); bounds is the normalised box of the two points.
    static DiagramPrimitive line(const QUuid& id, double x1, double y1, double x2, double y2,
                                 std::optional<QString> title, std::optional<QString> color,
                                 LineStyle lineStyle, double strokeWidth, ArrowheadStyle arrowheadStyle,
                                 bool sourceArrow, bool targetArrow,
                                 std::optional<SavedLineRelation> savedRelation);
    // A horizontal or vertical divider from (x, y) over a signed length.
    static DiagramPrimitive line(DiagramDividerOrientation orientation, double x, double y, double length,
                                 std::optional<QString> title, std::optional<QString> color,
                                 LineStyle lineStyle, double strokeWidth);
    // A group; the rectangle is kept as given, negative sizes included.
    static DiagramPrimitive group(std::optional<QString> title, double x, double y, double width,
                                  double height, std::optional<QString> color, LineStyle lineStyle,
                                  double strokeWidth, double fillOpacity);

    void markModified();
    // The two world end points (start, end). A line without startPoint starts at
    // the minimum corner of its bounds, one without endPoint ends at the maximum
    // corner; a group runs from its minimum corner to its maximum corner.
    std::pair<Point, Point> segmentEndpoints() const;
    // A ring (a free end) is drawn exactly where no arrowhead is.
    bool drawsEndpointRing(DiagramPrimitiveEndpointRole at) const;

    friend bool operator==(const DiagramPrimitive&, const DiagramPrimitive&) = default;
};

template <>
struct JSONCoder<DiagramPrimitive> {
    static void encode(const DiagramPrimitive& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<DiagramPrimitive, JSONError> decode(const nlohmann::json& value,
                                                                           const JSONDecoder& decoder);
};

std::ostream& operator<<(std::ostream& os, const DiagramPrimitive& primitive);

} // namespace vorn
