#pragma once

// The text store behind the note editor's text view. In source mode it holds
// the raw Markdown and restyles the edited paragraphs in place after every
// character edit (fenced code blocks, block prefixes, inline delimiters); in
// writer mode it is a plain store of the parsed styled text.
//
// Editing groups: beginEditing()/endEditing() nest; edits inside a group are
// collected (mask, edited range, change in length) and processEditing() runs
// once when the outermost group ends, restyling first and then notifying the
// observer (the layout layer). Used from the editor's thread only.
//
// The source-mode paragraph styles (applyBlockStyles, applyInlineStyles) live
// in MarkdownTextStorageParagraphStyles.cpp.

#include "VornCore/Markdown/EditorMode.h"
#include "VornCore/Markdown/MarkdownAttributeKeys.h"
#include "VornCore/Text/StyledText.h"

#include <QColor>
#include <QList>
#include <functional>
#include <optional>

namespace vorn {

class MarkdownTextStorage {
public:
    // Edit mask bits, as the text system reports them.
    static constexpr int editedAttributes = 1;
    static constexpr int editedCharacters = 2;

    struct EditNotification {
        int mask = 0;
        TextRange editedRange;
        qsizetype changeInLength = 0;
    };

    MarkdownTextStorage();
    virtual ~MarkdownTextStorage() = default;

    EditorMode currentMode() const { return currentMode_; }
    void setCurrentMode(EditorMode mode) { currentMode_ = mode; }

    const QString& string() const;
    qsizetype length() const { return backingStore_.length(); }
    AttributeDictionary attributes(qsizetype index, TextRange* effectiveRange = nullptr) const;
    QVariant attribute(const QString& key, qsizetype index, TextRange* effectiveRange = nullptr) const;
    QVariant attribute(const QString& key, qsizetype index, TextRange* longestEffectiveRange,
                       TextRange within) const;

    void replaceCharacters(TextRange range, const QString& text);
    void replaceCharacters(TextRange range, const StyledText& text);
    // An absent map clears the attributes.
    void setAttributes(const std::optional<AttributeDictionary>& attributes, TextRange range);
    void addAttributes(const AttributeDictionary& attributes, TextRange range);

    void beginEditing();
    void endEditing();
    // Records an edit into the pending group (and runs processEditing when no group is open).
    void edited(int mask, TextRange range, qsizetype changeInLength);
    virtual void processEditing();

    // Pending bookkeeping of the current group.
    int editedMask() const { return pending_.mask; }
    TextRange editedRange() const { return pending_.editedRange; }
    qsizetype changeInLength() const { return pending_.changeInLength; }

    // Called at the end of each processEditing with what the layout layer must redraw.
    void setEditObserver(std::function<void(const EditNotification&)> observer) {
        observer_ = std::move(observer);
    }

    StyledText snapshot() const { return backingStore_; }
    // The live text, valid until the next edit; for readers on the editor's thread.
    const StyledText& styledText() const { return backingStore_; }
    virtual void applyFullDocumentStyles();
    virtual void updateColors(const QColor& text, const QColor& syntax, const QColor& link);

    const QList<TextRange>& styledCodeBlockRanges() const { return styledCodeBlockRanges_; }
    bool fenceMayHaveChanged() const { return fenceMayHaveChanged_; }

    // Paragraph ranges as the platform string computes them (terminators: LF, CR, CRLF, U+2029).
    static TextRange paragraphRange(const QString& text, TextRange range);

protected:
    virtual void noteFenceEdit(TextRange range, const QString& replacement);
    virtual QList<TextRange> codeBlockRanges() const;
    virtual void restyleEditedRange();
    virtual void restyleParagraphs(TextRange range, const QList<TextRange>& blocks);
    // Source-mode paragraph styles; paragraph excludes its terminator.
    void applyBlockStyles(const QString& paragraph, TextRange range);
    void applyInlineStyles(const QString& paragraph, qsizetype location);

    StyledText& backingStore() { return backingStore_; }

private:
    StyledText backingStore_;
    EditorMode currentMode_ = EditorMode::writer;
    mutable std::optional<QString> stringSnapshot_;
    QList<TextRange> styledCodeBlockRanges_;
    bool fenceMayHaveChanged_ = true;

    int editingDepth_ = 0;
    EditNotification pending_;
    std::function<void(const EditNotification&)> observer_;
};

} // namespace vorn
