#pragma once

// The colour picker: nine palette swatches and a "#RRGGBB" hex field. Every
// valid colour, tapped or typed, is written into `selectedColor` at once (only
// when it differs), so the caller's preview follows; an invalid text leaves
// the colour alone and shows the error callout. Done and Return close the
// picker (set `isPresented` to false) only while the text is valid; Escape
// closes it whatever the text holds. The hex text starts from the colour
// passed in and is not read from the binding again. GUI thread only.
//
// `ColorSwatchButton` is the round colour button of the same family, with a
// selection ring, an optional half-white/half-black adaptive face, and a
// second action for a tap on an already selected swatch.

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/Binding.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QLineEdit;

namespace vorn {

class ErrorCallout;
class VornPresentationButton;

// The colour of a hex text: after trimming, "#" and six hexadecimal digits.
std::optional<QColor> colorFromValidHex(const QString& hex);
// "#RRGGBB" of a colour, its components clamped to 0…1 first.
QString hexText(const QColor& color);

// One swatch of the palette grid.
class PaletteSwatch final : public QAbstractButton {
    Q_OBJECT

public:
    PaletteSwatch(QString value, ThemeManager& theme, QWidget* parent);
    const QString& value() const { return value_; }
    bool isMarked() const { return marked_; }
    void setMarked(bool marked);
    QSize sizeHint() const override { return {10, 44}; }
    QSize minimumSizeHint() const override { return {10, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString value_;
    QColor fill_;
    bool marked_ = false;
    ThemeManager& theme_;
};

class ColorPickerView final : public QWidget {
    Q_OBJECT

public:
    ColorPickerView(Binding<QColor> selectedColor, Binding<bool> isPresented, ThemeManager& theme,
                    QWidget* parent = nullptr);

    QString hex() const;
    void setHex(const QString& hex);
    bool hexIsValid() const { return colorFromValidHex(hex()).has_value(); }

    // Done and Return: close when the text is valid.
    void done();
    // Escape: close.
    void close();

    QLineEdit* hexField() const { return field_; }
    const std::array<PaletteSwatch*, 9>& swatches() const { return swatches_; }
    ErrorCallout* callout() const { return callout_; }
    VornPresentationButton* doneButton() const { return done_; }
    QWidget* selectedColorWell() const { return well_; }

    // The palette's values, from the application's named colours.
    static std::array<QString, 9> paletteValues();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void hexChanged(bool writesColor);
    void applyTheme();

    Binding<QColor> selectedColor_;
    Binding<bool> isPresented_;
    ThemeManager& theme_;
    QLineEdit* field_ = nullptr;
    std::array<PaletteSwatch*, 9> swatches_{};
    ErrorCallout* callout_ = nullptr;
    VornPresentationButton* done_ = nullptr;
    QWidget* well_ = nullptr;
    QWidget* title_ = nullptr;
};

class ColorSwatchButton final : public QAbstractButton {
    Q_OBJECT

public:
    ColorSwatchButton(QColor color, bool isSelected, double size, std::function<void()> action,
                      std::function<void()> onSecondTap, bool showsAdaptiveSplit, ThemeManager& theme,
                      QWidget* parent = nullptr);

    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QColor color_;
    bool isSelected_;
    double size_;
    std::function<void()> action_;
    std::function<void()> onSecondTap_;
    bool showsAdaptiveSplit_;
    ThemeManager& theme_;
};

} // namespace vorn
