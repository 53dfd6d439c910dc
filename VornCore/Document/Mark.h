#pragma once

// A mark: a unit of writing on a canvas, either a group of ink strokes that
// belong together (kind strokes; its place follows from its strokes) or a
// piece of typed text with inline styles (kind text). A plain value.
//
// JSON (keys are the field names; absent optionals are left out):
//   id UUID, kind "strokes"|"text", createdAt, modifiedAt   required
//   text, textRuns [MarkTextRun], position [x, y], width    optional
//   fontSize      missing or null: 17; always written
//   textAlignment missing or null: "left"; always written
//   pendingDrop   PendingMarkDrop object, optional
// A present value of the wrong type or an unknown enumeration text fails the
// record, for optional keys too.
// MarkTextRun: {"location", "length" (UTF-16 units of text), "styles":
// [raw texts, in order, repeats kept]}, all required.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/IndirectOptional.h"
#include "VornCore/Document/WritingTextAlignment.h"
#include "VornCore/JSON/Date.h"
#include "VornCore/JSON/JSONCoder.h"
#include "VornCore/JSON/RawEnum.h"

#include <QSet>
#include <QString>
#include <QUuid>
#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <vector>

namespace vorn {

struct PendingMarkDrop;

enum class MarkKind { strokes, text };
enum class MarkTextStyle { bold, italic, highlight, strikethrough, code };

template <>
struct RawEnum<MarkKind> {
    static constexpr std::string_view typeName = "MarkKind";
    static constexpr std::array<std::string_view, 2> rawValues{"strokes", "text"};
};
template <>
struct RawEnum<MarkTextStyle> {
    static constexpr std::string_view typeName = "MarkTextStyle";
    static constexpr std::array<std::string_view, 5> rawValues{"bold", "italic", "highlight", "strikethrough",
                                                               "code"};
};

struct MarkTextRun {
    std::int64_t location = 0;
    std::int64_t length = 0;
    std::vector<MarkTextStyle> styles;

    friend bool operator==(const MarkTextRun&, const MarkTextRun&) = default;
};

struct Mark {
    static constexpr double defaultFontSize = 17.0;

    QUuid id;
    MarkKind kind = MarkKind::strokes;
    std::optional<QString> text;
    std::optional<std::vector<MarkTextRun>> textRuns;
    std::optional<Point> position;
    std::optional<double> width;
    double fontSize = defaultFontSize;
    WritingTextAlignment textAlignment = WritingTextAlignment::left;
    Date createdAt;
    Date modifiedAt;
    IndirectOptional<PendingMarkDrop> pendingDrop;

    // An ink mark; both dates are now.
    static Mark strokes(const QUuid& id);
    // A text mark with a fresh id; both dates are now. Nothing is clamped.
    static Mark typedText(const QString& text, Point at, std::optional<double> width = std::nullopt,
                          double fontSize = defaultFontSize,
                          WritingTextAlignment textAlignment = WritingTextAlignment::left);

    // The eleven JSON keys this version writes; the writing-record merge
    // keeps every other key as stored.
    static QSet<QString> storedJSONFields();

    friend bool operator==(const Mark&, const Mark&);
};

template <>
struct JSONCoder<MarkTextRun> {
    VORN_STREAMED_JSON_CODER(MarkTextRun);
};

template <>
struct JSONCoder<Mark> {
    VORN_STREAMED_JSON_CODER(Mark);
};

std::ostream& operator<<(std::ostream& os, const Mark& mark);

} // namespace vorn
