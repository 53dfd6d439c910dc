#pragma once

// A note's Markdown cut into blocks: every top-level block and every list item
// at any depth, with its kind, raw and writer-text ranges, source lines and
// list depth. Blocks come from cmark-gfm's top level and its lists; extents,
// kinds and visible ranges are computed from the raw text. Lines are split at
// line feeds; a carriage return stays in its line. A value; any thread.

#include "VornCore/Markdown/DocumentBlocks.h"

#include <QList>
#include <QString>
#include <optional>

namespace vorn {

struct BlockDocument {
    QString rawMarkdown;
    QString visibleWriterText;
    QList<DocumentBlock> blocks; // ordered by first source line

    // Without a writer text, the plain text of the public Markdown parse is used;
    // a given one is taken unchecked. Never fails.
    static BlockDocument parse(const QString& rawMarkdown,
                               const std::optional<QString>& visibleWriterText = std::nullopt);

    // Empty after trimming spaces, tabs and the other space separators.
    static bool isBlank(const QString& line);
    // Only "=" or only "-" after trimming, and not empty.
    static bool isSetextUnderline(const QString& line);

    friend bool operator==(const BlockDocument&, const BlockDocument&) = default;
};

} // namespace vorn
