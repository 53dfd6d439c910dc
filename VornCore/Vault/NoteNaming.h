#pragma once

// Titles for new notes that no Markdown note of a folder already uses,
// compared case-insensitively. Stateless; any thread.

#include <QSet>
#include <QString>
#include <QUrl>
#include <vector>

namespace vorn::NoteNaming {

// The lower-cased titles (file names without extension) of all ".md" notes
// below the directory, as listed by VaultIgnoreRules::files. Never fails.
QSet<QString> takenTitles(const QUrl& under, const std::vector<QUrl>& skipping = {});

// The file-name stem rule (NoteNode::sanitizeTitle forwards here): / : * ? " < > |
// become "-", spaces and tabs (U+0020, U+0009) are trimmed from both ends, and
// nothing left gives "untitled".
QString fileNameForm(const QString& title);

// A title from outside the user's typing (recognised handwriting, an AI
// answer) as one file-name component: "/", "\\", NUL and the other control
// characters become "-", leading dots are dropped (so neither ".." nor a
// hidden name survives) and spaces and tabs trimmed. Empty when nothing is left.
QString fileNameComponent(const QString& title);

// The title in its file-name form, or "<title> <n>" for the first n = 1, 2, ...
// whose lower-cased form is not taken. The caller appends ".md".
QString uniqueTitle(const QString& title, const QSet<QString>& taken);

} // namespace vorn::NoteNaming
