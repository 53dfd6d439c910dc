#pragma once

// A parsed cmark-gfm document (owned, freed on destruction) with the engine's
// parse configuration: CommonMark, smart punctuation off, the table,
// strikethrough and task-list extensions attached (no autolink, no tag filter).
// Source positions are always recorded by the parser.
//
// Lines of Markdown end at line feeds and nowhere else, on the parse side and
// the save side alike: a carriage return (before a line feed or alone), U+0085,
// U+2028 and U+2029 are characters of their line. The parser itself would also
// end a line at a lone carriage return, so `input` hands it one as a space;
// its line numbers then count line feeds, as every line table of the engine does.

#include <QByteArray>
#include <QString>
#include <vector>

struct cmark_node;

namespace vorn {

class CmarkDocument {
public:
    // Parses Markdown text (converted by `input`).
    explicit CmarkDocument(const QString& markdown);
    // Parses bytes exactly as given; see `input` for how to make them.
    explicit CmarkDocument(const QByteArray& utf8);
    ~CmarkDocument();
    CmarkDocument(const CmarkDocument&) = delete;
    CmarkDocument& operator=(const CmarkDocument&) = delete;

    cmark_node* root() const { return root_; }

    // The parser's input for a text: UTF-8, a carriage return not followed by a
    // line feed as a space, and a NUL or a lone surrogate as U+FFFD. The parser
    // puts U+FFFD in place of a NUL in any case; doing it here keeps its byte
    // columns in step with these bytes. When unitOfByte is given it receives, for
    // every byte, the UTF-16 offset of the character the byte belongs to, and one
    // last entry holding the text's length.
    static QByteArray input(const QString& text, std::vector<qsizetype>* unitOfByte = nullptr);

    // Node kinds, looked up once (the extension kinds are registered at run time).
    static bool isStrikethrough(cmark_node* node);
    static bool isTable(cmark_node* node);

private:
    cmark_node* root_ = nullptr;
};

} // namespace vorn
