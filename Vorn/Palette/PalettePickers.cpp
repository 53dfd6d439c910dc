#include "Vorn/Palette/PalettePickers.h"

#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Palette/PalettePainting.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/ColorPickerView.h"
#include "Vorn/views/KitPainting.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

namespace vorn {

namespace {
constexpr int pickerButtonSide = 44;
constexpr int eraserSpacing = 10;
constexpr int eraserPaddingX = 10;
constexpr int eraserPaddingY = 6;
constexpr int inkPaddingX = 10;
constexpr int inkPaddingY = 8;
constexpr int inkRowSpacing = 10;
constexpr int swatchSpacing = 8;
constexpr int widthRowSpacing = 12;
constexpr int widthPreviewSide = 24;
constexpr int sliderHeight = 28;

double largestEraserDiameter() {
    double largest = 0;
    for (EraserSize s : EraserSizes::allCases)
        largest = std::max(largest, diameterPoints(s));
    return largest > 0 ? largest : 1;
}

// The stroke width preview: a dot of the current colour, W points across.
class WidthPreviewDot final : public QWidget {
public:
    WidthPreviewDot(DrawingToolState& toolState, std::function<DrawingTool()> tool, QWidget* parent)
        : QWidget(parent), toolState_(toolState), tool_(std::move(tool)) {
        setFixedSize(widthPreviewSide, widthPreviewSide);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("Stroke width preview"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double w = std::min<double>(toolState_.toolWidth(tool_()), widthPreviewSide);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(toolState_.currentColor());
        painter.drawEllipse(QRectF(widthPreviewSide / 2.0 - w / 2, widthPreviewSide / 2.0 - w / 2, w, w));
    }

private:
    DrawingToolState& toolState_;
    std::function<DrawingTool()> tool_;
};

} // namespace

double eraserSizeButtonDiameter(EraserSize size) {
    return std::max(diameterPoints(size) / largestEraserDiameter() * 26, 12.0);
}

// ---- Eraser size picker ----

EraserSizeButton::EraserSizeButton(EraserSize size, ThemeManager& theme, QWidget* parent)
    : QAbstractButton(parent), size_(size), theme_(theme) {
    setFixedSize(pickerButtonSide, pickerButtonSide);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    const int points = static_cast<int>(diameterPoints(size));
    setAccessibleName(QStringLiteral("Eraser %1 pt").arg(points));
    setToolTip(QStringLiteral("%1 pt").arg(points));
}

void EraserSizeButton::setCurrent(bool current) {
    if (current == isCurrent_)
        return;
    isCurrent_ = current;
    update();
}

bool EraserSizeButton::hitButton(const QPoint& pos) const {
    return continuousRoundedRect(QRectF(rect()), 13).contains(QPointF(pos));
}

void EraserSizeButton::paintEvent(QPaintEvent*) {
    const PaletteColors colors = PaletteColors::of(theme_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown())
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 13),
                         withOpacity(colors.label, isDown() ? 0.1 : 0.05));
    const double d = eraserSizeButtonDiameter(size_);
    const double lineWidth = isCurrent_ ? 2.25 : 1.25;
    const QColor color = isCurrent_ ? colors.label : withOpacity(colors.secondaryLabel, 0.5);
    painter.setPen(QPen(color, lineWidth));
    painter.setBrush(Qt::NoBrush);
    // The outline is drawn centred on the circle's edge, as a stroked shape.
    painter.drawEllipse(QRectF(pickerButtonSide / 2.0 - d / 2, pickerButtonSide / 2.0 - d / 2, d, d));
}

EraserSizePicker::EraserSizePicker(DrawingToolState& toolState, ThemeManager& theme, QWidget* parent)
    : QWidget(parent), toolState_(toolState), theme_(theme) {
    setAttribute(Qt::WA_TranslucentBackground);
    int x = paletteShadowMargin + eraserPaddingX;
    for (EraserSize size : EraserSizes::allCases) {
        auto* button = new EraserSizeButton(size, theme_, this);
        button->move(x, paletteShadowMargin + eraserPaddingY);
        x += pickerButtonSide + eraserSpacing;
        connect(button, &QAbstractButton::clicked, this, [this, size] {
            toolState_.setEraserSize(size);
            toolState_.restartAutoMinimizeTimer();
        });
        buttons_.push_back(button);
    }
    const int count = static_cast<int>(buttons_.size());
    const int contentWidth = count * pickerButtonSide + std::max(0, count - 1) * eraserSpacing;
    setFixedSize(contentWidth + 2 * eraserPaddingX + 2 * paletteShadowMargin,
                 pickerButtonSide + 2 * eraserPaddingY + 2 * paletteShadowMargin);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

QRectF EraserSizePicker::panelRect() const {
    return QRectF(rect()).adjusted(paletteShadowMargin, paletteShadowMargin, -paletteShadowMargin,
                                   -paletteShadowMargin);
}

void EraserSizePicker::refresh() {
    for (EraserSizeButton* button : buttons_)
        button->setCurrent(button->size() == toolState_.eraserSize());
}

void EraserSizePicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPaletteGlass(painter, panelRect(), 14, PaletteColors::of(theme_));
}

// ---- Stroke width slider ----

