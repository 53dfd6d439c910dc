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
#include <vector>

namespace vorn::PathUtils {

// The path of the standardised file URL, with the alias shortened.
QString canonicalVaultPath(const QUrl& url);
// The text with the alias shortened, nothing else changed.
QString canonicalVaultPath(const QString& path);

// The standardised path without the alias step.
QString standardizedPath(const QUrl& url);

bool pathsAreEqual(const QUrl& a, const QUrl& b);
// The directory itself or anything below it.
bool isPath(const QUrl& url, const QUrl& insideDirectory);
// Nothing for the root itself and for anything not strictly below it.
std::optional<QString> makeVaultRelativePath(const QUrl& from, const QUrl& vaultRoot);
// The root with the relative path appended; nothing is checked.
QUrl resolveVaultRelativePath(const QString& relativePath, const QUrl& vaultRoot);

// The one containment check of the application: every location that comes
// from a document, a sync frame, another program or a drop goes through it
// before anything reads, writes, moves or deletes it.
//
// Resolves the location the way the file system will: component by
// component, "." dropped, ".." taken from the location reached so far,
// symbolic links followed (also dangling ones, and at most 40 of them) as
// far as the path exists; the missing rest is appended as written. The
// roots are resolved the same way. Gives the resolved location when it is
// one of the roots or lies below one; nothing otherwise (also for a URL that
// is not a local file, a relative path, or a loop of links).
std::optional<QUrl> resolvedInside(const QUrl& location, const std::vector<QUrl>& roots);
// The resolved path alone, as above, for callers that compare paths
// themselves; nothing for a URL that is not an absolute local file or a loop.
std::optional<QString> resolvedPath(const QUrl& location);

// How `checkedLocation` takes the last component of a location.
enum class LastComponent {
    // Resolved like every other component: for reading or writing a file's
    // content, which the file system reaches through a link.
    followed,
    // Taken as written, for creating, moving or removing the entry itself.
    // When the entry is a symbolic link, what it leads to must lie strictly
    // inside one of the roots as well; the operation then acts on the link.
    kept,
    // Taken as written, for removing the entry: a link is removed, never
    // followed, so what it leads to is not checked (also below a root that
    // is free of links).
    removed,
};

// A location that passed `checkedLocation`.
struct CheckedLocation {
    // The resolved path (no link left in the part that exists, except a
    // kept last component): the operation acts on exactly this path.
    QString path;
    // The same place spelled under the root as the caller gave it: that
    // root's own text with the resolved part below the resolved root
    // appended. What is recorded by path (index, outlines) uses this one.
    QUrl url;
    // The root it lies below, as given.
    QUrl root;
};

// The location resolved as `resolvedInside` does (the last component as
// `last` says), strictly below one of the resolved roots; nothing otherwise,
// also for a last component that is empty, "." or "..". Below a root that
// `linkFree` also lists, nothing is reached through a link: the resolved
// part below that root must equal the location's own lexically cleaned part
// below the root's own text (or below the resolved root), and a kept last
// component must not be a link.
std::optional<CheckedLocation> checkedLocation(const QUrl& location, const std::vector<QUrl>& roots,
                                               LastComponent last, const std::vector<QUrl>& linkFree = {});

} // namespace vorn::PathUtils
