#pragma once

// A parsed cmark-gfm document (owned, freed on destruction) with the engine's
// parse configuration: CommonMark, smart punctuation off, the table,
// strikethrough and task-list extensions attached (no autolink, no tag filter).
// Source positions are always recorded by the parser.

#include <QByteArray>

struct cmark_node;

namespace vorn {

class CmarkDocument {
public:
    explicit CmarkDocument(const QByteArray& utf8);
    ~CmarkDocument();
    CmarkDocument(const CmarkDocument&) = delete;
    CmarkDocument& operator=(const CmarkDocument&) = delete;

    cmark_node* root() const { return root_; }

    // Node kinds, looked up once (the extension kinds are registered at run time).
    static bool isStrikethrough(cmark_node* node);
    static bool isTable(cmark_node* node);

private:
    cmark_node* root_ = nullptr;
};

} // namespace vorn
