#include "Vorn/editor/MarkEditorTextView.h"

#include "VornCore/Canvas/Presentation/MarkRichText.h"
#include "VornCore/Canvas/Presentation/MarkTextLayout.h"
#include "VornCore/Text/TextAttributeKeys.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

namespace vorn {

namespace mark_editor_detail {

// The highlight flag of a run; the colour behind it is the view's.
constexpr int highlightProperty = QTextFormat::UserProperty + 1;

std::vector<MarkTextStyle> stylesOfFormat(const QTextCharFormat& f) {
    std::vector<MarkTextStyle> styles;
    if (f.fontWeight() >= QFont::DemiBold)
        styles.push_back(MarkTextStyle::bold);
    if (f.fontItalic())
        styles.push_back(MarkTextStyle::italic);
    if (f.boolProperty(highlightProperty))
        styles.push_back(MarkTextStyle::highlight);
    if (f.fontStrikeOut())
        styles.push_back(MarkTextStyle::strikethrough);
    if (f.fontFixedPitch())
        styles.push_back(MarkTextStyle::code);
    return styles;
}

bool contains(const std::vector<MarkTextStyle>& styles, MarkTextStyle style) {
    return std::find(styles.begin(), styles.end(), style) != styles.end();
}

// The run's styles with `style` set or cleared, in the styles' order.
std::vector<MarkTextStyle> toggled(const std::vector<MarkTextStyle>& styles, MarkTextStyle style, bool on) {
    std::vector<MarkTextStyle> out;
    for (MarkTextStyle s : {MarkTextStyle::bold, MarkTextStyle::italic, MarkTextStyle::highlight,
                            MarkTextStyle::strikethrough, MarkTextStyle::code})
        if (s == style ? on : contains(styles, s))
            out.push_back(s);
    return out;
}

QString undoName(MarkTextStyle style) {
    switch (style) {
    case MarkTextStyle::bold:
        return u"Bold"_qs;
    case MarkTextStyle::italic:
        return u"Italic"_qs;
    case MarkTextStyle::highlight:
        return u"Highlight"_qs;
    case MarkTextStyle::strikethrough:
        return u"Strikethrough"_qs;
    case MarkTextStyle::code:
        return u"Inline code"_qs;
    }
    return {};
}

// Each fragment of the document inside [from, to): its range and format.
template <class Visit>
void forEachFragment(const QTextDocument& document, int from, int to, Visit visit) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.position() > to)
            break;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int s = std::max(from, fragment.position());
            const int e = std::min(to, fragment.position() + fragment.length());
            if (s < e && !visit(s, e, fragment.charFormat()))
                return;
        }
    }
}

} // namespace mark_editor_detail

using namespace mark_editor_detail;

MarkEditorTextView::MarkEditorTextView(QWidget* parent)
    : WritingTextView(parent), markFont_(MarkTextLayout::uiFont(1, 17)),
      markTextColor_(palette().color(QPalette::Text)) {
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    tutorialExampleLabel_ = new QLabel(this);
    tutorialExampleLabel_->setObjectName(u"mark-tutorial-example"_qs);
    tutorialExampleLabel_->setAccessibleName(u"mark-tutorial-example"_qs);
    tutorialExampleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    tutorialExampleLabel_->setWordWrap(true);
    tutorialExampleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tutorialExampleLabel_->hide();
    connect(this, &QTextEdit::textChanged, this, &MarkEditorTextView::updateTutorialExample);
    applyAppearanceToDocument();
}

