#include "Vorn/views/ColorPickerView.h"

#include "Vorn/views/ErrorCallout.h"
#include "Vorn/views/KitPainting.h"
#include "Vorn/views/SettingsRow.h"
#include "Vorn/views/VornInlineField.h"
#include "Vorn/views/VornPresentationButton.h"
#include "VornCore/Document/Link.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace vorn {

namespace {

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The selected colour as a 44-point rounded square.
class ColorWell final : public QWidget {
public:
    ColorWell(std::function<QColor()> color, ThemeManager& theme, QWidget* parent)
        : QWidget(parent), color_(std::move(color)), theme_(theme) {
        setFixedSize(44, 44);
        setAccessibleName(QStringLiteral("Selected color"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()), 12);
        painter.fillPath(shape, color_ ? color_() : QColor(Qt::black));
        strokeInside(painter, QRectF(rect()), 12, theme_.selectedTheme().nodeBorderColor, 1);
    }

private:
    std::function<QColor()> color_;
    ThemeManager& theme_;
};

} // namespace

std::optional<QColor> colorFromValidHex(const QString& hex) {
    const QString trimmed = hex.trimmed();
    if (trimmed.size() != 7 || trimmed[0] != u'#')
        return std::nullopt;
    for (qsizetype i = 1; i < trimmed.size(); ++i)
        if (!isHexDigit(trimmed[i]))
            return std::nullopt;
    auto color = Link::visualUIColor(trimmed);
    if (!color)
        return std::nullopt;
    return color->ui();
}

QString hexText(const QColor& color) {
    QColor rgb = color.toRgb();
    return Link::hexString(LinkColor{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()});
}

std::array<QString, 9> ColorPickerView::paletteValues() {
    std::array<QString, 9> values;
    const auto& colors = namedPaletteColors();
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = hexText(colors[i]);
    return values;
}

PaletteSwatch::PaletteSwatch(QString value, ThemeManager& theme, QWidget* parent)
    : QAbstractButton(parent), value_(std::move(value)), theme_(theme) {
    fill_ = colorFromValidHex(value_).value_or(QColor(Qt::black));
    setAccessibleName(QStringLiteral("Color ") + value_);
    setToolTip(value_);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PaletteSwatch::setMarked(bool marked) {
    if (marked == marked_)
        return;
    marked_ = marked;
    update();
}

void PaletteSwatch::paintEvent(QPaintEvent*) {
    const ThemeProtocol& theme = theme_.selectedTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect());
    painter.fillPath(continuousRoundedRect(face, 12), fill_);
    strokeInside(painter, face, 12, marked_ ? theme.brandAccent : theme.nodeBorderColor, 1);
}

ColorPickerView::ColorPickerView(Binding<QColor> selectedColor, Binding<bool> isPresented,
                                 ThemeManager& theme, QWidget* parent)
    : QWidget(parent), selectedColor_(std::move(selectedColor)), isPresented_(std::move(isPresented)),
      theme_(theme) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);

    auto* title = new QLabel(QStringLiteral("Color"), this);
    title->setFont(titleFont());
    title_ = title;
    layout->addWidget(title);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    const auto values = paletteValues();
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto* swatch = new PaletteSwatch(values[i], theme_, this);
        connect(swatch, &QAbstractButton::clicked, this, [this, value = values[i]] { setHex(value); });
        swatches_[i] = swatch;
        grid->addWidget(swatch, 0, static_cast<int>(i));
        grid->setColumnStretch(static_cast<int>(i), 1);
        grid->setColumnMinimumWidth(static_cast<int>(i), 10);
    }
    layout->addLayout(grid);

    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("#RRGGBB"));
    field_->setFixedWidth(130);
    applyVornInlineField(*field_, theme_);
    field_->setText(hexText(selectedColor_.get ? selectedColor_.get() : QColor(Qt::black)));
    connect(field_, &QLineEdit::textChanged, this, [this] { hexChanged(true); });
    auto* group = new SettingsGroup(theme_, this);
    group->addRow(new SettingsRow(QStringLiteral("Hex color"),
                                  QStringLiteral("Six hexadecimal digits, such as #62836A"), field_, theme_));
    layout->addWidget(group);

    callout_ = new ErrorCallout(QStringLiteral("Enter a color as #RRGGBB."),
                                QStringLiteral("exclamationmark.triangle.fill"), captionFont(), theme_, this);
    layout->addWidget(callout_);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    well_ = new ColorWell([this] { return selectedColor_.get ? selectedColor_.get() : QColor(Qt::black); },
                          theme_, this);
    bottom->addWidget(well_);
    bottom->addStretch(1);
    done_ = new VornPresentationButton(QStringLiteral("Done"), true, false, theme_, this);
    connect(done_, &QAbstractButton::clicked, this, &ColorPickerView::done);
    bottom->addWidget(done_);
    layout->addLayout(bottom);

    applyTheme();
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, &ColorPickerView::applyTheme);
    // The text starts from the colour; nothing is written back for it.
    hexChanged(false);
}

