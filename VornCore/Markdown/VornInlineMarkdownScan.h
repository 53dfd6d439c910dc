#pragma once

// Per-unit scan of one line of inline Markdown: styles, hidden syntax, code
// spans, Markdown links and wiki targets for every UTF-16 unit. cmark-gfm finds
// emphasis, strikethrough, code spans and links (its byte columns are mapped to
// UTF-16 offsets through `byteToUnit`); wiki links, escapes and "==" highlights
// are found here.

#include "VornCore/Text/TextRange.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <vector>

struct cmark_node;

namespace vorn {

struct InlineFlags {
    std::uint64_t rawValue = 0;

    static constexpr std::uint64_t bold = 0x01;
    static constexpr std::uint64_t italic = 0x02;
    static constexpr std::uint64_t strikethrough = 0x04;
    static constexpr std::uint64_t code = 0x08;
    static constexpr std::uint64_t boldUnderscore = 0x10;
    static constexpr std::uint64_t italicUnderscore = 0x20;
    static constexpr std::uint64_t literal = 0x40;
    static constexpr std::uint64_t highlight = 0x80;

    bool contains(std::uint64_t f) const { return (rawValue & f) == f; }
    void insert(std::uint64_t f) { rawValue |= f; }
    friend bool operator==(const InlineFlags&, const InlineFlags&) = default;
};

struct CodeSpan {
    int delimiterWidth = 0;
    bool hasPadding = false;
    friend bool operator==(const CodeSpan&, const CodeSpan&) = default;
};

struct LinkSpan {
    qsizetype start = 0;
    QUuid identity;
    std::optional<QUrl> url;
    std::optional<QString> destination;
    friend bool operator==(const LinkSpan&, const LinkSpan&) = default;
};

struct LineScan {
    QString units;
    std::vector<qsizetype> byteToUnit; // UTF-8 length + 1 entries
    QByteArray utf8;                   // the bytes the parser saw
    std::vector<InlineFlags> flags;
    std::vector<bool> hidden;
    std::vector<std::optional<CodeSpan>> codeSpans;
    std::vector<std::optional<LinkSpan>> linkSpans;
    std::vector<std::optional<QString>> wikiTargets;
    // Units of each emphasis, strikethrough and link the parser found, delimiters included.
    std::vector<TextRange> syntaxRanges;
};

namespace VornInlineMarkdown {

LineScan scanLine(const QString& line);

// Highlight ranges (both marker pairs included), in line order.
QList<TextRange> highlightRanges(const QString& line, const std::vector<std::optional<CodeSpan>>& codeSpans);

namespace detail {
// Fills units, utf8 and byteToUnit; the other arrays are sized n with initial values.
LineScan prepareScan(const QString& line);
// The same into a scan whose arrays are reused: their storage is kept, so a
// caller that scans line after line allocates them once, not per line.
void prepareScanInto(const QString& line, LineScan& scan);
// scanLine into a reused scan.
void scanLineInto(const QString& line, LineScan& scan);
// Visits the parsed line (emphasis, strikethrough, code spans, links).
void visitDocument(cmark_node* document, LineScan& scan);
// The link step over a prepared scan; updates its hidden and linkSpans arrays.
void applyLink(cmark_node* link, LineScan& scan);
// A URL as the platform parser would take it; absent when it does not parse.
std::optional<QUrl> parseURL(const QString& text);
} // namespace detail

} // namespace VornInlineMarkdown

} // namespace vorn