PaletteWidthSlider::PaletteWidthSlider(ThemeManager& theme, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), theme_(theme) {
    setRange(static_cast<int>(DrawingToolState::minimumWidth * scale),
             static_cast<int>(DrawingToolState::maximumWidth * scale));
    setSingleStep(scale / 2);
    setPageStep(2 * scale);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(sliderHeight);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Stroke width"));
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

void PaletteWidthSlider::setStrokeWidth(double points) {
    const QSignalBlocker quiet(this);
    setValue(static_cast<int>(std::lround(points * scale)));
}

void PaletteWidthSlider::paintEvent(QPaintEvent*) {
    const PaletteColors colors = PaletteColors::of(theme_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr double knob = 20;
    constexpr double track = 4;
    const double left = knob / 2;
    const double right = width() - knob / 2;
    const double fraction =
        maximum() > minimum() ? double(value() - minimum()) / double(maximum() - minimum()) : 0;
    const double x = left + (right - left) * fraction;
    const double cy = height() / 2.0;
    const QRectF groove(left, cy - track / 2, right - left, track);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colors.label, colors.dark ? 0.22 : 0.12));
    painter.drawRoundedRect(groove, track / 2, track / 2);
    painter.setBrush(colors.accent);
    painter.drawRoundedRect(QRectF(left, cy - track / 2, x - left, track), track / 2, track / 2);
    const QRectF knobRect(x - knob / 2, cy - knob / 2, knob, knob);
    QPainterPath knobShape;
    knobShape.addEllipse(knobRect);
    paintShadow(painter, knobShape, QColor(0, 0, 0, colors.dark ? 120 : 60), 3, 0, 1);
    painter.setBrush(colors.dark ? QColor(0xE5, 0xE5, 0xEA) : QColor(Qt::white));
    painter.drawEllipse(knobRect);
    if (isSliderDown()) {
        painter.setBrush(withOpacity(colors.accent, 0.18));
        painter.drawEllipse(knobRect.adjusted(2, 2, -2, -2));
    }
}

// ---- Ink picker ----

InkPicker::InkPicker(DrawingToolState& toolState, ThemeManager& theme, QWidget* parent)
    : QWidget(parent), toolState_(toolState), theme_(theme) {
    setAttribute(Qt::WA_TranslucentBackground);
    widthTool_ = toolState_.currentTool();
    preview_ = new WidthPreviewDot(
        toolState_, [this] { return widthTool_; }, this);
    slider_ = new PaletteWidthSlider(theme_, this);
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        toolState_.setToolWidth(value / double(PaletteWidthSlider::scale), widthTool_);
    });
    const int contentWidth = static_cast<int>(maximumContentWidth);
    setFixedSize(contentWidth + 2 * inkPaddingX + 2 * paletteShadowMargin,
                 pickerButtonSide + inkRowSpacing + sliderHeight + 2 * inkPaddingY + 2 * paletteShadowMargin);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

QRectF InkPicker::panelRect() const {
    return QRectF(rect()).adjusted(paletteShadowMargin, paletteShadowMargin, -paletteShadowMargin,
                                   -paletteShadowMargin);
}

void InkPicker::setColorScheme(ColorScheme scheme) {
    if (scheme == scheme_)
        return;
    scheme_ = scheme;
    refresh();
}

void InkPicker::refresh() {
    widthTool_ = toolState_.currentTool();
    const std::vector<QColor> colors = toolState_.paletteColors(scheme_);
    const bool split = widthTool_ != DrawingTool::highlighter;
    if (colors != colors_ || split != splitShown_ || swatches_.size() != colors.size()) {
        colors_ = colors;
        splitShown_ = split;
        rebuildSwatches();
    }
    for (std::size_t k = 0; k < swatches_.size(); ++k)
        swatches_[k]->setSelected(toolState_.isColorSelected(colors_[k], scheme_));
    slider_->setStrokeWidth(toolState_.toolWidth(widthTool_));
    preview_->update();
    layoutContent();
}

void InkPicker::rebuildSwatches() {
    // A swatch may be rebuilt from inside its own press: the old buttons go
    // once the press has been handled.
    for (ColorSwatchButton* old : swatches_) {
        old->hide();
        old->deleteLater();
    }
    swatches_.clear();
    for (std::size_t k = 0; k < colors_.size(); ++k) {
        const QColor color = colors_[k];
        std::function<void()> second;
        if (k > 0)
            second = [this, k, color] {
                if (onEditSwatch)
                    onEditSwatch(static_cast<int>(k), color);
            };
        auto* swatch = new ColorSwatchButton(
            color, false, 26, [this, color] { toolState_.setToolColor(color, scheme_); }, std::move(second),
            k == 0 && splitShown_, theme_, this);
        swatch->setFocusPolicy(Qt::NoFocus);
        swatch->setAccessibleName(k == 0 ? QStringLiteral("Default colour")
                                         : QStringLiteral("Colour %1").arg(k));
        swatch->show();
        swatches_.push_back(swatch);
    }
}

void InkPicker::layoutContent() {
    const QRectF panel = panelRect();
    const double contentLeft = panel.left() + inkPaddingX;
    const double contentWidth = panel.width() - 2 * inkPaddingX;
    const int count = static_cast<int>(swatches_.size());
    const double rowWidth = count * pickerButtonSide + std::max(0, count - 1) * swatchSpacing;
    double x = contentLeft + (contentWidth - rowWidth) / 2;
    const int top = static_cast<int>(panel.top()) + inkPaddingY;
    for (ColorSwatchButton* swatch : swatches_) {
        swatch->move(static_cast<int>(std::lround(x)), top);
        x += pickerButtonSide + swatchSpacing;
    }
    const int rowTop = top + pickerButtonSide + inkRowSpacing;
    preview_->move(static_cast<int>(contentLeft), rowTop + (sliderHeight - widthPreviewSide) / 2);
    const int sliderLeft = static_cast<int>(contentLeft) + widthPreviewSide + widthRowSpacing;
    slider_->setGeometry(sliderLeft, rowTop, static_cast<int>(contentLeft + contentWidth) - sliderLeft,
                         sliderHeight);
}

void InkPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPaletteGlass(painter, panelRect(), 16, PaletteColors::of(theme_));
}

} // namespace vorn
