#include "Vorn/Canvas/Presentation/NoteExcerptTransferable.h"

#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <QMimeData>
#include <cassert>

namespace vorn {

namespace {

JSONDecoder transferDecoder() {
    return JSONDecoder(JSONDateStrategy::secondsSinceReferenceDate);
}

} // namespace

QByteArray NoteExcerptTransferable::toJSON() const {
    const JSONEncoder encoder({}, JSONDateStrategy::secondsSinceReferenceDate);
    auto text = encoder.encode(*this);
    // A UUID, two numbers and two strings always encode.
    assert(text.has_value());
    return QByteArray::fromStdString(text.value_or(std::string{}));
}

std::expected<NoteExcerptTransferable, QString> NoteExcerptTransferable::fromJSON(const QByteArray& json) {
    auto decoded =
        transferDecoder().decode<NoteExcerptTransferable>(std::string_view(json.constData(), json.size()));
    if (!decoded)
        return std::unexpected(QString::fromStdString(decoded.error().message()));
    return *std::move(decoded);
}

QMimeData* NoteExcerptTransferable::makeItemProvider() const {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(typeIdentifier), toJSON());
    data->setData(QStringLiteral("text/plain;charset=utf-8"), selection.selectedMarkdown.toUtf8());
    data->setText(selection.selectedMarkdown);
    return data;
}

std::expected<NoteExcerptTransferable, QString>
NoteExcerptTransferable::fromDrop(const QMimeData& data, const NoteTextLookup& noteText) {
    const QString type = QString::fromLatin1(typeIdentifier);
    if (!data.hasFormat(type))
        return std::unexpected(QStringLiteral("The drop holds no note excerpt."));
    auto decoded = fromJSON(data.data(type));
    if (!decoded)
        return decoded;
    const std::optional<QString> text = noteText ? noteText(decoded->selection.noteID) : std::nullopt;
    if (!text)
        return std::unexpected(QStringLiteral("The excerpt's note no longer exists."));
    const TextRange range = decoded->selection.rawRange;
    if (range.location < 0 || range.length < 0 || range.location > text->size() ||
        range.length > text->size() - range.location)
        return std::unexpected(QStringLiteral("The excerpt's range lies outside its note."));
    return decoded;
}

void JSONCoder<NoteExcerptTransferable>::encode(const NoteExcerptTransferable& value,
                                                const JSONEncoder& encoder, nlohmann::json& out) {
    out = nlohmann::json::object();
    JSONCoder<NoteExcerptSelection>::encode(value.selection, encoder, out["selection"]);
}

std::expected<NoteExcerptTransferable, JSONError>
JSONCoder<NoteExcerptTransferable>::decode(const nlohmann::json& value, const JSONDecoder& decoder) {
    VORN_TRY(auto reader, jsoncoding::ObjectReader::open(value, decoder, "NoteExcerptTransferable"));
    NoteExcerptTransferable transferable;
    VORN_TRY(transferable.selection, reader.required<NoteExcerptSelection>("selection"));
    return transferable;
}

} // namespace vorn
