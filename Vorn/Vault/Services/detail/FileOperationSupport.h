#pragma once

// Helpers shared by the Vault manager's file operations: the allowed roots,
// path texts for messages, and the file-system calls with their failure
// descriptions. Internal to the VaultManager*.cpp files. GUI thread.

#include "Vorn/Vault/Services/detail/FileError.h"
#include "VornCore/Vault/PathUtils.h"
#include "VornCore/Vault/VaultError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <expected>
#include <optional>
#include <vector>

namespace vorn {

class VaultManager;

namespace detail {

// The Vault root and the canvas storage folder, in that order, each when present.
std::vector<QUrl> allowedRoots(const VaultManager& manager);

// The last component of the standardised path ("" for "/").
QString lastPathComponent(const QUrl& url);
// The extension as the platform reads it: nothing for "Archive" or ".hidden".
QString pathExtension(const QUrl& url);
// The local path as the file system sees it, without a trailing "/".
QString localPath(const QUrl& url);
// The URL without its last component.
QUrl parentFolder(const QUrl& url);
// `folder` + "/" + `name`.
QUrl appending(const QUrl& folder, const QString& name);

// Follows symbolic links, like the platform's existence test.
bool itemExists(const QUrl& url);
bool isDirectory(const QUrl& url);

// The local-path calls of LocalFiles.h on URLs; a FileError's `reason` is
// the file system's description of a failure.
[[nodiscard]] std::expected<void, FileError> createDirectories(const QUrl& url);
// Moves within a volume by renaming, across volumes by copy and removal.
// An existing destination is refused.
[[nodiscard]] std::expected<void, FileError> moveItem(const QUrl& from, const QUrl& to);
// Removes a file or a whole folder permanently; a missing item is success.
[[nodiscard]] std::expected<void, FileError> removeItem(const QUrl& url);

// The file's text, decoded as strict UTF-8: operationFailed with the reason
// when the file cannot be read or is not UTF-8.
[[nodiscard]] std::expected<QString, VaultError> readUTF8(const QUrl& url);
// The UTF-8 bytes, or nothing for text with unpaired surrogates.
std::optional<QByteArray> encodeUTF8(const QString& text);
// SHA-256 of the text's UTF-8 bytes.
QByteArray sha256(const QString& text);

// The standardised path with symbolic links resolved as far as the path
// exists (the standardised path itself for a loop of links): for comparing
// two locations, never for a containment check.
QString resolvedPath(const QUrl& url);

// The manager's one containment check (PathUtils::checkedLocation): strictly
// inside the allowed roots once resolved, nothing reached through a link
// below the canvas storage. The operation then acts on the result's `path`
// and records the result's `url`.
//
// For a file's content: `path` has every link followed; `url` is the entry as
// named (its folder resolved), which is what the index records.
std::optional<PathUtils::CheckedLocation> checkedFile(const VaultManager& manager, const QUrl& url);
// The same inside the given roots only.
std::optional<PathUtils::CheckedLocation> checkedFile(const VaultManager& manager, const QUrl& url,
                                                      const std::vector<QUrl>& roots);
// For an entry itself (created, moved or removed): its folder resolved, the
// entry taken as it is; an entry that is a link must lead inside too.
std::optional<PathUtils::CheckedLocation> checkedItem(const VaultManager& manager, const QUrl& url);
// For an entry that is removed: its folder resolved, the entry taken as it is,
// a link removed whatever it leads to.
std::optional<PathUtils::CheckedLocation> checkedRemoval(const VaultManager& manager, const QUrl& url);
// The canvas storage, when present: below it no link is followed.
std::vector<QUrl> linkFreeRoots(const VaultManager& manager);

// The error for a location the check refused: when the entry there is a
// symbolic link, one that names it ("“x” is a link to a location outside the
// Vault; it is not followed." or, in the canvas storage, "“x” is a link in
// the canvas storage; links there are not followed."); `otherwise` else.
VaultError refusedLocationError(const VaultManager& manager, const QUrl& url, VaultError otherwise);

// Anything at the path, also a link that leads nowhere.
bool entryExists(const QString& path);

} // namespace detail
} // namespace vorn
