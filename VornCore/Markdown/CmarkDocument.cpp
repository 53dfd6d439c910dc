#include "VornCore/Markdown/CmarkDocument.h"

#include <algorithm>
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

// Writes cp as UTF-8 at out and answers the byte after it.
char* writeCodePoint(char* out, char32_t cp) {
    if (cp < 0x80) {
        *out++ = char(cp);
    } else if (cp < 0x800) {
        *out++ = char(0xC0 | (cp >> 6));
        *out++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = char(0xE0 | (cp >> 12));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    } else {
        *out++ = char(0xF0 | (cp >> 18));
        *out++ = char(0x80 | ((cp >> 12) & 0x3F));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    }
    return out;
}

} // namespace

QByteArray CmarkDocument::input(const QString& text, std::vector<qsizetype>* unitOfByte) {
    const qsizetype n = text.size();
    // A UTF-16 unit becomes at most three bytes (a surrogate pair, two units, four).
    QByteArray out(n * 3, Qt::Uninitialized);
    char* const begin = out.data();
    char* end = begin;
    if (unitOfByte)
        unitOfByte->resize(size_t(n) * 3 + 1);
    qsizetype* units = unitOfByte ? unitOfByte->data() : nullptr;
    const QChar* chars = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype start = i;
        char32_t cp = chars[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < n && chars[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(chars[i], chars[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(cp) || cp == 0) {
            cp = 0xFFFD;
        } else if (cp == u'\r' && (i + 1 >= n || chars[i + 1] != u'\n')) {
            cp = u' ';
        }
        char* const before = end;
        end = writeCodePoint(end, cp);
        if (units)
            units = std::fill_n(units, end - before, start);
    }
    out.truncate(end - begin);
    if (unitOfByte) {
        *units++ = n;
        unitOfByte->resize(size_t(units - unitOfByte->data()));
    }
    return out;
}

CmarkDocument::CmarkDocument(const QString& markdown) : CmarkDocument(input(markdown)) {}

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
