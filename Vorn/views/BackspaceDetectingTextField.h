#pragma once

// A one-line text field that reports a backspace pressed with the caret at
// the very start (an empty field, or a selection starting there, included),
// reports Return as a submit without leaving the field or inserting anything,
// and reports when editing begins and ends. Text set from outside shows spans
// between double asterisks in bold and between double tildes struck through,
// markers kept; typing does not restyle until the text is next set from
// outside. The callbacks and the look are taken when the field is made; only
// the binding is replaced by `update`. GUI thread only.

#include "Vorn/views/Binding.h"

#include <QColor>
#include <QFont>
#include <QTextEdit>
#include <functional>

namespace vorn {

// The field itself: a single-line text edit that catches the backspace.
class VornTextField final : public QTextEdit {
    Q_OBJECT

public:
    VornTextField(std::function<void()> onBackspace, std::function<void(QString)> updateText,
                  QWidget* parent = nullptr);

    void setUpdateText(std::function<void(QString)> updateText) { updateText_ = std::move(updateText); }
    std::function<void()> onSubmit;
    std::function<void(bool)> onEditingChanged;
    // Shows `text` styled in `font` and `color`.
    void showStyled(const QString& text, const QFont& font, const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    std::function<void()> onBackspace_;
    std::function<void(QString)> updateText_;
};

class BackspaceDetectingTextField final : public QWidget {
    Q_OBJECT

public:
    BackspaceDetectingTextField(Binding<QString> text, QString placeholder, QFont font, QColor textColor,
                                std::function<void()> onBackspace, std::function<void()> onSubmit,
                                std::function<void(bool)> onEditingChanged, QWidget* parent = nullptr);

    VornTextField* field() const { return field_; }
    // A new value of the binding: shown (styled) when it differs from the field.
    void update(Binding<QString> text);

private:
    Binding<QString> text_;
    QFont font_;
    QColor textColor_;
    VornTextField* field_;
};

} // namespace vorn
