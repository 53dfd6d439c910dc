#pragma once

// The one rule for note files that a document names: before a reference of
// a canvas node is read, ingested or deleted, it must resolve (through
// PathUtils::resolvedInside, links followed) strictly inside the Vault root,
// outside the key folder "<root>/Canvases", and carry a note extension
// ("md", "markdown", "txt", any case). Anything else is not touched. Pure
// apart from reading links on disk; any thread.

#include <QUrl>
#include <optional>

namespace vorn {

// The resolved location of the note file, or nothing when the rule refuses it.
std::optional<QUrl> resolvedNoteFile(const QUrl& location, const QUrl& vaultRoot);

} // namespace vorn
