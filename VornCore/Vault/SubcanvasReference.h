#pragma once

// Where a node's canvas reference (`subcanvasRef`) leads. References come
// from synced documents and agent requests, so they are taken only as plain
// relative paths ("Canvases/Plan.json", "Projects/Plan.json") and the result
// must lie inside the Vault root or the canvas storage after symbolic links
// are followed (PathUtils::resolvedInside); anything else names no canvas.
// Stateless; any thread.

#include <QString>
#include <QUrl>
#include <optional>

namespace vorn::SubcanvasReference {

// Not empty, not absolute, no scheme, no NUL, no "." or ".." component.
bool isPlainRelativeReference(const QString& reference);

// The canvas file the reference names, checked inside the Vault root and the
// canvas storage root (when there is one); nothing when it names none.
std::optional<QUrl> resolve(const QString& reference, const QUrl& vaultRoot,
                            const std::optional<QUrl>& canvasesRoot);

} // namespace vorn::SubcanvasReference
