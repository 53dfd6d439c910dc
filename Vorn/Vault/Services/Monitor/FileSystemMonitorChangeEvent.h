#pragma once

// One queued change of a Vault file or folder, as the file system monitor's
// sources saw it. For a rename or move, `path` is the old location and
// `newPath` the new one; every other event has no `newPath`.

#include "VornCore/JSON/RawEnum.h"

#include <QDateTime>
#include <QUrl>
#include <QUuid>
#include <iosfwd>
#include <optional>

namespace vorn {

struct FileChangeEvent {
    enum class ChangeType { created, modified, deleted, renamed, moved };

    QUuid id;
    ChangeType type = ChangeType::modified;
    QUrl path;
    QDateTime timestamp;
    std::optional<QUrl> newPath;

    // A fresh identifier, created now.
    static FileChangeEvent make(ChangeType type, QUrl path, std::optional<QUrl> newPath = std::nullopt);

    friend bool operator==(const FileChangeEvent&, const FileChangeEvent&) = default;
};

template <>
struct RawEnum<FileChangeEvent::ChangeType> {
    static constexpr std::string_view typeName = "ChangeType";
    static constexpr std::array<std::string_view, 5> rawValues{"created", "modified", "deleted", "renamed",
                                                               "moved"};
};

std::ostream& operator<<(std::ostream& os, FileChangeEvent::ChangeType type);
std::ostream& operator<<(std::ostream& os, const FileChangeEvent& event);

} // namespace vorn
