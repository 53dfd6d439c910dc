#pragma once

// Wikilinks in note Markdown ("[[Project plan]]") and the text operations
// that keep a canvas's relations and the notes in step: finding the
// wikilinks of a text outside code, deciding which name a node, reading and
// writing relation sentences, and removing or inserting mentions and lines.
//
// Every operation is pure. Ranges are UTF-16 positions in the text the token
// was read from; pass that same text back to the operations that take one.

#include "VornCore/Text/TextRange.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace vorn {

struct NoteNode;

struct WikilinkToken {
    TextRange range;     // from the first "[" to the last "]"
    TextRange lineRange; // the line(s) holding it, without the terminator
    QString target;      // alias ("|"), heading ("#") and surrounding spaces removed; may be empty

    friend bool operator==(const WikilinkToken&, const WikilinkToken&) = default;
};

struct Mention {
    WikilinkToken token;
    QString sentence; // the text of token.lineRange

    friend bool operator==(const Mention&, const Mention&) = default;
};

namespace Mentions {

inline constexpr qsizetype derivedLabelCap = 60;

// Wikilinks outside fenced code blocks and inline code spans, in text order.
std::vector<WikilinkToken> tokens(const QString& text);
// Lower-cased display title, title and, for a file-backed node, its ref
// with and without extension and the file's base name. Never the empty text.
QSet<QString> keys(const NoteNode& node);
bool token(const WikilinkToken& token, const NoteNode& resolvesTo);
std::vector<Mention> mentions(const NoteNode& of, const QString& text);

// The mention's line without the wikilink and list markers, or nothing when
// empty or longer than derivedLabelCap.
std::optional<QString> derivedLabel(const Mention& mention, const QString& text);
// "<label>: [[<title>]]", or "Related: [[<title>]]" without a label.
QString relationSentence(const std::optional<QString>& label, const QString& targetTitle);
QString appending(const QString& line, const QString& to);
// The sentence's quote/list/task prefix, the label, then the sentence's
// wikilinks that the label does not already hold.
QString sentence(const QString& usingLabel, const QString& from);

qsizetype lineIndex(const Mention& mention, const QString& text);
QString removingLine(const Mention& mention, const QString& from);
QString inserting(const QString& line, qsizetype at, const QString& text);
std::optional<Mention> mention(const QString& withSentence, const QString& text);

QString rewritingToken(const WikilinkToken& token, const QString& text, const QString& toTitle);
QString removingToken(const WikilinkToken& token, const QString& from);

} // namespace Mentions

} // namespace vorn
