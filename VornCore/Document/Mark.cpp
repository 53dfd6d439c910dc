#include "VornCore/Document/Mark.h"

#include "VornCore/Document/CanvasMarks.h"
#include "VornCore/JSON/detail/ListCoding.h"

#include <ostream>

namespace vorn {

using namespace jsoncoding;

namespace {
const char* const kMarkKeys[] = {"id",        "kind",       "text",       "textRuns",
                                 "position",  "width",      "fontSize",   "textAlignment",
                                 "createdAt", "modifiedAt", "pendingDrop"};
} // namespace

Mark Mark::strokes(const QUuid& id) {
    Mark m;
    m.id = id;
    m.kind = MarkKind::strokes;
    m.createdAt = Date::now();
    m.modifiedAt = Date::now();
    return m;
}

Mark Mark::typedText(const QString& text, Point at, std::optional<double> width, double fontSize,
                     WritingTextAlignment textAlignment) {
    Mark m;
    m.id = QUuid::createUuid();
    m.kind = MarkKind::text;
    m.text = text;
    m.position = at;
    m.width = width;
    m.fontSize = fontSize;
    m.textAlignment = textAlignment;
    m.createdAt = Date::now();
    m.modifiedAt = Date::now();
    return m;
}

QSet<QString> Mark::storedJSONFields() {
    QSet<QString> out;
    for (const char* k : kMarkKeys)
        out.insert(QString::fromLatin1(k));
    return out;
}

bool operator==(const Mark& a, const Mark& b) {
    return a.id == b.id && a.kind == b.kind && a.text == b.text && a.textRuns == b.textRuns &&
           a.position == b.position && a.width == b.width && a.fontSize == b.fontSize &&
           a.textAlignment == b.textAlignment && a.createdAt == b.createdAt && a.modifiedAt == b.modifiedAt &&
           a.pendingDrop == b.pendingDrop;
}

namespace {

// Keys in sorted order, so that a stream writes them without reordering.
template <class Out>
void encodeMarkTextRun(const MarkTextRun& v, const JSONEncoder& e, Out& out) {
    ObjectWriter w(out, e);
    w.set("length", v.length);
    w.set("location", v.location);
    w.setList("styles", v.styles);
}

template <class Json>
std::expected<MarkTextRun, JSONError> decodeMarkTextRun(const Json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "MarkTextRun"));
    MarkTextRun run;
    VORN_TRY(run.location, r.template required<std::int64_t>("location"));
    VORN_TRY(run.length, r.template required<std::int64_t>("length"));
    VORN_TRY(run.styles, requiredList<MarkTextStyle>(v, "styles", d));
    return run;
}

template <class Out>
void encodeMark(const Mark& v, const JSONEncoder& e, Out& out) {
    ObjectWriter w(out, e);
    w.set("createdAt", v.createdAt);
    w.set("fontSize", v.fontSize);
    w.set("id", v.id);
    w.set("kind", v.kind);
    w.set("modifiedAt", v.modifiedAt);
    if (v.pendingDrop)
        w.set("pendingDrop", *v.pendingDrop);
    w.setIfPresent("position", v.position);
    w.setIfPresent("text", v.text);
    w.set("textAlignment", v.textAlignment);
    if (v.textRuns)
        w.setList("textRuns", *v.textRuns);
    w.setIfPresent("width", v.width);
}

template <class Json>
std::expected<Mark, JSONError> decodeMark(const Json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "Mark"));
    Mark m;
    VORN_TRY(m.id, r.template required<QUuid>("id"));
    VORN_TRY(m.kind, r.template required<MarkKind>("kind"));
    VORN_TRY(m.text, r.template optional<QString>("text"));
    VORN_TRY(m.textRuns, optionalList<MarkTextRun>(v, "textRuns", d));
    VORN_TRY(m.position, r.template optional<Point>("position"));
    VORN_TRY(m.width, r.template optional<double>("width"));
    VORN_TRY(m.fontSize, r.template optional<double>("fontSize", Mark::defaultFontSize));
    VORN_TRY(m.textAlignment,
             r.template optional<WritingTextAlignment>("textAlignment", WritingTextAlignment::left));
    VORN_TRY(m.createdAt, r.template required<Date>("createdAt"));
    VORN_TRY(m.modifiedAt, r.template required<Date>("modifiedAt"));
    VORN_TRY(std::optional<PendingMarkDrop> drop, r.template optional<PendingMarkDrop>("pendingDrop"));
    if (drop)
        m.pendingDrop.emplace(std::move(*drop));
    return m;
}

} // namespace

VORN_DEFINE_STREAMED_JSON_CODER(MarkTextRun, encodeMarkTextRun, decodeMarkTextRun)
VORN_DEFINE_STREAMED_JSON_CODER(Mark, encodeMark, decodeMark)

std::ostream& operator<<(std::ostream& os, const Mark& m) {
    os << "Mark(" << uuidString(m.id) << ", " << rawValue(m.kind);
    if (m.text)
        os << ", \"" << m.text->toStdString() << '"';
    if (m.position)
        os << ", at " << m.position->x << ' ' << m.position->y;
    os << ", size " << m.fontSize << ", " << rawValue(m.textAlignment);
    if (m.pendingDrop)
        os << ", pending drop into " << uuidString(m.pendingDrop->noteID);
    return os << ')';
}

} // namespace vorn
