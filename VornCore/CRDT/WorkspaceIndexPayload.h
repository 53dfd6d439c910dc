#pragma once

// The synced workspace index of a Vault as one plain value: its canvases and
// notes by logical identifier, and the path aliases left by renames.
//
// JSON of an entry (also the text stored in the index document), all five
// keys required, other keys ignored; written pretty-printed, keys sorted:
//   canonicalPath  text   the item's path in the Vault
//   deleted        bool   entries are flagged, never removed
//   lastUpdatedMs  integer, milliseconds since 1970
//   logicalId      text
//   title          text
// JSON of the payload, all four keys required:
//   schemaVersion  integer (1)
//   canvases       {logical id: entry}
//   notes          {logical id: entry}
//   pathAliases    {old path: new path}
//
// Equality compares every field; texts, keys and paths compare under
// canonical equivalence, maps by content.

#include "VornCore/JSON/JSONCoder.h"

#include <QString>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <map>

namespace vorn {

struct IndexEntryPayload {
    QString logicalId;
    QString canonicalPath;
    QString title;
    bool deleted = false;
    std::int64_t lastUpdatedMs = 0;

    bool isLive() const { return !deleted; }
    friend bool operator==(const IndexEntryPayload& a, const IndexEntryPayload& b);
};

struct WorkspaceIndexPayload {
    std::int64_t schemaVersion = 1;
    std::map<QString, IndexEntryPayload> canvases;
    std::map<QString, IndexEntryPayload> notes;
    std::map<QString, QString> pathAliases;

    // A new index: schema 1, nothing in it.
    static WorkspaceIndexPayload empty() { return {}; }

    friend bool operator==(const WorkspaceIndexPayload& a, const WorkspaceIndexPayload& b);
};

namespace WorkspaceIndexSchema {
inline constexpr std::int64_t version = 1;
} // namespace WorkspaceIndexSchema

void PrintTo(const IndexEntryPayload& entry, std::ostream* os);
void PrintTo(const WorkspaceIndexPayload& payload, std::ostream* os);

template <>
struct JSONCoder<IndexEntryPayload> {
    static void encode(const IndexEntryPayload& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<IndexEntryPayload, JSONError> decode(const nlohmann::json& value,
                                                                            const JSONDecoder& decoder);
};
template <>
struct JSONCoder<WorkspaceIndexPayload> {
    static void encode(const WorkspaceIndexPayload& value, const JSONEncoder& encoder, nlohmann::json& out);
    [[nodiscard]] static std::expected<WorkspaceIndexPayload, JSONError> decode(const nlohmann::json& value,
                                                                                const JSONDecoder& decoder);
};

} // namespace vorn
