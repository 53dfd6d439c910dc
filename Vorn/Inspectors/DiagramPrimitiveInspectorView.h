#pragma once

// The floating inspector of one diagram primitive: title, colour (a dot that
// opens a strip of a reset swatch and three stored custom swatches), the
// fill opacity of a group, the stroke pattern and the stroke width, and
// "Delete". It works on a copy through DiagramPrimitiveInspectorState and
// reports through the callbacks; the presenter sends each stored value back
// with `setPrimitive`.
//
// The panel is 168 points wide on the kit's panel surface; the colour strip
// floats 10 points left of it, so the widget keeps `stripMargin` (54) free on
// its leading side: the panel is `panelRect()`. The height follows the
// content; given less, the content scrolls. The swatch editor is the kit's
// colour picker in a 440-point modal over the window. GUI thread only.

#include "Vorn/Inspectors/DiagramPrimitiveInspectorState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/VornModal.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QLineEdit;
class QScrollArea;
class QSettings;

class QVBoxLayout;

namespace vorn {

class InspectorSlider;

class DiagramPrimitiveInspectorView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 168;
    static constexpr int stripMargin = 54;

    DiagramPrimitiveInspectorView(DiagramPrimitive primitive, DiagramPrimitiveInspectorCallbacks callbacks,
                                  QSettings& settings, ThemeManager& theme, QWidget* parent = nullptr);
    ~DiagramPrimitiveInspectorView() override;

    // The presenter's current value; another primitive (another id) starts the panel over.
    void setPrimitive(const DiagramPrimitive& primitive);

    DiagramPrimitiveInspectorState& state() { return *state_; }
    QRect panelRect() const;
    QLineEdit* titleField() const { return titleField_; }
    InspectorSlider* fillSlider() const { return fillSlider_; }
    InspectorSlider* thicknessSlider() const { return thicknessSlider_; }
    QWidget* colorStrip() const { return strip_; }
    VornModal* swatchEditor() const { return swatchModal_; }
    // Draws what the state holds now.
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    // A caption with its reading above a slider; the reading and the slider
    // follow `value` on every refresh.
    InspectorSlider* addSliderRow(QVBoxLayout* column, const QString& caption, double minimum, double maximum,
                                  double step, std::function<void(double)> set, std::function<double()> value,
                                  QString (*readingText)(double));
    void openSwatchEditorIfNeeded();

    DiagramPrimitiveInspectorCallbacks callbacks_;
    QSettings& settings_;
    ThemeManager& theme_;
    std::unique_ptr<DiagramPrimitiveInspectorState> state_;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QLineEdit* titleField_ = nullptr;
    InspectorSlider* fillSlider_ = nullptr;
    InspectorSlider* thicknessSlider_ = nullptr;
    QWidget* strip_ = nullptr;
    QPointer<VornModal> swatchModal_;
    std::vector<std::function<void()>> refreshers_;
};

} // namespace vorn
