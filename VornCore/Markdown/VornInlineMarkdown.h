#pragma once

// Inline Markdown: rendering to styled text with the syntax removed, and the
// hidden-syntax map of raw Markdown (one Boolean per UTF-16 unit, true where
// writer-mode text never shows the unit: Markdown-link syntax and "=="
// highlight markers). The per-line scan both build on is in
// VornInlineMarkdownScan.h.

#include "VornCore/Markdown/MarkdownAttributeKeys.h"
#include "VornCore/Markdown/VornInlineMarkdownScan.h"
#include "VornCore/Text/StyledText.h"

#include <QString>
#include <vector>

namespace vorn {

class MarkdownStyler;

namespace VornInlineMarkdown {

// The inline attributes of runs already rendered, for one caller that renders
// many lines over a few bases with one styler state (one parse): equal runs
// then share one dictionary instead of each building its own. At most 16.
class InlineAttributeMemo {
public:
    const AttributeDictionary& attributes(InlineFlags flags, const AttributeDictionary& base,
                                          MarkdownStyler& styler);

private:
    struct Entry {
        InlineFlags flags;
        AttributeDictionary base, attributes;
    };
    std::vector<Entry> entries_;
};

// Inline Markdown to new styled text over the base attributes (lines split at line feeds).
StyledText render(const QString& markdown, const AttributeDictionary& base, MarkdownStyler& styler,
                  InlineAttributeMemo* memo = nullptr);

std::vector<bool> hiddenSyntax(const QString& text);

// Pieces of render, exposed for the editor and for tests.
AttributeDictionary inlineAttributes(InlineFlags flags, const AttributeDictionary& base,
                                     MarkdownStyler& styler);
void applyWikiLinks(StyledText& line, MarkdownStyler& styler);
void applyAutolinks(StyledText& line, MarkdownStyler& styler);
// "vorn://wikilink/" + the target percent-encoded for a URL path.
QString wikiLinkURLText(const QString& target);
// Link syntax of inline links in a (possibly multi-line) text, outside wiki links.
std::vector<bool> linkSyntaxHidden(const QString& text);

} // namespace VornInlineMarkdown

} // namespace vorn
