#include "Vorn/Inspectors/DiagramPrimitiveInspectorState.h"

#include "Vorn/Inspectors/StyleEditorSubject.h"
#include "Vorn/views/SystemColors.h"
#include "VornCore/Document/Link.h"

#include <QSettings>
#include <cmath>
#include <limits>

namespace vorn {

std::array<QString, 3> PrimitiveSwatchStore::hexes() const {
    std::array<QString, 3> out;
    for (std::size_t i = 0; i < keys.size(); ++i)
        out[i] = settings_.value(QLatin1String(keys[i]), QLatin1String(defaults[i])).toString();
    return out;
}

void PrimitiveSwatchStore::store(int index, const QString& hex) {
    if (index < 0 || index >= static_cast<int>(keys.size()))
        return;
    settings_.setValue(QLatin1String(keys[static_cast<std::size_t>(index)]), hex);
}

DiagramPrimitiveInspectorState::DiagramPrimitiveInspectorState(DiagramPrimitive primitive,
                                                               DiagramPrimitiveInspectorCallbacks callbacks,
                                                               QSettings& settings)
    : primitive_(std::move(primitive)), callbacks_(std::move(callbacks)), swatches_(settings),
      lineStyle_(primitive_.lineStyle), strokeWidth_(primitive_.strokeWidth),
      fillOpacity_(primitive_.fillOpacity), titleText_(primitive_.title.value_or(QString())),
      colorHex_(primitive_.color), committedPrimitive_(primitive_) {}

void DiagramPrimitiveInspectorState::reportIfChanged(const DiagramPrimitive& copy) {
    if (copy == primitive_)
        return;
    emitted_ = copy;
    if (callbacks_.onChange)
        callbacks_.onChange(copy);
}

void DiagramPrimitiveInspectorState::setLineStyle(LineStyle style) {
    if (style == lineStyle_)
        return;
    lineStyle_ = style;
    DiagramPrimitive copy = primitive_;
    copy.lineStyle = style;
    reportIfChanged(copy);
}

void DiagramPrimitiveInspectorState::setStrokeWidth(double width) {
    if (width == strokeWidth_)
        return;
    strokeWidth_ = width;
    DiagramPrimitive copy = primitive_;
    copy.strokeWidth = width;
    reportIfChanged(copy);
}

void DiagramPrimitiveInspectorState::setFillOpacity(double opacity) {
    if (opacity == fillOpacity_)
        return;
    fillOpacity_ = opacity;
    DiagramPrimitive copy = primitive_;
    copy.fillOpacity = opacity;
    reportIfChanged(copy);
}

void DiagramPrimitiveInspectorState::setTitleText(const QString& text) {
    if (text == titleText_)
        return;
    titleText_ = text;
    DiagramPrimitive copy = primitive_;
    copy.title = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    reportIfChanged(copy);
}

void DiagramPrimitiveInspectorState::setColorHex(const std::optional<QString>& hex) {
    if (hex == colorHex_)
        return;
    colorHex_ = hex;
    DiagramPrimitive copy = primitive_;
    copy.color = hex;
    reportIfChanged(copy);
}

void DiagramPrimitiveInspectorState::commitEditIfChanged() {
    DiagramPrimitive result = committedPrimitive_;
    result.lineStyle = lineStyle_;
    result.strokeWidth = strokeWidth_;
    result.fillOpacity = fillOpacity_;
    result.title = titleText_.isEmpty() ? std::nullopt : std::optional<QString>(titleText_);
    result.color = colorHex_;
    if (result == committedPrimitive_)
        return;
    const DiagramPrimitive before = committedPrimitive_;
    committedPrimitive_ = result;
    if (callbacks_.onCommitChange)
        callbacks_.onCommitChange(before, result);
}

void DiagramPrimitiveInspectorState::syncFromPrimitive(const DiagramPrimitive& primitive) {
    const bool isEcho = emitted_ && isSameLineContent(*emitted_, primitive);
    emitted_.reset();
    primitive_ = primitive;
    lineStyle_ = primitive.lineStyle;
    strokeWidth_ = primitive.strokeWidth;
    fillOpacity_ = primitive.fillOpacity;
    titleText_ = primitive.title.value_or(QString());
    colorHex_ = primitive.color;
    if (!isDraggingSlider_ && !isEcho)
        committedPrimitive_ = primitive;
}

void DiagramPrimitiveInspectorState::submitTitle() {
    commitEditIfChanged();
}

void DiagramPrimitiveInspectorState::close() {
    commitEditIfChanged();
    if (callbacks_.onClose)
        callbacks_.onClose();
}

void DiagramPrimitiveInspectorState::deletePrimitive() {
    if (callbacks_.onDelete)
        callbacks_.onDelete();
}

void DiagramPrimitiveInspectorState::tapStrokeRow(LineStyle style) {
    setLineStyle(style);
    commitEditIfChanged();
}

void DiagramPrimitiveInspectorState::toggleColorStrip() {
    colorStripVisible_ = !colorStripVisible_;
}

void DiagramPrimitiveInspectorState::resetColor() {
    setColorHex(std::nullopt);
    colorStripVisible_ = false;
    commitEditIfChanged();
}

bool DiagramPrimitiveInspectorState::isSwatchSelected(int index) const {
    const auto hexes = customSwatchHexes();
    if (index < 0 || index >= static_cast<int>(hexes.size()))
        return false;
    return colorHex_ && *colorHex_ == hexes[static_cast<std::size_t>(index)];
}

void DiagramPrimitiveInspectorState::tapSwatch(int index) {
    const auto hexes = customSwatchHexes();
    if (index < 0 || index >= static_cast<int>(hexes.size()))
        return;
    const QString& hex = hexes[static_cast<std::size_t>(index)];
    if (isSwatchSelected(index)) {
        pickerColor_ = swatchColor(hex);
        editingSwatchIndex_ = index;
        return;
    }
    setColorHex(hex);
    commitEditIfChanged();
}

void DiagramPrimitiveInspectorState::setPickerColor(const QColor& color) {
    pickerColor_ = color;
    if (editingSwatchIndex_)
        setColorHex(Link::hexString(LinkColor::fromQColor(color)));
}

void DiagramPrimitiveInspectorState::finishSwatchEdit() {
    if (!editingSwatchIndex_)
        return;
    const QString hex = Link::hexString(LinkColor::fromQColor(pickerColor_));
    swatches_.store(*editingSwatchIndex_, hex);
    setColorHex(hex);
    editingSwatchIndex_.reset();
    colorStripVisible_ = false;
    commitEditIfChanged();
}

void DiagramPrimitiveInspectorState::dismissSwatchEditor() {
    editingSwatchIndex_.reset();
}

void DiagramPrimitiveInspectorState::sliderEditingChanged(bool editing) {
    if (editing) {
        isDraggingSlider_ = true;
        return;
    }
    commitEditIfChanged();
    isDraggingSlider_ = false;
}

void DiagramPrimitiveInspectorState::disappear() {
    commitEditIfChanged();
}

QString DiagramPrimitiveInspectorState::titlePlaceholder() const {
    return primitive_.kind == DiagramPrimitiveKind::line ? QStringLiteral("Line label")
                                                         : QStringLiteral("Group title");
}

QString DiagramPrimitiveInspectorState::fillReading(double opacity) {
    const double percent = std::trunc(opacity * 100);
    // Not finite or beyond the integer range: shown as a dash, never converted.
    if (!std::isfinite(percent) || std::abs(percent) > std::numeric_limits<int>::max())
        return QStringLiteral("–%");
    return QString::number(static_cast<int>(percent)) + QLatin1Char('%');
}

QString DiagramPrimitiveInspectorState::thicknessReading(double width) {
    return QString::asprintf("%.1f pt", width);
}

QColor DiagramPrimitiveInspectorState::dotColor(const std::optional<QString>& color, const QColor& accent) {
    if (color)
        if (auto parsed = Link::visualUIColor(*color))
            return parsed->ui();
    return accent;
}

QColor DiagramPrimitiveInspectorState::swatchColor(const QString& hex) {
    if (auto parsed = Link::visualUIColor(hex))
        return parsed->ui();
    return systemColor(SystemColor::blue);
}

} // namespace vorn
