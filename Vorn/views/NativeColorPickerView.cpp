#include "Vorn/views/NativeColorPickerView.h"

#include <QColorDialog>

namespace vorn {

NativeColorPickerView::NativeColorPickerView(Binding<QColor> selectedColor, Binding<bool> isPresented,
                                             QWidget* parent)
    : QWidget(parent), selectedColor_(std::move(selectedColor)), isPresented_(std::move(isPresented)),
      dialog_(new QColorDialog(this)) {
    dialog_->setOption(QColorDialog::ShowAlphaChannel, false);
    dialog_->setWindowModality(Qt::WindowModal);
    connect(dialog_, &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
        // Our own update moves the dialog's colour too; only the user's picks go back.
        if (!updating_ && color.isValid())
            selectedColor_.set(color);
    });
    connect(dialog_, &QDialog::finished, this, [this](int) { finished(); });
    refresh();
}

void NativeColorPickerView::refresh() {
    const QColor bound = selectedColor_.get();
    if (bound.isValid() && bound != dialog_->currentColor()) {
        updating_ = true;
        dialog_->setCurrentColor(bound);
        updating_ = false;
    }
    if (isPresented_.get() && !dialog_->isVisible())
        dialog_->open();
}

void NativeColorPickerView::finished() {
    const QColor color = dialog_->currentColor();
    if (color.isValid())
        selectedColor_.set(color);
    isPresented_.set(false);
}

} // namespace vorn
