#include "VornCore/Markdown/CmarkDocument.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cstring>
#include <mutex>

namespace vorn {

namespace {

struct Extensions {
    cmark_syntax_extension* table = nullptr;
    cmark_syntax_extension* strikethrough = nullptr;
    cmark_syntax_extension* tasklist = nullptr;
};

const Extensions& extensions() {
    static const Extensions ext = [] {
        cmark_gfm_core_extensions_ensure_registered();
        Extensions e;
        e.table = cmark_find_syntax_extension("table");
        e.strikethrough = cmark_find_syntax_extension("strikethrough");
        e.tasklist = cmark_find_syntax_extension("tasklist");
        return e;
    }();
    return ext;
}

} // namespace

CmarkDocument::CmarkDocument(const QByteArray& utf8) {
    const Extensions& ext = extensions();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (cmark_syntax_extension* e : {ext.table, ext.strikethrough, ext.tasklist})
        if (e)
            cmark_parser_attach_syntax_extension(parser, e);
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    root_ = cmark_parser_finish(parser);
    cmark_parser_free(parser);
}

CmarkDocument::~CmarkDocument() {
    if (root_)
        cmark_node_free(root_);
}

bool CmarkDocument::isStrikethrough(cmark_node* node) {
    const char* t = cmark_node_get_type_string(node);
    return t && std::strcmp(t, "strikethrough") == 0;
}

bool CmarkDocument::isTable(cmark_node* node) {
    const char* t = cmark_node_get_type_string(node);
    return t && std::strcmp(t, "table") == 0;
}

} // namespace vorn
