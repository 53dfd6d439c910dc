#pragma once

// The platform's own colour picker (QColorDialog, without the alpha
// control) as a second face for the two bindings of ColorPickerView: the
// bound colour is the dialog's current colour on every update, a colour the
// user picks is written into the binding at once, and when the dialog
// finishes (accepted or dismissed) the binding takes the dialog's colour and
// the open flag becomes false. ColorPickerView always shows the kit's own
// picker; nothing in the application presents this one yet.
//
// The dialog is a child of this widget, so it closes and goes with it.
// GUI thread only.

#include "Vorn/views/Binding.h"

#include <QColor>
#include <QWidget>

class QColorDialog;

namespace vorn {

class NativeColorPickerView final : public QWidget {
    Q_OBJECT
public:
    NativeColorPickerView(Binding<QColor> selectedColor, Binding<bool> isPresented,
                          QWidget* parent = nullptr);

    // Makes the dialog show the bound colour (the presenter calls it when
    // the colour changed elsewhere; the constructor does it once); opens the dialog while the flag is set.
    void refresh();

    QColorDialog* dialog() const { return dialog_; }

private:
    void finished();

    Binding<QColor> selectedColor_;
    Binding<bool> isPresented_;
    QColorDialog* dialog_;
    bool updating_ = false;
};

} // namespace vorn
