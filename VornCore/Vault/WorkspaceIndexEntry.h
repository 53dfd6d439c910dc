#pragma once

// One document of a Vault's workspace index: the stable identity of a note
// or canvas tied to its vault-relative path, the fingerprint of its content
// when last recorded and, when known, the file's identity on its volume.
//
// JSON: {"uuid": UUID, "kind": "note"|"canvas", "path": text,
//        "contentHash": text (may be empty), "updatedAtMs": integer,
//        "fileIdentity": text, written only when present}
// fileIdentity is "<volume>:<file number>:<creation seconds since 1970>".

#include "VornCore/JSON/JSONCoder.h"
#include "VornCore/JSON/RawEnum.h"

#include <QString>
#include <QUuid>
#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>

namespace vorn {

enum class DocumentKind { note, canvas };

template <>
struct RawEnum<DocumentKind> {
    static constexpr std::string_view typeName = "DocumentKind";
    static constexpr std::array<std::string_view, 2> rawValues{"note", "canvas"};
};

struct WorkspaceIndexEntry {
    QUuid uuid;
    DocumentKind kind = DocumentKind::note;
    QString path;
    QString contentHash;
    std::int64_t updatedAtMs = 0; // milliseconds since 1970-01-01 UTC
    std::optional<QString> fileIdentity;

    friend bool operator==(const WorkspaceIndexEntry&, const WorkspaceIndexEntry&) = default;
};

template <>
struct JSONCoder<WorkspaceIndexEntry> {
    static void encode(const WorkspaceIndexEntry& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<WorkspaceIndexEntry, JSONError> decode(const nlohmann::json& value,
                                                                              const JSONDecoder& decoder);
};

std::ostream& operator<<(std::ostream& os, const WorkspaceIndexEntry& e);

} // namespace vorn
