#pragma once

// The inline editor of one typed text mark. It keeps the mark's font,
// colours and alignment on every run, toggles the five mark styles (bold,
// italic, highlight, strikethrough, code) with undo, answers the style
// shortcuts ahead of the application's own (Ctrl-B, Ctrl-I, Ctrl-E,
// Ctrl-Shift-H, Ctrl-Shift-X), reports the commit keys (Escape, Ctrl-Return)
// and shows a faint example sentence while the mark is empty.
//
// The document's character formats carry only the styles (weight, slant,
// fixed pitch, strike-out and a highlight flag); the appearance is the
// document's font, the palette's text colour and the highlight colour the
// view paints behind flagged runs. So an appearance change restyles every
// run without an edit, and undoing a style toggle (one step of the
// document's own undo, beside typing) brings back the old runs in the
// current colours. `attributedText()` gives the text with the full mark
// attributes (MarkRichText) for the writing layer to read back.
//
// The Format menu's Bold and Italic reach it as a format responder.
// GUI thread only.

#include "Vorn/editor/EditorFormatShortcut.h"
#include "Vorn/editor/WritingTextView.h"
#include "VornCore/Document/Mark.h"
#include "VornCore/Text/StyledText.h"

#include <QColor>
#include <QFont>
#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace vorn {

class MarkEditorTextView : public WritingTextView, public EditorFormatResponder {
    Q_OBJECT
public:
    explicit MarkEditorTextView(QWidget* parent = nullptr);

    std::optional<QString> tutorialExample;
    std::function<void()> onCommitKey;
    std::function<void()> onFormattingChange;
    std::function<void()> onSelectionChange;

    const QFont& markFont() const { return markFont_; }
    WritingTextAlignment markTextAlignment() const { return markTextAlignment_; }
    const QColor& markTextColor() const { return markTextColor_; }
    const QColor& markHighlightColor() const { return markHighlightColor_; }
    QLabel& tutorialExampleLabel() { return *tutorialExampleLabel_; }

    void applyMarkAppearance(const QFont& font, const QColor& textColor, const QColor& highlightColor,
                             std::optional<WritingTextAlignment> alignment);
    // Replaces the text with the mark's (or the Markdown's, for a note's text)
    // in the stored appearance; the selection is kept, cut to the new text.
    void loadMark(const Mark& mark, const std::optional<QString>& noteMarkdown);
    void updateTutorialExample();

    bool hasStyle(MarkTextStyle style) const;
    void toggleStyle(MarkTextStyle style);
    // The text with every run's mark attributes in the current appearance.
    StyledText attributedText() const;
    std::vector<MarkTextStyle> typingStyles() const;
    // How many times the appearance restyled the text (for callers that must know).
    int appearanceRestyleCount() const { return appearanceRestyles_; }

    bool canPerformFormatAction(EditorFormatAction action) const override;
    void performFormatAction(EditorFormatAction action) override;

    // A style shortcut of a key combination, if it is one.
    static std::optional<MarkTextStyle> styleShortcut(const QKeyCombination& key);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void layoutSubviews() override;

private:
    void setStyledText(const StyledText& text);
    void applyAppearanceToDocument();
    QTextCharFormat formatForStyles(const std::vector<MarkTextStyle>& styles) const;
    void layoutTutorialLabel();

    QFont markFont_;
    WritingTextAlignment markTextAlignment_ = WritingTextAlignment::left;
    QColor markTextColor_;
    QColor markHighlightColor_ = Qt::transparent;
    QLabel* tutorialExampleLabel_ = nullptr;
    int appearanceRestyles_ = 0;
};

} // namespace vorn
