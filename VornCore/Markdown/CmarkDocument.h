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
struct cmark_mem;

namespace vorn {

class CmarkDocument {
public:
    // Parses Markdown text (converted by `input`).
    explicit CmarkDocument(const QString& markdown);
    // Parses bytes exactly as given; see `input` for how to make them.
    explicit CmarkDocument(const QByteArray& utf8);

    // A scratch document: its tree lives in memory of the calling thread that
    // is taken back whole once that thread's last scratch document is gone
    // (nodes are neither allocated nor freed one by one). For parses that are
    // read and dropped on one thread; the tree must not be changed, rendered
    // or outlive the document, and the document must be destroyed on the
    // thread that made it.
    struct Scratch {};
    static constexpr Scratch scratch{};
    CmarkDocument(const QString& markdown, Scratch);
    CmarkDocument(const QByteArray& utf8, Scratch);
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
    void parse(const QByteArray& utf8, cmark_mem* memory);

    cmark_node* root_ = nullptr;
    bool scratch_ = false;
};

} // namespace vorn
