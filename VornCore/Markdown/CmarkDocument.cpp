#include "VornCore/Markdown/CmarkDocument.h"

#include <algorithm>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cstring>
#include <mutex>
#include <vector>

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

// Scratch memory of the short-lived parses (see CmarkDocument::Scratch): one
// bump arena per thread. An allocation is a 16-byte header holding its size,
// then the bytes; free does nothing, and the arena is taken back whole when
// the thread's last scratch document is gone, so a parse costs no allocator
// call per node and its tree none to free. Like the parser's own allocator it
// stops the process when the system has no memory left.
class ScratchArena {
public:
    ~ScratchArena() {
        for (const Block& b : blocks_)
            std::free(b.data);
    }

    void* allocate(size_t bytes) {
        const size_t need = kHeader + roundUp(bytes);
        if (blocks_.empty() || used_ + need > blocks_.back().size) {
            const size_t size = std::max(kBlockSize, need);
            auto* data = static_cast<unsigned char*>(std::malloc(size));
            if (!data)
                std::abort();
            blocks_.push_back({data, size});
            used_ = 0;
        }
        unsigned char* p = blocks_.back().data + used_;
        used_ += need;
        std::memcpy(p, &bytes, sizeof bytes);
        return p + kHeader;
    }

    void* reallocate(void* old, size_t bytes) {
        if (!old)
            return allocate(bytes);
        auto* p = static_cast<unsigned char*>(old);
        size_t had = 0;
        std::memcpy(&had, p - kHeader, sizeof had);
        // The newest allocation grows in place while its block has room.
        const Block& last = blocks_.back();
        const auto lastBegin = reinterpret_cast<std::uintptr_t>(last.data);
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        if (at > lastBegin && at < lastBegin + last.size) {
            const size_t offset = size_t(at - lastBegin);
            const size_t grownEnd = offset + roundUp(bytes);
            if (offset + roundUp(had) == used_ && grownEnd <= last.size) {
                used_ = grownEnd;
                std::memcpy(p - kHeader, &bytes, sizeof bytes);
                return p;
            }
        }
        void* fresh = allocate(bytes);
        std::memcpy(fresh, p, std::min(had, bytes));
        return fresh;
    }

    void open() { ++live_; }

    void close() {
        if (--live_ > 0)
            return;
        for (size_t i = 1; i < blocks_.size(); ++i)
            std::free(blocks_[i].data);
        if (blocks_.size() > 1)
            blocks_.erase(blocks_.begin() + 1, blocks_.end());
        used_ = 0;
    }

private:
    static size_t roundUp(size_t bytes) { return (bytes + 15) & ~size_t(15); }

    static constexpr size_t kHeader = 16;
    static constexpr size_t kBlockSize = 256 * 1024;
    struct Block {
        unsigned char* data;
        size_t size;
    };
    std::vector<Block> blocks_;
    size_t used_ = 0;
    int live_ = 0;
};

ScratchArena& scratchArena() {
    thread_local ScratchArena arena;
    return arena;
}

void* scratchCalloc(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size)
        std::abort();
    void* p = scratchArena().allocate(count * size);
    std::memset(p, 0, count * size);
    return p;
}

void* scratchRealloc(void* p, size_t size) {
    return scratchArena().reallocate(p, size);
}

void scratchFree(void*) {}

cmark_mem scratchMemory{scratchCalloc, scratchRealloc, scratchFree};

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
    parse(utf8, cmark_get_default_mem_allocator());
}

CmarkDocument::CmarkDocument(const QString& markdown, Scratch) : CmarkDocument(input(markdown), scratch) {}

CmarkDocument::CmarkDocument(const QByteArray& utf8, Scratch) : scratch_(true) {
    scratchArena().open();
    parse(utf8, &scratchMemory);
}

void CmarkDocument::parse(const QByteArray& utf8, cmark_mem* memory) {
    const Extensions& ext = extensions();
    cmark_parser* parser = cmark_parser_new_with_mem(CMARK_OPT_DEFAULT, memory);
    for (cmark_syntax_extension* e : {ext.table, ext.strikethrough, ext.tasklist})
        if (e)
            cmark_parser_attach_syntax_extension(parser, e);
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    root_ = cmark_parser_finish(parser);
    cmark_parser_free(parser);
}

CmarkDocument::~CmarkDocument() {
    if (scratch_)
        scratchArena().close();
    else if (root_)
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