QTextCharFormat MarkEditorTextView::formatForStyles(const std::vector<MarkTextStyle>& styles) const {
    QTextCharFormat f;
    f.setFontWeight(contains(styles, MarkTextStyle::bold) ? QFont::Bold : QFont::Normal);
    f.setFontItalic(contains(styles, MarkTextStyle::italic));
    f.setFontStrikeOut(contains(styles, MarkTextStyle::strikethrough));
    f.setProperty(highlightProperty, contains(styles, MarkTextStyle::highlight));
    const bool code = contains(styles, MarkTextStyle::code);
    f.setFontFixedPitch(code);
    // Other runs take the family of the document's font, the appearance.
    if (code)
        f.setFontFamilies(QStringList{QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    return f;
}

void MarkEditorTextView::applyAppearanceToDocument() {
    document()->setDefaultFont(markFont_);
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(MarkRichText::nativeAlignment(markTextAlignment_));
    document()->setDefaultTextOption(option);
    QPalette p = palette();
    p.setColor(QPalette::Text, markTextColor_);
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    viewport()->setAutoFillBackground(false);
    ++appearanceRestyles_;
    viewport()->update();
}

void MarkEditorTextView::applyMarkAppearance(const QFont& font, const QColor& textColor,
                                             const QColor& highlightColor,
                                             std::optional<WritingTextAlignment> alignment) {
    const WritingTextAlignment resolved = alignment.value_or(markTextAlignment_);
    if (font == markFont_ && textColor == markTextColor_ && highlightColor == markHighlightColor_ &&
        resolved == markTextAlignment_)
        return;
    markFont_ = font;
    markTextColor_ = textColor;
    markHighlightColor_ = highlightColor;
    markTextAlignment_ = resolved;
    // The runs keep their styles; the document's font and the colours are the appearance.
    // With a selection Qt would apply typing attributes to it; they follow the text then.
    const std::vector<MarkTextStyle> typing = typingStyles();
    applyAppearanceToDocument();
    if (!textCursor().hasSelection())
        setCurrentCharFormat(formatForStyles(typing));
    updateTutorialExample();
}

void MarkEditorTextView::setStyledText(const StyledText& text) {
    document()->clear();
    QTextCursor cursor(document());
    for (const StyledText::Run& run : text.runs())
        cursor.insertText(text.string().mid(run.range.location, run.range.length),
                          formatForStyles(MarkRichText::styles(run.attributes)));
    document()->clearUndoRedoStacks();
}

void MarkEditorTextView::loadMark(const Mark& mark, const std::optional<QString>& noteMarkdown) {
    const QTextCursor old = textCursor();
    const int L = old.selectionStart();
    const int N = old.selectionEnd() - old.selectionStart();
    markTextAlignment_ = mark.textAlignment;
    applyAppearanceToDocument();
    const StyledText text =
        noteMarkdown ? MarkRichText::noteAttributedText(*noteMarkdown, markFont_, markTextColor_,
                                                        markHighlightColor_, markTextAlignment_)
                     : MarkRichText::attributedText(mark, markFont_, markTextColor_, markHighlightColor_);
    setStyledText(text);
    const int T = int(text.length());
    QTextCursor c(document());
    c.setPosition(std::min(T, L));
    c.setPosition(std::min(T, L) + std::min(std::max(T - L, 0), N), QTextCursor::KeepAnchor);
    setTextCursor(c);
    if (T == 0)
        setCurrentCharFormat(formatForStyles({}));
    updateTutorialExample();
}

std::vector<MarkTextStyle> MarkEditorTextView::typingStyles() const {
    return stylesOfFormat(currentCharFormat());
}

bool MarkEditorTextView::hasStyle(MarkTextStyle style) const {
    const QTextCursor c = textCursor();
    if (!c.hasSelection())
        return contains(typingStyles(), style);
    const int from = c.selectionStart(), to = c.selectionEnd();
    if (to > document()->characterCount() - 1)
        return false;
    bool all = true;
    forEachFragment(*document(), from, to, [&](int, int, const QTextCharFormat& f) {
        all = contains(stylesOfFormat(f), style);
        return all;
    });
    return all;
}

void MarkEditorTextView::toggleStyle(MarkTextStyle style) {
    const bool on = !hasStyle(style);
    QTextCursor selection = textCursor();
    if (!selection.hasSelection()) {
        setCurrentCharFormat(formatForStyles(toggled(typingStyles(), style, on)));
        if (onSelectionChange)
            onSelectionChange();
        return;
    }
    const int from = selection.selectionStart(), to = selection.selectionEnd();
    if (to > document()->characterCount() - 1)
        return;
    struct Piece {
        int from, to;
        std::vector<MarkTextStyle> styles;
    };
    std::vector<Piece> pieces;
    forEachFragment(*document(), from, to, [&](int s, int e, const QTextCharFormat& f) {
        pieces.push_back({s, e, toggled(stylesOfFormat(f), style, on)});
        return true;
    });
    // One step of the document's undo, named after the style.
    QTextCursor edit(document());
    edit.beginEditBlock();
    for (const Piece& p : pieces) {
        edit.setPosition(p.from);
        edit.setPosition(p.to, QTextCursor::KeepAnchor);
        edit.setCharFormat(formatForStyles(p.styles));
    }
    edit.endEditBlock();
    setProperty("lastUndoName", undoName(style));
    // The typing attributes follow the restyled selection (Qt applies them to a selection).
    setTextCursor(selection);
    if (onFormattingChange)
        onFormattingChange();
    if (onSelectionChange)
        onSelectionChange();
}

StyledText MarkEditorTextView::attributedText() const {
    StyledText text;
    QString all;
    std::vector<std::pair<TextRange, std::vector<MarkTextStyle>>> runs;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            all += u'\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            runs.push_back({{all.size(), f.length()}, stylesOfFormat(f.charFormat())});
            all += f.text();
        }
    }
    text = StyledText(all, MarkRichText::attributes({}, markFont_, markTextColor_, markHighlightColor_,
                                                    markTextAlignment_));
    for (const auto& [range, styles] : runs)
        if (!styles.empty())
            text.setAttributes(MarkRichText::attributes(styles, markFont_, markTextColor_,
                                                        markHighlightColor_, markTextAlignment_),
                               range);
    return text;
}

