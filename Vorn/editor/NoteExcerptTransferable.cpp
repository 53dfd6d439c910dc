#include "Vorn/editor/NoteExcerptTransferable.h"

#include "VornCore/JSON/detail/JSONValueCoding.h"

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
