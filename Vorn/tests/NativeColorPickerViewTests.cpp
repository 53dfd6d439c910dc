// The platform colour dialog as a face of the two colour-picker bindings:
// the bound colour shown, the user's picks written at once and only they,
// and finishing (either way) writes the dialog's colour and closes.

#include "Vorn/views/NativeColorPickerView.h"

#include <QColorDialog>
#include <gtest/gtest.h>

namespace vorn {
namespace {

struct NativePicker {
    QColor color;
    bool presented = true;
    int writes = 0;
    std::unique_ptr<NativeColorPickerView> view;

    explicit NativePicker(QColor initial) : color(initial) {
        view = std::make_unique<NativeColorPickerView>(Binding<QColor>{[this] { return color; },
                                                                       [this](QColor c) {
                                                                           color = c;
                                                                           ++writes;
                                                                       }},
                                                       Binding<bool>::to(presented));
    }
};

TEST(NativeColorPickerViewTests, ShowsTheBoundColourWithoutAlphaAndWritesOnlyThePicks) {
    NativePicker picker(QColor("#C8452C"));
    QColorDialog& dialog = *picker.view->dialog();
    EXPECT_FALSE(dialog.testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_EQ(dialog.currentColor(), QColor("#C8452C"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(picker.writes, 0);

    // Changed by the presenter: shown, not written back.
    picker.color = QColor("#5F7161");
    picker.view->refresh();
    EXPECT_EQ(dialog.currentColor(), QColor("#5F7161"));
    EXPECT_EQ(picker.writes, 0);

    // Picked by the user: written at once, the dialog still open.
    dialog.setCurrentColor(QColor("#8FBC8F"));
    EXPECT_EQ(picker.color, QColor("#8FBC8F"));
    EXPECT_EQ(picker.writes, 1);
    EXPECT_TRUE(picker.presented);
}

TEST(NativeColorPickerViewTests, FinishingEitherWayWritesTheDialogsColourAndCloses) {
    for (const bool accepted : {true, false}) {
        NativePicker picker(QColor("#1F1D1A"));
        QColorDialog& dialog = *picker.view->dialog();
        dialog.setCurrentColor(QColor("#E65A42"));
        if (accepted)
            dialog.accept();
        else
            dialog.reject();
        EXPECT_EQ(picker.color, QColor("#E65A42")) << accepted;
        EXPECT_FALSE(picker.presented) << accepted;

        // Not presented: refreshing does not open it again.
        picker.view->refresh();
        EXPECT_FALSE(dialog.isVisible()) << accepted;
    }
}

} // namespace
} // namespace vorn
