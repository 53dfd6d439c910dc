#pragma once

// The rule for the name a user types for a new canvas: it becomes the canvas
// file's name, so it must be exactly one file-name component. Refused: an
// empty name, "/" and "\" (path separators here or on another system), NUL,
// and a leading "." (".", "..", and hidden files that no listing shows).
// Stateless; any thread.

#include <QString>
#include <QUrl>
#include <optional>

namespace vorn::CanvasFileName {

bool isSingleComponent(const QString& name);

// The file as one entry directly inside `folder` (compared on the cleaned
// local paths, links not followed); false when `file` is anywhere else.
bool isDirectlyInside(const QUrl& file, const QUrl& folder);

} // namespace vorn::CanvasFileName
