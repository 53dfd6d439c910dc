#pragma once

// The drag payload of a passage dragged out of the note editor: one JSON
// object {"selection": NoteExcerptSelection} under the type identifier
// "com.vorn.note-excerpt-selection". Reading refuses anything else.

#include "VornCore/Markdown/NoteExcerptSelection.h"

#include <QByteArray>
#include <QString>
#include <expected>
#include <functional>
#include <optional>

class QMimeData;

namespace vorn {

struct NoteExcerptTransferable {
    NoteExcerptSelection selection;

    static constexpr const char* typeIdentifier = "com.vorn.note-excerpt-selection";

    QByteArray toJSON() const;
    // Fails with the decoder's description.
    [[nodiscard]] static std::expected<NoteExcerptTransferable, QString> fromJSON(const QByteArray& json);

    // The drag data: the JSON under the type identifier, then the selected
    // Markdown as plain UTF-8 text for every other drop target. The caller owns it.
    QMimeData* makeItemProvider() const;

    // A dropped payload is outside input: it is used only when it decodes,
    // its note exists (`noteText` answers that note's Markdown) and its raw
    // range lies inside that text. Fails with the reason otherwise.
    using NoteTextLookup = std::function<std::optional<QString>(const QUuid& noteID)>;
    [[nodiscard]] static std::expected<NoteExcerptTransferable, QString>
    fromDrop(const QMimeData& data, const NoteTextLookup& noteText);

    friend bool operator==(const NoteExcerptTransferable&, const NoteExcerptTransferable&) = default;
};

template <>
struct JSONCoder<NoteExcerptTransferable> {
    static void encode(const NoteExcerptTransferable& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<NoteExcerptTransferable, JSONError> decode(const nlohmann::json& value,
                                                                                  const JSONDecoder& decoder);
};

} // namespace vorn
