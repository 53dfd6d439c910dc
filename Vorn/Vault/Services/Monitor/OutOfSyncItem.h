#pragma once

// A Vault path whose outside change could not be reconciled: a deletion, a
// note that could not be read, or a rename or move whose references could not
// be rewritten. `synced` and `unknown` exist for the coding but are never
// recorded: a path that is back in sync simply has no item.

#include "VornCore/JSON/RawEnum.h"

#include <QDateTime>
#include <QUrl>
#include <QUuid>
#include <iosfwd>
#include <optional>

namespace vorn {

enum class SyncState { synced, modified, deleted, renamed, moved, unknown };

template <>
struct RawEnum<SyncState> {
    static constexpr std::string_view typeName = "SyncState";
    static constexpr std::array<std::string_view, 6> rawValues{"synced",  "modified", "deleted",
                                                               "renamed", "moved",    "unknown"};
};

struct OutOfSyncItem {
    QUuid id;
    QUrl path; // for a rename or move, the old location
    SyncState state = SyncState::unknown;
    QDateTime detectedAt;
    std::optional<QUrl> originalPath; // old location of a rename or move
    std::optional<QUrl> newPath;      // new location of a rename or move

    // A fresh identifier, detected now.
    static OutOfSyncItem make(SyncState state, QUrl path, std::optional<QUrl> originalPath = std::nullopt,
                              std::optional<QUrl> newPath = std::nullopt);

    friend bool operator==(const OutOfSyncItem&, const OutOfSyncItem&) = default;
};

std::ostream& operator<<(std::ostream& os, SyncState state);
std::ostream& operator<<(std::ostream& os, const OutOfSyncItem& item);

} // namespace vorn
