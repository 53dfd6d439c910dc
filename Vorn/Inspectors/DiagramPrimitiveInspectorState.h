#pragma once

// The state of the inspector of one diagram primitive (a group rectangle or
// a line), without widgets. The inspector never writes the canvas model: it
// keeps the edited values, reports every live change as a changed copy of
// the primitive (`onChange`) and every finished edit as one before-and-after
// pair (`onCommitChange`), which the presenter turns into one undo step.
//
// The baseline (`committedPrimitive`) is the before value of the next
// commit. It follows every primitive the presenter sends back, except
//   - during a slider drag, so a drag is one step; and
//   - when the incoming primitive is the echo of the inspector's own last
//     `onChange` (same content, modification date aside), so typing a title
//     or previewing swatch colours still ends in its own undo step when the
//     edit is committed (Return, close, the end of the swatch edit, ...).
//
// The three custom swatches are stored settings shared by every inspector:
// "primitiveSwatchHex0".."primitiveSwatchHex2", written only by
// `finishSwatchEdit()` and always as "#RRGGBB" (upper case).
//
// Every callback is called synchronously from the action that causes it.
// GUI thread only.

#include "VornCore/Document/DiagramPrimitive.h"

#include <QColor>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class QSettings;

namespace vorn {

class PrimitiveSwatchStore {
public:
    static constexpr std::array<const char*, 3> keys{"primitiveSwatchHex0", "primitiveSwatchHex1",
                                                     "primitiveSwatchHex2"};
    static constexpr std::array<const char*, 3> defaults{"#FF3B30", "#34C759", "#007AFF"};

    // The store outlives this object.
    explicit PrimitiveSwatchStore(QSettings& settings) : settings_(settings) {}

    // The stored value, or the default while none is stored.
    std::array<QString, 3> hexes() const;
    // Indexes other than 0, 1 and 2 store nothing.
    void store(int index, const QString& hex);

private:
    QSettings& settings_;
};

struct DiagramPrimitiveInspectorCallbacks {
    std::function<void(const DiagramPrimitive&)> onChange;
    // Optional: without it, commits still advance the baseline.
    std::function<void(const DiagramPrimitive& before, const DiagramPrimitive& after)> onCommitChange;
    std::function<void()> onDelete;
    std::function<void()> onClose;
};

class DiagramPrimitiveInspectorState {
public:
    DiagramPrimitiveInspectorState(DiagramPrimitive primitive, DiagramPrimitiveInspectorCallbacks callbacks,
                                   QSettings& settings);

    // ---- Inputs and view state ----
    const DiagramPrimitive& primitive() const { return primitive_; }
    LineStyle lineStyle() const { return lineStyle_; }
    double strokeWidth() const { return strokeWidth_; }
    double fillOpacity() const { return fillOpacity_; }
    const QString& titleText() const { return titleText_; }
    const std::optional<QString>& colorHex() const { return colorHex_; }
    bool colorStripVisible() const { return colorStripVisible_; }
    const DiagramPrimitive& committedPrimitive() const { return committedPrimitive_; }
    std::optional<int> editingSwatchIndex() const { return editingSwatchIndex_; }
    const QColor& pickerColor() const { return pickerColor_; }
    bool isDraggingSlider() const { return isDraggingSlider_; }
    std::array<QString, 3> customSwatchHexes() const { return swatches_.hexes(); }

    // ---- Edits of the controls (each reports a live change when it changes the primitive) ----
    void setLineStyle(LineStyle style);
    void setStrokeWidth(double width);
    void setFillOpacity(double opacity);
    void setTitleText(const QString& text);
    void setColorHex(const std::optional<QString>& hex);

    // ---- Actions ----
    void submitTitle();                 // Return in the title field
    void close();                       // the close button: commit, then onClose
    void deletePrimitive();             // "Delete": onDelete, nothing committed
    void tapStrokeRow(LineStyle style); // set and commit
    void toggleColorStrip();
    void resetColor();         // the reset swatch
    void tapSwatch(int index); // apply, or open the editor of a selected swatch
    bool isSwatchSelected(int index) const;
    void setPickerColor(const QColor& color); // the swatch editor's picker wrote a colour
    void finishSwatchEdit();                  // the picker closed itself: store, apply, commit
    void dismissSwatchEditor();               // the modal was dismissed: nothing stored or committed
    void sliderEditingChanged(bool editing);
    void disappear();
    void commitEditIfChanged();

    // ---- From the presenter ----
    void syncFromPrimitive(const DiagramPrimitive& primitive);

    // ---- Texts ----
    QString titlePlaceholder() const;              // "Line label" or "Group title"
    static QString fillReading(double opacity);    // "28%" for 0.29
    static QString thicknessReading(double width); // "2.5 pt"
    // The fill of the colour dot: the colour text's colour, or `accent` when absent or unreadable.
    static QColor dotColor(const std::optional<QString>& color, const QColor& accent);
    // A swatch's fill: its colour, or the system blue when the text does not read.
    static QColor swatchColor(const QString& hex);

private:
    void reportIfChanged(const DiagramPrimitive& copy);

    DiagramPrimitive primitive_;
    DiagramPrimitiveInspectorCallbacks callbacks_;
    PrimitiveSwatchStore swatches_;
    LineStyle lineStyle_;
    double strokeWidth_;
    double fillOpacity_;
    QString titleText_;
    std::optional<QString> colorHex_;
    bool colorStripVisible_ = false;
    DiagramPrimitive committedPrimitive_;
    std::optional<int> editingSwatchIndex_;
    QColor pickerColor_ = QColor(255, 0, 0);
    bool isDraggingSlider_ = false;
    // The last copy reported through onChange and not yet seen come back.
    std::optional<DiagramPrimitive> emitted_;
};

} // namespace vorn
