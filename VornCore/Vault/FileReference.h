#pragma once

// One canvas node's reference to a Vault file, in the canvas-relative form:
// `referencedPath` is absolute when it begins with "/", otherwise relative to
// the folder that holds the canvas file.
//
// JSON: {"id": UUID, "nodeId": UUID, "canvasPath": text,
//        "referencedPath": text, "referenceType": "note"|"asset"|"canvas"};
// all five keys are required.

#include "VornCore/JSON/JSONCoder.h"
#include "VornCore/JSON/RawEnum.h"

#include <QString>
#include <QUuid>
#include <array>
#include <iosfwd>

namespace vorn {

struct FileReference {
    enum class ReferenceType { note, asset, canvas };

    QUuid id;
    QUuid nodeId;
    QString canvasPath;
    QString referencedPath;
    ReferenceType referenceType = ReferenceType::note;

    friend bool operator==(const FileReference&, const FileReference&) = default;
};

template <>
struct RawEnum<FileReference::ReferenceType> {
    static constexpr std::string_view typeName = "ReferenceType";
    static constexpr std::array<std::string_view, 3> rawValues{"note", "asset", "canvas"};
};

template <>
struct JSONCoder<FileReference> {
    static void encode(const FileReference& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<FileReference, JSONError> decode(const nlohmann::json& value,
                                                                        const JSONDecoder& decoder);
};

std::ostream& operator<<(std::ostream& os, const FileReference& r);

} // namespace vorn