QString ColorPickerView::hex() const {
    return field_->text();
}

void ColorPickerView::setHex(const QString& hex) {
    field_->setText(hex);
}

void ColorPickerView::hexChanged(bool writesColor) {
    const QString text = hex();
    const auto color = colorFromValidHex(text);
    for (PaletteSwatch* swatch : swatches_)
        swatch->setMarked(swatch->value().compare(text, Qt::CaseInsensitive) == 0);
    callout_->setVisible(!color);
    done_->setEnabled(color.has_value());
    if (writesColor && color && selectedColor_.get && selectedColor_.set && selectedColor_.get() != *color)
        selectedColor_.set(*color);
    well_->update();
}

void ColorPickerView::done() {
    if (hexIsValid() && isPresented_.set)
        isPresented_.set(false);
}

void ColorPickerView::close() {
    if (isPresented_.set)
        isPresented_.set(false);
}

void ColorPickerView::applyTheme() {
    QPalette p = title_->palette();
    p.setColor(QPalette::WindowText, theme_.selectedTheme().nodeTitleTextColor);
    title_->setPalette(p);
    update();
}

void ColorPickerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    field_->setFocus(Qt::OtherFocusReason);
}

void ColorPickerView::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        done();
        event->accept();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

ColorSwatchButton::ColorSwatchButton(QColor color, bool isSelected, double size, std::function<void()> action,
                                     std::function<void()> onSecondTap, bool showsAdaptiveSplit,
                                     ThemeManager& theme, QWidget* parent)
    : QAbstractButton(parent), color_(std::move(color)), isSelected_(isSelected), size_(size),
      action_(std::move(action)), onSecondTap_(std::move(onSecondTap)),
      showsAdaptiveSplit_(showsAdaptiveSplit), theme_(theme) {
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isSelected_ && onSecondTap_)
            onSecondTap_();
        else if (action_)
            action_();
    });
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

void ColorSwatchButton::setSelected(bool selected) {
    isSelected_ = selected;
    update();
}

bool ColorSwatchButton::hitButton(const QPoint& pos) const {
    return continuousRoundedRect(QRectF(rect()), 13).contains(QPointF(pos));
}

void ColorSwatchButton::paintEvent(QPaintEvent*) {
    const QColor primary = theme_.selectedTheme().nodeTitleTextColor;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(22 - size_ / 2, 22 - size_ / 2, size_, size_);
    QPainterPath disc;
    disc.addEllipse(circle);
    if (showsAdaptiveSplit_) {
        painter.fillPath(disc, Qt::white);
        QPainterPath lowerRight;
        lowerRight.moveTo(circle.bottomLeft());
        lowerRight.lineTo(circle.topRight());
        lowerRight.lineTo(circle.bottomRight());
        lowerRight.closeSubpath();
        painter.fillPath(disc.intersected(lowerRight), Qt::black);
    } else {
        painter.fillPath(disc, color_);
    }
    painter.setBrush(Qt::NoBrush);
    if (isSelected_) {
        painter.setPen(QPen(primary, 2.5));
        painter.drawEllipse(circle);
    }
    painter.setPen(QPen(withOpacity(primary, 0.2), 1));
    painter.drawEllipse(circle);
}

} // namespace vorn
