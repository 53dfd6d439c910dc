#pragma once

// The floating style editor of one link or one line shape, 320 points wide:
// drag handle, header (kind, the two ends, close), label section (the link
// label with its note tools and mention sentences, or the line's
// relationship title), arrowheads, colour, line (pattern, thickness and,
// for a link, label font size and label position) and the actions row. It
// edits a copy through StyleEditorState and reports through the callbacks;
// the presenter sends each stored value back with `setSubject`.
//
// The colour picker (520 points), the remove-from-note confirmation and the
// sentence choice (440 points) are the kit's modals over the window. The
// panel's surface, shadow and rounded hit shape are drawn inside the widget,
// which keeps `shadowMargin` free around the panel (`panelRect()`). GUI
// thread only.

#include "Vorn/Inspectors/StyleEditorState.h"
#include "Vorn/views/VornModal.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace vorn {

class InspectorSlider;
class ToggleChip;
class VornSegmentedControlView;

class StyleEditorView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 320;
    static constexpr int shadowMargin = 20;

    StyleEditorView(StyleEditorInputs inputs, StyleEditorCallbacks callbacks, ThemeManager& theme,
                    QWidget* parent = nullptr);
    ~StyleEditorView() override;

    // The presenter's current value; another link or line starts the panel over.
    void setSubject(const StyleEditorSubject& subject);
    void setSourceIsLeft(bool sourceIsLeft);

    StyleEditorState& state() { return *state_; }
    QRect panelRect() const;
    void refresh();

    // Parts, for tests and the presenter.
    QLineEdit* labelField() const { return labelField_; }
    InspectorSlider* thicknessSlider() const { return thicknessSlider_; }
    InspectorSlider* fontSlider() const { return fontSlider_; }
    ToggleChip* leftChip() const { return leftChip_; }
    ToggleChip* rightChip() const { return rightChip_; }
    VornSegmentedControlView* arrowheadPicker() const { return arrowheadPicker_; }
    VornSegmentedControlView* lineStylePicker() const { return lineStylePicker_; }
    QWidget* inkButton() const { return inkButton_; }
    QWidget* useLinkLabelButton() const { return useLabelButton_; }
    QWidget* resetLabelButton() const { return resetLabelButton_; }
    QWidget* removeFromNoteButton() const { return removeFromNoteButton_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void buildLabelSection(QVBoxLayout* column);
    void buildArrowheads(QVBoxLayout* column);
    void buildColorRow(QVBoxLayout* column);
    void buildLineSection(QVBoxLayout* column);
    void buildActions(QVBoxLayout* column);
    void syncModals();
    VornModal* makeModal(double width, std::function<QWidget*()> content, std::function<void()> dismissed);

    StyleEditorCallbacks callbacks_;
    ThemeManager& theme_;
    std::unique_ptr<StyleEditorState> state_;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QLineEdit* labelField_ = nullptr;
    InspectorSlider* thicknessSlider_ = nullptr;
    InspectorSlider* fontSlider_ = nullptr;
    ToggleChip* leftChip_ = nullptr;
    ToggleChip* rightChip_ = nullptr;
    VornSegmentedControlView* arrowheadPicker_ = nullptr;
    VornSegmentedControlView* lineStylePicker_ = nullptr;
    QWidget* inkButton_ = nullptr;
    QWidget* useLabelButton_ = nullptr;
    QWidget* resetLabelButton_ = nullptr;
    QWidget* removeFromNoteButton_ = nullptr;
    QPointer<VornModal> colorModal_;
    QPointer<VornModal> removeModal_;
    QPointer<VornModal> mentionModal_;
    std::vector<std::function<void()>> refreshers_;
    bool appeared_ = false;
};

} // namespace vorn