void MarkEditorTextView::updateTutorialExample() {
    const QString example = tutorialExample.value_or(QString());
    tutorialExampleLabel_->setText(example);
    tutorialExampleLabel_->setFont(markFont_);
    QPalette p = tutorialExampleLabel_->palette();
    QColor faint = markTextColor_;
    faint.setAlphaF(markTextColor_.alphaF() * 0.35);
    p.setColor(QPalette::WindowText, faint);
    tutorialExampleLabel_->setPalette(p);
    const bool shown = tutorialExample.has_value() && !example.isEmpty() && document()->isEmpty();
    tutorialExampleLabel_->setVisible(shown);
    setAccessibleDescription(shown ? u"Example: "_qs + example + u". Type your own thought."_qs : QString());
    layoutTutorialLabel();
}

void MarkEditorTextView::layoutSubviews() {
    WritingTextView::layoutSubviews();
    layoutTutorialLabel();
}

void MarkEditorTextView::layoutTutorialLabel() {
    const QMargins m = viewportMargins() + contentsMargins();
    const double padding = document()->documentMargin();
    const double lineHeight = QFontMetricsF(markFont_).lineSpacing();
    const int w = std::max(0, int(width() - m.left() - m.right() - 2 * padding));
    const int h = std::max(int(std::ceil(lineHeight)), height() - m.top() - m.bottom());
    tutorialExampleLabel_->setGeometry(int(m.left() + padding), int(m.top() + padding), w, h);
}

std::optional<MarkTextStyle> MarkEditorTextView::styleShortcut(const QKeyCombination& key) {
    const Qt::KeyboardModifiers mods = key.keyboardModifiers();
    if (!(mods & Qt::ControlModifier))
        return std::nullopt;
    const bool shift = mods & Qt::ShiftModifier;
    switch (key.key()) {
    case Qt::Key_B:
        return MarkTextStyle::bold;
    case Qt::Key_I:
        return MarkTextStyle::italic;
    case Qt::Key_E:
        return MarkTextStyle::code;
    case Qt::Key_H:
        return shift ? std::optional(MarkTextStyle::highlight) : std::nullopt;
    case Qt::Key_X:
        return shift ? std::optional(MarkTextStyle::strikethrough) : std::nullopt;
    default:
        return std::nullopt;
    }
}

bool MarkEditorTextView::event(QEvent* event) {
    // The style shortcuts and the commit keys come before the application's own shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool commit =
            key->key() == Qt::Key_Escape || ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                                             (key->modifiers() & Qt::ControlModifier));
        if (styleShortcut(key->keyCombination()) || commit) {
            event->accept();
            return true;
        }
    }
    return WritingTextView::event(event);
}

void MarkEditorTextView::keyPressEvent(QKeyEvent* event) {
    if (const auto style = styleShortcut(event->keyCombination())) {
        toggleStyle(*style);
        event->accept();
        return;
    }
    const bool commit = event->key() == Qt::Key_Escape ||
                        ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                         (event->modifiers() & Qt::ControlModifier));
    if (commit) {
        if (onCommitKey)
            onCommitKey();
        event->accept();
        return;
    }
    WritingTextView::keyPressEvent(event);
    updateTutorialExample();
}

void MarkEditorTextView::paintEvent(QPaintEvent* event) {
    // Highlighted runs: the highlight colour behind their text.
    if (markHighlightColor_.alpha() > 0) {
        QPainter painter(viewport());
        const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            QTextLayout* layout = block.layout();
            const QPointF origin = document()->documentLayout()->blockBoundingRect(block).topLeft() + offset;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (!f.charFormat().boolProperty(highlightProperty))
                    continue;
                const int s = f.position() - block.position(), e = s + f.length();
                for (int i = 0; i < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    const int ls = std::max(s, line.textStart());
                    const int le = std::min(e, line.textStart() + line.textLength());
                    if (ls >= le)
                        continue;
                    const double x0 = line.cursorToX(ls), x1 = line.cursorToX(le);
                    painter.fillRect(QRectF(origin.x() + std::min(x0, x1), origin.y() + line.y(),
                                            std::abs(x1 - x0), line.height()),
                                     markHighlightColor_);
                }
            }
        }
    }
    WritingTextView::paintEvent(event);
}

bool MarkEditorTextView::canPerformFormatAction(EditorFormatAction action) const {
    switch (action) {
    case EditorFormatAction::toggleBoldface:
    case EditorFormatAction::toggleItalics:
    case EditorFormatAction::formatStrikethrough:
    case EditorFormatAction::formatInlineCode:
        return !isReadOnly();
    default:
        return false;
    }
}

void MarkEditorTextView::performFormatAction(EditorFormatAction action) {
    switch (action) {
    case EditorFormatAction::toggleBoldface:
        toggleStyle(MarkTextStyle::bold);
        break;
    case EditorFormatAction::toggleItalics:
        toggleStyle(MarkTextStyle::italic);
        break;
    case EditorFormatAction::formatStrikethrough:
        toggleStyle(MarkTextStyle::strikethrough);
        break;
    case EditorFormatAction::formatInlineCode:
        toggleStyle(MarkTextStyle::code);
        break;
    default:
        break;
    }
}

} // namespace vorn
