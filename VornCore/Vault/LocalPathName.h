#pragma once

// The rules for a name the user types for a local file or folder, and the
// check that a create, rename or move stays inside the allowed roots.
//
// Nothing here changes the file system. The checks reflect the disk at the
// moment they run; no lock is held between a check and the write after it.

#include "VornCore/Vault/PathUtils.h"
#include "VornCore/Vault/VaultError.h"

#include <QUrl>
#include <expected>
#include <vector>

namespace vorn::LocalPathName {

// Fails with VaultError::operationFailed carrying one of:
//   "Enter a name."  (nothing but white space)
//   "Choose a name other than “.” or “..”."
//   "Names cannot contain slashes, colons, or control characters."
//   "This name is too long for a local file or folder."  (256 UTF-8 bytes or more)
// Spaces around a name are kept and accepted.
[[nodiscard]] std::expected<void, VaultError> validate(const QString& name);

// The destination must lie strictly below one of `roots` (the first whose
// path is a prefix wins), every component it would newly create must be a
// valid name, and it must still lie strictly below one of them once its
// folder's symbolic links are resolved (PathUtils::checkedLocation, the last
// component kept: an entry that is a link must lead inside too). Below a root
// `linkFree` lists, no link is followed at all. Gives the checked location,
// whose `path` the caller creates, moves to or writes. Fails with
// VaultError::invalidLocation("The destination must stay inside the
// Vault.") or the first invalid component's error.
[[nodiscard]] std::expected<PathUtils::CheckedLocation, VaultError>
validateDestination(const QUrl& destination, const std::vector<QUrl>& inside,
                    const std::vector<QUrl>& linkFree = {});

} // namespace vorn::LocalPathName
