#include "VornCore/Markdown/VornInlineMarkdown.h"

#include "VornCore/Markdown/CmarkDocument.h"
#include "VornCore/Markdown/MarkdownSemantics.h"
#include "VornCore/Markdown/MarkdownSerializer.h"
#include "VornCore/Markdown/MarkdownStyler.h"
#include "VornCore/Text/TextSearch.h"

#include <QRegularExpression>
#include <cmark-gfm.h>

namespace vorn::VornInlineMarkdown {

namespace {

bool sameRun(const LineScan& s, qsizetype a, qsizetype b) {
    return s.flags[size_t(a)] == s.flags[size_t(b)] && s.codeSpans[size_t(a)] == s.codeSpans[size_t(b)] &&
           s.linkSpans[size_t(a)] == s.linkSpans[size_t(b)] &&
           s.wikiTargets[size_t(a)] == s.wikiTargets[size_t(b)];
}

StyledText renderLine(const QString& line, const AttributeDictionary& base, MarkdownStyler& styler,
                      InlineAttributeMemo* memo) {
    StyledText out;
    if (line.isEmpty())
        return out;
    // One scan per thread, reused line after line (see prepareScanInto).
    thread_local LineScan scan;
    detail::scanLineInto(line, scan);
    const qsizetype n = line.size();
    for (qsizetype pos = 0; pos < n;) {
        if (scan.hidden[size_t(pos)]) {
            ++pos;
            continue;
        }
        const qsizetype s = pos;
        qsizetype e = s + 1;
        while (e < n && !scan.hidden[size_t(e)] && sameRun(scan, s, e))
            ++e;
        AttributeDictionary attrs = memo ? memo->attributes(scan.flags[size_t(s)], base, styler)
                                         : inlineAttributes(scan.flags[size_t(s)], base, styler);
        if (const auto& wiki = scan.wikiTargets[size_t(s)])
            attrs.insert(AttributeKey::vornWikiLinkSource, *wiki);
        if (const auto& code = scan.codeSpans[size_t(s)]) {
            attrs.insert(AttributeKey::vornInlineCodeDelimiterWidth, code->delimiterWidth);
            attrs.insert(AttributeKey::vornInlineCodePadding, code->hasPadding);
        }
        if (const auto& link = scan.linkSpans[size_t(s)]) {
            if (link->url)
                attrs.insert(PlatformKey::link, *link->url);
            else
                attrs.remove(PlatformKey::link);
            if (link->destination) {
                attrs.insert(AttributeKey::vornMarkdownLink, *link->destination);
                attrs.insert(AttributeKey::vornMarkdownLinkID, link->identity);
                attrs.insert(PlatformKey::foregroundColor, styler.linkColor());
                attrs.insert(PlatformKey::underlineStyle, 1);
            }
        }
        out.append(line.mid(s, e - s), attrs);
        pos = e;
    }
    applyWikiLinks(out, styler);
    applyAutolinks(out, styler);
    return out;
}

// Bare web addresses; stands in for the platform's link detector.
const QRegularExpression& webAddressPattern() {
    static const QRegularExpression re(u"(?<![\\w.+-])([A-Za-z][A-Za-z0-9+.-]*)://[^\\s<>\"]+"_qs,
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

bool anyCharacterHas(const StyledText& s, TextRange r, const QString& key, bool requireTrue) {
    bool found = false;
    s.enumerateAttributes(r, [&](const AttributeDictionary& a, TextRange) {
        if (requireTrue ? attributeFlag(a, key) : a.contains(key))
            found = true;
    });
    return found;
}

void markLinkSyntax(cmark_node* node, LineScan& scan) {
    for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c)) {
        const cmark_node_type t = cmark_node_get_type(c);
        if (t == CMARK_NODE_CODE || t == CMARK_NODE_CODE_BLOCK || CmarkDocument::isTable(c))
            continue;
        if (t == CMARK_NODE_LINK)
            detail::applyLink(c, scan);
        markLinkSyntax(c, scan);
    }
}

} // namespace

AttributeDictionary inlineAttributes(InlineFlags flags, const AttributeDictionary& base,
                                     MarkdownStyler& styler) {
    AttributeDictionary a = base;
    if (flags.contains(InlineFlags::code)) {
        a.insert(PlatformKey::font, styler.codeFont());
        a.insert(PlatformKey::backgroundColor, styler.inlineCodeFill());
        a.insert(AttributeKey::vornInlineCode, true);
    }
    const bool bold = flags.contains(InlineFlags::bold), italic = flags.contains(InlineFlags::italic);
    if (bold || italic) {
        const QVariant fv = a.value(PlatformKey::font);
        QFont font = fv.typeId() == QMetaType::QFont ? fv.value<QFont>() : styler.bodyFont();
        if (bold) {
            a.insert(AttributeKey::vornInlineBold, true);
            if (flags.contains(InlineFlags::boldUnderscore))
                a.insert(AttributeKey::vornInlineBoldDelimiter, u"_"_qs);
            font.setBold(true);
        }
        if (italic) {
            a.insert(AttributeKey::vornInlineItalic, true);
            if (flags.contains(InlineFlags::italicUnderscore))
                a.insert(AttributeKey::vornInlineItalicDelimiter, u"_"_qs);
            font.setItalic(true);
        }
        a.insert(PlatformKey::font, font);
    }
    if (flags.contains(InlineFlags::literal))
        a.insert(AttributeKey::vornLiteralMarker, true);
    if (flags.contains(InlineFlags::strikethrough)) {
        a.insert(PlatformKey::strikethroughStyle, 1);
        a.insert(AttributeKey::vornInlineStrike, true);
    }
    if (flags.contains(InlineFlags::highlight)) {
        a.insert(AttributeKey::vornInlineHighlight, true);
        QColor c = styler.syntaxColor();
        c.setAlphaF(0.25f);
        a.insert(PlatformKey::backgroundColor, c);
    }
    return a;
}

QString wikiLinkURLText(const QString& target) {
    return u"vorn://wikilink/"_qs + QString::fromLatin1(target.toUtf8().toPercentEncoding("!$&'()*+,;=:@/"));
}

void applyWikiLinks(StyledText& line, MarkdownStyler& styler) {
    if (!vorn::text::holds(line.string(), u"[["))
        return;
    QList<QRegularExpressionMatch> matches;
    auto it = MarkdownSemantics::wikiLinkRegex().globalMatch(line.string());
    while (it.hasNext())
        matches.push_back(it.next());
    for (qsizetype k = matches.size() - 1; k >= 0; --k) {
        const auto& m = matches[k];
        if (m.lastCapturedIndex() < 1 || m.capturedStart(1) < 0)
            continue;
        const TextRange full{m.capturedStart(0), m.capturedLength(0)};
        // Brackets that meet only once the syntax between them is hidden are no
        // link: the link is the one the scan found in the Markdown.
        bool scanned = true;
        line.enumerateAttributes(full, [&](const AttributeDictionary& a, TextRange) {
            if (!a.contains(AttributeKey::vornWikiLinkSource))
                scanned = false;
        });
        if (!scanned || anyCharacterHas(line, full, AttributeKey::vornInlineCode, true) ||
            anyCharacterHas(line, full, AttributeKey::vornLiteralMarker, true))
            continue;
        const QString target = m.captured(1);
        StyledText inner = line.substring({m.capturedStart(1), m.capturedLength(1)});
        AttributeDictionary add{{AttributeKey::vornWikiLink, target},
                                {PlatformKey::foregroundColor, styler.linkColor()},
                                {PlatformKey::underlineStyle, 1}};
        const QUrl url(wikiLinkURLText(target), QUrl::StrictMode);
        if (url.isValid())
            add.insert(PlatformKey::link, url);
        inner.addAttributes(add, {0, inner.length()});
        line.replaceCharacters(full, inner);
    }
}

void applyAutolinks(StyledText& line, MarkdownStyler& styler) {
    if (!vorn::text::holds(line.string(), u"://"))
        return;
    static const QString trailing = u".,;:!?'\")]}"_qs;
    auto it = webAddressPattern().globalMatch(line.string());
    while (it.hasNext()) {
        const auto m = it.next();
        const QString scheme = m.captured(1);
        if (scheme != u"http" && scheme != u"https")
            continue;
        qsizetype end = m.capturedEnd(0);
        while (end > m.capturedStart(0) && trailing.contains(line.string().at(end - 1)))
            --end;
        const TextRange r{m.capturedStart(0), end - m.capturedStart(0)};
        const QUrl url(line.string().mid(r.location, r.length), QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            continue;
        if (anyCharacterHas(line, r, PlatformKey::link, false) ||
            anyCharacterHas(line, r, AttributeKey::vornInlineCode, false) ||
            anyCharacterHas(line, r, AttributeKey::vornLiteralMarker, false))
            continue;
        line.addAttributes({{PlatformKey::link, url},
                            {PlatformKey::foregroundColor, styler.linkColor()},
                            {PlatformKey::underlineStyle, 1}},
                           r);
    }
}

const AttributeDictionary& InlineAttributeMemo::attributes(InlineFlags flags, const AttributeDictionary& base,
                                                           MarkdownStyler& styler) {
    // Bases are mostly the very same dictionaries (a line's, shared by its
    // runs and by equal lines), so they are matched by identity: an entry's
    // copy keeps its dictionary alive, so no other can take its place. An
    // equal dictionary of its own only costs one more entry.
    for (const Entry& e : entries_)
        if (e.flags == flags && e.base.isSharedWith(base))
            return e.attributes;
    if (entries_.size() >= 16)
        entries_.clear();
    entries_.push_back({flags, base, inlineAttributes(flags, base, styler)});
    return entries_.back().attributes;
}

StyledText render(const QString& markdown, const AttributeDictionary& base, MarkdownStyler& styler,
                  InlineAttributeMemo* memo) {
    if (!markdown.contains(u'\n'))
        return renderLine(markdown, base, styler, memo);
    StyledText out;
    const QStringList lines = markdown.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        out.append(renderLine(lines[i], base, styler, memo));
        if (i + 1 < lines.size())
            out.append(u"\n"_qs, base);
    }
    return out;
}

std::vector<bool> linkSyntaxHidden(const QString& text) {
    std::vector<bool> result(size_t(text.size()), false);
    qsizetype lineStart = 0;
    for (const QString& line : text.split(u'\n')) {
        const qsizetype n = line.size();
        if (vorn::text::holds(line, u"](")) {
            LineScan scan = detail::prepareScan(line);
            CmarkDocument doc(scan.utf8, CmarkDocument::scratch);
            markLinkSyntax(doc.root(), scan);
            auto it = MarkdownSemantics::wikiLinkRegex().globalMatch(line);
            while (it.hasNext()) {
                const auto m = it.next();
                for (qsizetype i = m.capturedStart(0); i < m.capturedEnd(0); ++i)
                    scan.hidden[size_t(i)] = false;
            }
            for (qsizetype i = 0; i < n; ++i)
                if (scan.hidden[size_t(i)])
                    result[size_t(lineStart + i)] = true;
        }
        lineStart += n + 1;
    }
    return result;
}

std::vector<bool> hiddenSyntax(const QString& text) {
    std::vector<bool> map(size_t(text.size()), false);
    if (!vorn::text::holds(text, u"](") && !vorn::text::holds(text, u"=="))
        return map;
    auto mark = [&](qsizetype i) {
        if (i >= 0 && i < qsizetype(map.size()))
            map[size_t(i)] = true;
    };
    (void)MarkdownSerializer::parse(text, [&](const QString& content, qsizetype offset) {
        const std::vector<bool> link = linkSyntaxHidden(content);
        for (size_t i = 0; i < link.size(); ++i)
            if (link[i])
                mark(offset + qsizetype(i));
        if (!vorn::text::holds(content, u"=="))
            return;
        LineScan scan = detail::prepareScan(content);
        {
            CmarkDocument doc(scan.utf8, CmarkDocument::scratch);
            detail::visitDocument(doc.root(), scan);
        }
        for (const TextRange& r : highlightRanges(content, scan.codeSpans))
            for (qsizetype i : {r.location, r.location + 1, r.end() - 2, r.end() - 1})
                mark(offset + i);
    });
    return map;
}

} // namespace vorn::VornInlineMarkdown
