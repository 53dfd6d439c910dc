#pragma once

// The one place that decides how Markdown looks in the note editor: fonts of
// both editor modes, text/syntax/link colours with theme overrides, code fills,
// paragraph styles and attribute dictionaries per block kind. Used from the
// editor's thread only; `shared()` lives for the whole process.

#include "VornCore/Markdown/EditorMode.h"
#include "VornCore/Markdown/MarkdownAttributeKeys.h"

#include <QColor>
#include <QFont>
#include <optional>

namespace vorn {

class MarkdownStyler {
public:
    MarkdownStyler();
    virtual ~MarkdownStyler() = default;

    static MarkdownStyler& shared();

    static constexpr double codeBlockInset = 14;
    static constexpr double listMarkerWidth = 26;
    static constexpr double listNestingStep = 22;

    // The light or dark appearance the dynamic colours resolve for (set by the theme).
    static void setDarkAppearance(bool dark);
    static bool isDarkAppearance();

    // Fonts: built on first read and kept until assigned.
    virtual QFont h1Font();
    virtual QFont h2Font();
    virtual QFont h3Font();
    virtual QFont h4Font();
    virtual QFont h5Font();
    virtual QFont h6Font();
    virtual QFont bodyFont();
    virtual QFont quoteFont();
    virtual QFont codeFont();
    virtual QFont sourceFont();
    virtual QFont sourceH1Font();
    virtual QFont sourceH2Font();
    virtual QFont sourceH3Font();
    virtual void setH1Font(const QFont& f) { fonts_[0] = f; }
    virtual void setH2Font(const QFont& f) { fonts_[1] = f; }
    virtual void setH3Font(const QFont& f) { fonts_[2] = f; }
    virtual void setH4Font(const QFont& f) { fonts_[3] = f; }
    virtual void setH5Font(const QFont& f) { fonts_[4] = f; }
    virtual void setH6Font(const QFont& f) { fonts_[5] = f; }
    virtual void setBodyFont(const QFont& f) { fonts_[6] = f; }
    virtual void setQuoteFont(const QFont& f) { fonts_[7] = f; }
    virtual void setCodeFont(const QFont& f) { fonts_[8] = f; }
    virtual void setSourceFont(const QFont& f) { fonts_[9] = f; }
    virtual void setSourceH1Font(const QFont& f) { fonts_[10] = f; }
    virtual void setSourceH2Font(const QFont& f) { fonts_[11] = f; }
    virtual void setSourceH3Font(const QFont& f) { fonts_[12] = f; }

    std::optional<QColor> overridenTextColor;
    std::optional<QColor> overridenSyntaxColor;
    std::optional<QColor> overridenLinkColor;

    virtual QColor textColor() const;
    virtual QColor syntaxColor() const;
    virtual QColor linkColor() const;
    virtual QColor vermillionColor() const;
    virtual void updateColors(const QColor& text, const QColor& syntax, const QColor& link);

    // Dynamic fills, resolved for the appearance in force at each read.
    QColor inlineCodeFill() const;
    QColor codeBlockFill() const;

    virtual QFont bodyFontForMode(EditorMode mode);
    virtual AttributeDictionary baseAttributesForMode(EditorMode mode);

    virtual ParagraphStyle codeBlockParagraphStyle() const;
    virtual ParagraphStyle baseParagraphStyle() const;
    virtual ParagraphStyle quoteParagraphStyle() const;
    virtual ParagraphStyle listParagraphStyle() const;
    virtual ParagraphStyle listParagraphStyle(int depth) const;
    virtual ParagraphStyle sourceParagraphStyle() const;

    virtual AttributeDictionary baseAttributes();
    virtual AttributeDictionary h1Attributes(EditorMode mode);
    virtual AttributeDictionary h2Attributes(EditorMode mode);
    virtual AttributeDictionary h3Attributes(EditorMode mode);
    virtual AttributeDictionary h4Attributes(EditorMode mode);
    virtual AttributeDictionary h5Attributes(EditorMode mode);
    virtual AttributeDictionary h6Attributes(EditorMode mode);
    virtual AttributeDictionary quoteAttributes(EditorMode mode);
    virtual AttributeDictionary codeAttributes(EditorMode mode);
    virtual AttributeDictionary listAttributes(EditorMode mode);
    virtual AttributeDictionary codeBlockAttributes();
    virtual AttributeDictionary taskListAttributes();
    virtual AttributeDictionary syntaxAttributes();

    // Named semantic colours of the appearance in force.
    static QColor labelColor();
    static QColor secondaryLabelColor();
    static QColor tertiaryLabelColor();
    static QColor tertiarySystemGroupedBackgroundColor();

private:
    QFont cached(int slot, QFont (*make)());
    AttributeDictionary writerDictionary(const QFont& font, const ParagraphStyle& style) const;

    std::optional<QFont> fonts_[13];
};

} // namespace vorn
