#pragma once

// The synced state of one note as one plain value, and its JSON form (read
// when older stored records are migrated; the CRDT note document itself is
// laid out by NoteKivoAdapter).
//
// JSON (every key required on reading, other keys ignored; written
// pretty-printed with the keys of every object sorted):
//   schemaVersion  integer
//   meta           {workspaceId, noteLogicalId, canonicalRefPath, title:
//                   texts; createdAtMs, updatedAtMs: integers}
//   frontmatter    {tags: [text], attrs: {text: text}}
//   body           text: the Markdown body, without its front matter block
//   backlinks      [text]
//
// Equality compares every field; texts compare under canonical equivalence,
// lists in order, maps by content.

#include "VornCore/JSON/JSONCoder.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace vorn {

namespace NoteWireSchema {
// The schema version of the note document and payload.
inline constexpr std::int64_t version = 2;
} // namespace NoteWireSchema

struct NoteMetaPayload {
    QString workspaceId;
    QString noteLogicalId;
    QString canonicalRefPath;
    QString title;
    std::int64_t createdAtMs = 0;
    std::int64_t updatedAtMs = 0;
    friend bool operator==(const NoteMetaPayload& a, const NoteMetaPayload& b);
};

struct FrontmatterPayload {
    QStringList tags;
    std::map<QString, QString> attrs;
    friend bool operator==(const FrontmatterPayload& a, const FrontmatterPayload& b);
};

struct NoteKivoPayload {
    std::int64_t schemaVersion = NoteWireSchema::version;
    NoteMetaPayload meta;
    FrontmatterPayload frontmatter;
    QString body;
    QStringList backlinks;

    // A new note: schema 2, the four texts, both times now (one reading),
    // everything else empty.
    static NoteKivoPayload empty(const QString& workspaceId, const QString& noteLogicalId,
                                 const QString& canonicalRefPath, const QString& title);

    friend bool operator==(const NoteKivoPayload& a, const NoteKivoPayload& b);
};

// Now in milliseconds since 1970, truncated toward zero.
std::int64_t notePayloadNowMs();

void PrintTo(const NoteKivoPayload& payload, std::ostream* os);

template <>
struct JSONCoder<NoteMetaPayload> {
    static void encode(const NoteMetaPayload& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<NoteMetaPayload, JSONError> decode(const nlohmann::json& value,
                                                                          const JSONDecoder& decoder);
};
template <>
struct JSONCoder<FrontmatterPayload> {
    static void encode(const FrontmatterPayload& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<FrontmatterPayload, JSONError> decode(const nlohmann::json& value,
                                                                             const JSONDecoder& decoder);
};
template <>
struct JSONCoder<NoteKivoPayload> {
    static void encode(const NoteKivoPayload& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<NoteKivoPayload, JSONError> decode(const nlohmann::json& value,
                                                                          const JSONDecoder& decoder);
};

} // namespace vorn
