#pragma once

// The drag payload of a passage dragged out of the note editor: one JSON
// object {"selection": NoteExcerptSelection} under the type identifier
// "com.vorn.note-excerpt-selection". Reading refuses anything else.

#include "VornCore/Markdown/NoteExcerptSelection.h"

#include <QByteArray>
#include <QString>
#include <expected>

namespace vorn {

struct NoteExcerptTransferable {
    NoteExcerptSelection selection;

    static constexpr const char* typeIdentifier = "com.vorn.note-excerpt-selection";

    QByteArray toJSON() const;
    // Fails with the decoder's description.
    [[nodiscard]] static std::expected<NoteExcerptTransferable, QString> fromJSON(const QByteArray& json);

    friend bool operator==(const NoteExcerptTransferable&, const NoteExcerptTransferable&) = default;
};

template <>
struct JSONCoder<NoteExcerptTransferable> {
    static void encode(const NoteExcerptTransferable& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<NoteExcerptTransferable, JSONError> decode(const nlohmann::json& value,
                                                                                  const JSONDecoder& decoder);
};

} // namespace vorn
