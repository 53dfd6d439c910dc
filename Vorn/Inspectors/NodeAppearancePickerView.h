#pragma once

// The modal panel in which the user picks a node's appearance: a search
// field, "Reset to Card", the recent choices and the appearances in four
// groups, each as an 84-point tile (glyph and name); "Cancel" (Escape) and
// "Done" (Return) in the footer. Exactly 560 points high. It works through
// NodeAppearancePickerState; closing goes through the kit modal's dismissal
// when the panel is presented in one, else through `close`. GUI thread only.

#include "Vorn/Inspectors/NodeAppearancePickerState.h"
#include "Vorn/Theme/ThemeManager.h"

#include <QWidget>
#include <memory>

class QLineEdit;
class QVBoxLayout;

namespace vorn {

class VornPresentationButton;

class NodeAppearancePickerView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelHeight = 560;

    NodeAppearancePickerView(NoteNode node, std::function<void(NodeAppearance)> onApply, QSettings& settings,
                             std::function<void()> close, ThemeManager& theme, QWidget* parent = nullptr);

    NodeAppearancePickerState& state() { return *state_; }
    QLineEdit* searchField() const { return search_; }
    // The tile of an appearance in the section at `section`, in this widget's coordinates.
    QRect tileRect(std::size_t section, NodeAppearance appearance) const;
    // Taps a tile as a click would.
    void tap(NodeAppearance appearance);
    VornPresentationButton* doneButton() const { return done_; }
    VornPresentationButton* cancelButton() const { return cancel_; }
    QWidget* resetButton() const { return reset_; }
    // The sections shown now, in order.
    const std::vector<QWidget*>& sectionGrids() const { return grids_; }

    QSize sizeHint() const override { return {480, panelHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildSections();
    void dismiss();

    std::function<void()> close_;
    ThemeManager& theme_;
    std::unique_ptr<NodeAppearancePickerState> state_;
    QLineEdit* search_ = nullptr;
    QWidget* reset_ = nullptr;
    QVBoxLayout* sections_ = nullptr;
    std::vector<QWidget*> grids_;
    VornPresentationButton* cancel_ = nullptr;
    VornPresentationButton* done_ = nullptr;
};

} // namespace vorn
