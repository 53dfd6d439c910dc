#pragma once

// The state of the formatting toolbar's bold, italic and strikethrough buttons
// at the caret or selection. In writer mode it comes from fonts and attributes;
// in source mode also from the emphasis syntax around the selection. Reads the
// text storage; editor thread only.

#include "VornCore/Markdown/EditorMode.h"
#include "VornCore/Markdown/MarkdownAttributeKeys.h"
#include "VornCore/Text/StyledText.h"

#include <optional>

namespace vorn {

class MarkdownTextStorage;

struct FormattingToolbarSnapshot {
    bool isBold = false;
    bool isItalic = false;
    bool isStrike = false;
    friend bool operator==(const FormattingToolbarSnapshot&, const FormattingToolbarSnapshot&) = default;
};

class CaretContextResolver {
public:
    // The attributes of the character before the selection start (of the first
    // character at 0); the typing attributes for an empty text.
    AttributeDictionary resolveEffectiveAttributes(const StyledText& textStorage,
                                                   const AttributeDictionary& typingAttributes,
                                                   TextRange selectedRange) const;
};

class FormattingStateEngine {
public:
    CaretContextResolver resolver;

    // Without a mode, a MarkdownTextStorage's own mode decides; any other text follows source rules.
    FormattingToolbarSnapshot resolveSnapshot(const StyledText& textStorage,
                                              const AttributeDictionary& typingAttributes,
                                              TextRange selectedRange, std::optional<EditorMode> mode,
                                              const MarkdownTextStorage* markdownStorage = nullptr) const;

    static FormattingToolbarSnapshot fontSnapshot(const AttributeDictionary& attributes,
                                                  const AttributeDictionary& fallback);
    static FormattingToolbarSnapshot markerSnapshot(const QString& text, TextRange selectedRange);
};

} // namespace vorn
