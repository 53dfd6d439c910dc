#pragma once

// Which directories and files of a Vault every scan passes over, and the one
// recursive file listing that applies the rule.
//
// A name is hidden when it begins with "."; hidden directories and the
// ignored directory names are never entered, hidden files never listed.
// Locations are file URLs (QUrl::fromLocalFile). Everything here is
// stateless and may run on any thread; the listing reads the disk
// synchronously.

#include <QSet>
#include <QString>
#include <QUrl>
#include <vector>

namespace vorn {

namespace VaultIgnoreRules {

// Compared exactly (case-sensitive). Built once, immutable afterwards.
const QSet<QString>& ignoredDirectoryNames();

bool isHiddenName(const QString& name);

// Looks at the last path component only: "build" is skipped at any depth.
bool skipsDirectory(const QUrl& directory);
bool skipsFile(const QUrl& file);

// Every file below `directory`, at any depth, whose lower-cased extension is
// in `extensions` (lower-case, without the dot), in ascending path order.
// Directories in `skipping` (compared as standardised paths, in the same
// spelling as `directory`) are not entered. Symbolic links are listed as
// files and never followed. Never fails: an unreadable directory is empty.
std::vector<QUrl> files(const QUrl& under, const QSet<QString>& extensions,
                        const std::vector<QUrl>& skipping = {});

} // namespace VaultIgnoreRules

} // namespace vorn
