#pragma once

// What the parse's table and thematic-break finders hand the Markdown parser:
// not the whole note, only the stretches of lines that can hold a top-level
// table or thematic break, cut where the parser is known to start afresh.
//
// A cut goes before line L when line L-1 is blank, L begins with a character
// that is no space, tab, carriage return or byte-order mark, and no top-level
// fenced code block or HTML block can be open across L-1. Then every list item
// and block quote has closed by L (L cannot continue them after a blank line),
// no paragraph is open for L to continue, underline or head as a table, and a
// table ended at the blank line at the latest: the parser reads L and what
// follows exactly as it reads the start of a document. Top-level tables and
// breaks therefore come out of each stretch as they come out of the whole
// note, at the same lines.
//
// Whether a fence or an HTML block can be open is followed line by line as a
// set of possible states (nothing open, a fence of each kind and length, each
// HTML block kind): a line that may or may not open or close one leaves both
// outcomes in the set, so the parser's true state is always among them, and a
// cut needs the set to hold nothing but "nothing open".

#include <QString>
#include <QStringView>
#include <vector>

namespace vorn::MarkdownSerializer::detail {

// A text's lines, split at line feeds (a text of n line feeds has n + 1 lines;
// a carriage return stays on its line). Views into the text, which must
// outlive this.
class TextLines {
public:
    explicit TextLines(const QString& text);
    qsizetype count() const { return qsizetype(starts_.size()) - 1; }
    qsizetype start(qsizetype k) const { return starts_[size_t(k)]; }
    qsizetype length(qsizetype k) const { return starts_[size_t(k) + 1] - starts_[size_t(k)] - 1; }
    QStringView line(qsizetype k) const { return QStringView(text_).mid(start(k), length(k)); }

private:
    const QString& text_;
    std::vector<qsizetype> starts_; // one more than lines: text length + 1 last
};

// More than two characters other than white space, all "-", all "*" or all "_".
bool isBreakCandidate(QStringView line);

// The lines the finders parse, joined, and where they came from.
class BlockFinderText {
public:
    // wholeText: hand over every line (the reference the stretches are checked against).
    BlockFinderText(const QString& text, const TextLines& lines, bool wholeText = false);

    // Some line is a delimiter row (judged without a trailing carriage return).
    bool hasDelimiterRow() const { return hasDelimiterRow_; }
    // Some non-empty line is a break candidate.
    bool hasBreakCandidate() const { return hasBreakCandidate_; }
    // The parser's text: whole lines of the source with their line feeds.
    const QString& text() const { return wholeText_ ? source_ : text_; }
    // The 0-based source line of a 0-based line of text().
    qsizetype sourceLine(qsizetype line) const;

private:
    struct Stretch {
        qsizetype firstLine;       // in text()
        qsizetype sourceFirstLine; // in the source
    };
    const QString& source_;
    QString text_;
    std::vector<Stretch> stretches_;
    bool wholeText_ = false;
    bool hasDelimiterRow_ = false;
    bool hasBreakCandidate_ = false;
};

} // namespace vorn::MarkdownSerializer::detail
