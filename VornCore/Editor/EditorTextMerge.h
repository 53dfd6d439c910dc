#pragma once

// Three-way merge of a note's body changed both in the editor (local) and
// outside it (remote) since the last synchronised body (base). Each side's
// change is one contiguous replacement, found by trimming the common prefix
// and suffix against the base; overlapping replacements both appear, remote's
// first. Never fails. Positions are UTF-16 units; a surrogate pair is never
// split by an affix.

#include <QString>
#include <utility>

namespace vorn::EditorTextMerge {

QString threeWayMerge(const QString& base, const QString& local, const QString& remote);
// Moves a caret of the old text into the new one.
qsizetype transformCaret(qsizetype caret, const QString& oldText, const QString& newText);
// (common prefix length, common suffix length); they never overlap in the shorter text.
std::pair<qsizetype, qsizetype> commonAffixes(const QString& a, const QString& b);

} // namespace vorn::EditorTextMerge
