#include "VornCore/Document/Excerpt.h"

#include "VornCore/JSON/detail/ListCoding.h"

#include <QStringList>
#include <algorithm>
#include <ostream>

namespace vorn {

using namespace jsoncoding;

namespace {
const char* const kExcerptKeys[] = {
    "id",        "spanID",    "strokeIDs",   "bounds", "ocrText",       "linkedNodeID", "linkID",
    "createdAt", "sourceInk", "rendersText", "noteID", "sourceRemoved", "fontSize",     "textAlignment"};
} // namespace

Excerpt Excerpt::make(const QUuid& id, const QSet<QString>& strokeIDs, const Rect& bounds,
                      const QString& ocrText, std::optional<QUuid> linkedNodeID, std::optional<QUuid> linkID,
                      Date createdAt, std::optional<QUuid> spanID, bool sourceRemoved,
                      std::optional<QUuid> noteID, double fontSize, WritingTextAlignment textAlignment) {
    Excerpt e;
    e.id = id;
    e.spanID = spanID.value_or(id);
    e.strokeIDs = strokeIDs;
    e.bounds = bounds;
    e.ocrText = ocrText;
    e.linkedNodeID = linkedNodeID;
    e.linkID = linkID;
    e.createdAt = createdAt;
    e.noteID = noteID;
    e.sourceRemoved = sourceRemoved;
    e.fontSize = fontSize;
    e.textAlignment = textAlignment;
    return e;
}

QSet<QString> Excerpt::storedJSONFields() {
    QSet<QString> out;
    for (const char* k : kExcerptKeys)
        out.insert(QString::fromLatin1(k));
    return out;
}

void JSONCoder<Excerpt>::encode(const Excerpt& v, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("id", v.id);
    w.set("spanID", v.spanID);
    // A set has no order; sorted text keeps rewritten files stable.
    QStringList strokes(v.strokeIDs.begin(), v.strokeIDs.end());
    strokes.sort();
    w.set("strokeIDs", strokes);
    w.set("bounds", v.bounds);
    w.set("ocrText", v.ocrText);
    w.setIfPresent("linkedNodeID", v.linkedNodeID);
    w.setIfPresent("linkID", v.linkID);
    w.set("createdAt", v.createdAt);
    if (v.sourceInk)
        out["sourceInk"] = encodeList(*v.sourceInk, e);
    w.setIfPresent("rendersText", v.rendersText);
    w.setIfPresent("noteID", v.noteID);
    w.set("sourceRemoved", v.sourceRemoved);
    w.set("fontSize", v.fontSize);
    w.set("textAlignment", v.textAlignment);
}

std::expected<Excerpt, JSONError> JSONCoder<Excerpt>::decode(const nlohmann::json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "Excerpt"));
    Excerpt x;
    VORN_TRY(x.id, r.required<QUuid>("id"));
    VORN_TRY(x.spanID, r.optional<QUuid>("spanID", x.id));
    VORN_TRY(QStringList strokes, r.required<QStringList>("strokeIDs"));
    x.strokeIDs = QSet<QString>(strokes.begin(), strokes.end());
    VORN_TRY(x.bounds, r.required<Rect>("bounds"));
    VORN_TRY(x.ocrText, r.required<QString>("ocrText"));
    VORN_TRY(x.linkedNodeID, r.optional<QUuid>("linkedNodeID"));
    VORN_TRY(x.linkID, r.optional<QUuid>("linkID"));
    VORN_TRY(x.createdAt, r.required<Date>("createdAt"));
    VORN_TRY(x.sourceInk, optionalList<StrokePayload>(v, "sourceInk", d));
    VORN_TRY(x.rendersText, r.optional<bool>("rendersText"));
    VORN_TRY(x.noteID, r.optional<QUuid>("noteID"));
    VORN_TRY(x.sourceRemoved, r.optional<bool>("sourceRemoved", false));
    VORN_TRY(x.fontSize, r.optional<double>("fontSize", 17.0));
    VORN_TRY(x.textAlignment, r.optional<WritingTextAlignment>("textAlignment", WritingTextAlignment::left));
    return x;
}

std::ostream& operator<<(std::ostream& os, const Excerpt& e) {
    return os << "Excerpt(" << uuidString(e.id) << ", span " << uuidString(e.spanID) << ", \""
              << e.ocrText.toStdString() << "\", " << e.strokeIDs.size() << " strokes, size " << e.fontSize
              << ", " << rawValue(e.textAlignment) << (e.sourceRemoved ? ", removed" : "") << ')';
}

} // namespace vorn
