#pragma once

// Comparing and relating file locations. One directory may be reached as
// "/private/var/..." and as "/var/..."; every comparison goes through one
// normalisation so that the two spellings count as one location.
//
// A normalised path is the standardised path ("." and ".." removed
// lexically, no trailing "/", links not resolved) with a leading
// "/private/var" component shortened to "/var". The shortening applies to a
// whole component only: "/private/variant" stays as it is. A vault-relative
// path is the part of a normalised path behind the normalised root and one
// "/". Stateless; any thread.

#include <QString>
#include <QUrl>
#include <optional>

namespace vorn::PathUtils {

// The path of the standardised file URL, with the alias shortened.
QString normalizeIOSPath(const QUrl& url);
// The text with the alias shortened, nothing else changed.
QString normalizeIOSPath(const QString& path);

// The standardised path without the alias step.
QString standardizedPath(const QUrl& url);

bool pathsAreEqual(const QUrl& a, const QUrl& b);
// The directory itself or anything below it.
bool isPath(const QUrl& url, const QUrl& insideDirectory);
// Nothing for the root itself and for anything not strictly below it.
std::optional<QString> makeVaultRelativePath(const QUrl& from, const QUrl& vaultRoot);
// The root with the relative path appended; nothing is checked.
QUrl resolveVaultRelativePath(const QString& relativePath, const QUrl& vaultRoot);

} // namespace vorn::PathUtils
