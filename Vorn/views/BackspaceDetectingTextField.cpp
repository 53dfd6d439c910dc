#include "Vorn/views/BackspaceDetectingTextField.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cmath>

namespace vorn {

VornTextField::VornTextField(std::function<void()> onBackspace, std::function<void(QString)> updateText,
                             QWidget* parent)
    : QTextEdit(parent), onBackspace_(std::move(onBackspace)), updateText_(std::move(updateText)) {
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(2);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
}

QSize VornTextField::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {200, static_cast<int>(std::ceil(metrics.height() + 2 * document()->documentMargin() + 2))};
}

QSize VornTextField::minimumSizeHint() const {
    return {40, sizeHint().height()};
}

void VornTextField::showStyled(const QString& text, const QFont& font, const QColor& color) {
    setPlainText(text);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextCharFormat base;
    base.setFont(font);
    base.setForeground(color);
    all.setCharFormat(base);

    static const QRegularExpression bold(QStringLiteral("\\*\\*(.*?)\\*\\*"));
    static const QRegularExpression strike(QStringLiteral("~~(.*?)~~"));
    auto apply = [&](const QRegularExpression& pattern, const QTextCharFormat& format) {
        for (auto it = pattern.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            QTextCursor span(document());
            span.setPosition(static_cast<int>(match.capturedStart()));
            span.setPosition(static_cast<int>(match.capturedEnd()), QTextCursor::KeepAnchor);
            span.mergeCharFormat(format);
        }
    };
    QTextCharFormat boldFormat;
    boldFormat.setFontWeight(QFont::Bold);
    apply(bold, boldFormat);
    QTextCharFormat strikeFormat;
    strikeFormat.setFontStrikeOut(true);
    apply(strike, strikeFormat);
    moveCursor(QTextCursor::End);
}

void VornTextField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (onSubmit)
            onSubmit();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        // Reported before the deletion, which still happens.
        if (textCursor().selectionStart() == 0 && onBackspace_)
            onBackspace_();
        QTextEdit::keyPressEvent(event);
        const QString text = toPlainText();
        if (!text.isEmpty() && updateText_)
            updateText_(text);
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void VornTextField::insertFromMimeData(const QMimeData* source) {
    // One line: pasted line breaks become spaces.
    QString text = source->text();
    text.replace(QRegularExpression(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+")), QStringLiteral(" "));
    textCursor().insertText(text);
}

void VornTextField::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    if (onEditingChanged)
        onEditingChanged(true);
}

void VornTextField::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    if (onEditingChanged)
        onEditingChanged(false);
}

BackspaceDetectingTextField::BackspaceDetectingTextField(Binding<QString> text, QString placeholder,
                                                         QFont font, QColor textColor,
                                                         std::function<void()> onBackspace,
                                                         std::function<void()> onSubmit,
                                                         std::function<void(bool)> onEditingChanged,
                                                         QWidget* parent)
    : QWidget(parent), text_(std::move(text)), font_(std::move(font)), textColor_(std::move(textColor)) {
    auto binding = text_;
    field_ = new VornTextField(std::move(onBackspace), [binding](QString value) {
        if (binding.set)
            binding.set(std::move(value));
    });
    field_->onSubmit = std::move(onSubmit);
    field_->onEditingChanged = std::move(onEditingChanged);
    field_->setPlaceholderText(placeholder);
    field_->setFont(font_);
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Text, textColor_);
    field_->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
    connect(field_, &QTextEdit::textChanged, this, [this] {
        if (text_.set)
            text_.set(field_->toPlainText());
    });
    const QSignalBlocker blocker(field_);
    field_->showStyled(text_.get ? text_.get() : QString(), font_, textColor_);
}

void BackspaceDetectingTextField::update(Binding<QString> text) {
    const QString value = text.get ? text.get() : QString();
    const QString shown = field_->toPlainText();
    text_ = text;
    if (shown != value || shown.isEmpty()) {
        const QSignalBlocker blocker(field_);
        field_->showStyled(value, font_, textColor_);
    }
    field_->setUpdateText([text](QString v) {
        if (text.set)
            text.set(std::move(v));
    });
}

} // namespace vorn
