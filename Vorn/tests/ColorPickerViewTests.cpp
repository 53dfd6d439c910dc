#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/ColorPickerView.h"
#include "Vorn/views/ErrorCallout.h"
#include "Vorn/views/VornPresentationButton.h"

#include "KitTestSupport.h"

#include <QLineEdit>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::near;
using testing::pixelAt;
using testing::renderWidget;

struct Picker {
    QColor color;
    bool presented = true;
    int writes = 0;
    ThemeManager theme;
    std::unique_ptr<ColorPickerView> view;

    explicit Picker(QColor initial) : color(initial) {
        view = std::make_unique<ColorPickerView>(Binding<QColor>{[this] { return color; },
                                                                 [this](QColor c) {
                                                                     color = c;
                                                                     ++writes;
                                                                 }},
                                                 Binding<bool>::to(presented), theme);
        view->resize(460,
                     view->heightForWidth(460) > 0 ? view->heightForWidth(460) : view->sizeHint().height());
    }
};

TEST(ColorPickerViewTests, TheHexTextStartsFromTheColourClampedAndWritesNothing) {
    Picker picker(QColor::fromRgbF(1.4f, -0.2f, 0.5f));
    EXPECT_EQ(picker.view->hex(), "#FF007F");
    EXPECT_EQ(picker.writes, 0);
    EXPECT_TRUE(picker.view->callout()->isHidden());
    EXPECT_TRUE(picker.view->doneButton()->isEnabled());
    EXPECT_EQ(picker.view->hexField()->placeholderText(), "#RRGGBB");
    EXPECT_EQ(picker.view->hexField()->width(), 130);
}

TEST(ColorPickerViewTests, ThePaletteIsTheNineNamedColoursInOrder) {
    Picker picker(Qt::black);
    const char* expected[] = {"#1F1D1A", "#F5F2EB", "#C8452C", "#E65A42", "#5F7161",
                              "#8FBC8F", "#3A2F28", "#8E8E93", "#F2EEE6"};
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(picker.view->swatches()[i]->value(), expected[i]);
        EXPECT_EQ(picker.view->swatches()[i]->accessibleName(), QStringLiteral("Color ") + expected[i]);
    }
}

struct HexCase {
    const char* text;
    bool valid;
    int markedSwatch; // -1: none
};

TEST(ColorPickerViewTests, HexTextIsValidatedTrimmedAndMarksItsSwatchIgnoringCase) {
    const HexCase cases[] = {
        {"#c8452c", true, 2},   {" #C8452C ", true, -1}, {"#C8452", false, -1}, {"C8452C0", false, -1},
        {"#C8452G", false, -1}, {"#C8452C\n", true, -1}, {"#FFF", false, -1},   {"#5f7161", true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Picker picker(Qt::black);
        picker.view->setHex(QString::fromUtf8(c.text));
        EXPECT_EQ(picker.view->hexIsValid(), c.valid);
        EXPECT_EQ(picker.view->callout()->isHidden(), c.valid);
        EXPECT_EQ(picker.view->doneButton()->isEnabled(), c.valid);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(picker.view->swatches()[i]->isMarked(), i == c.markedSwatch) << i;
        if (c.valid) {
            EXPECT_EQ(picker.color, *colorFromValidHex(QString::fromUtf8(c.text)));
            EXPECT_EQ(picker.writes, 1);
        } else {
            EXPECT_EQ(picker.color, QColor(Qt::black));
            EXPECT_EQ(picker.writes, 0);
        }
    }
}

TEST(ColorPickerViewTests, TappingASwatchSetsTheTextAndTheColourAndTheSameColourIsNotWrittenAgain) {
    Picker picker(QColor(0xC8, 0x45, 0x2C));
    picker.view->swatches()[2]->click(); // the colour it already has
    EXPECT_EQ(picker.view->hex(), "#C8452C");
    EXPECT_EQ(picker.writes, 0);
    picker.view->swatches()[4]->click();
    EXPECT_EQ(picker.view->hex(), "#5F7161");
    EXPECT_EQ(picker.color, QColor(0x5F, 0x71, 0x61));
    EXPECT_EQ(picker.writes, 1);
    EXPECT_TRUE(picker.view->swatches()[4]->isMarked());
    EXPECT_TRUE(picker.presented);

    // Drawn: the marked swatch has the accent border, the others the node border.
    const QImage image = renderWidget(*picker.view, 2.0, picker.theme.selectedTheme().uiSurface);
    auto border = [&](int i) {
        const QRect r = picker.view->swatches()[i]->geometry();
        return pixelAt(image, QPointF(r.center().x(), r.top() + 0.5));
    };
    EXPECT_TRUE(near(border(4), picker.theme.selectedTheme().brandAccent, 30));
    EXPECT_FALSE(near(border(7), picker.theme.selectedTheme().brandAccent, 30));
    const QRect fill = picker.view->swatches()[5]->geometry();
    EXPECT_TRUE(near(pixelAt(image, fill.center()), QColor(0x8F, 0xBC, 0x8F), 2));
}

TEST(ColorPickerViewTests, DoneAndReturnCloseOnlyWhileValidEscapeAlways) {
    {
        Picker picker(Qt::black);
        picker.view->setHex(QStringLiteral("#12345"));
        QTest::keyClick(picker.view->hexField(), Qt::Key_Return);
        picker.view->done();
        EXPECT_TRUE(picker.presented);
        QTest::keyClick(picker.view->hexField(), Qt::Key_Escape);
        EXPECT_FALSE(picker.presented);
        EXPECT_EQ(picker.color, QColor(Qt::black)); // the last valid colour stays
    }
    {
        Picker picker(Qt::black);
        picker.view->hexField()->selectAll();
        QTest::keyClicks(picker.view->hexField(), "#62836A");
        EXPECT_EQ(picker.color, QColor(0x62, 0x83, 0x6A));
        QTest::keyClick(picker.view->hexField(), Qt::Key_Return);
        EXPECT_FALSE(picker.presented);
    }
    {
        Picker picker(Qt::black);
        picker.view->doneButton()->click();
        EXPECT_FALSE(picker.presented);
    }
}

TEST(ColorSwatchButtonTests, ASecondTapRunsTheSecondActionOnlyWhenSelectedAndSet) {
    ThemeManager theme;
    struct Row {
        bool selected;
        bool hasSecond;
        int actions;
        int seconds;
    };
    for (const Row row : {Row{false, true, 1, 0}, Row{true, true, 0, 1}, Row{true, false, 1, 0}}) {
        int actions = 0;
        int seconds = 0;
        std::function<void()> second;
        if (row.hasSecond)
            second = [&] { ++seconds; };
        ColorSwatchButton button(
            Qt::red, row.selected, 24, [&] { ++actions; }, second, false, theme);
        // A tap on the frame's edge, outside the small circle, still counts.
        QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(6, 22));
        EXPECT_EQ(actions, row.actions);
        EXPECT_EQ(seconds, row.seconds);
    }
}

TEST(ColorSwatchButtonTests, TheAdaptiveFaceIgnoresTheColourAndTheRingShowsSelection) {
    ThemeManager theme;
    ColorSwatchButton adaptive(
        Qt::red, false, 30, [] {}, {}, true, theme);
    const QImage image = renderWidget(adaptive, 2.0, Qt::gray);
    EXPECT_TRUE(near(pixelAt(image, QPointF(15, 15)), Qt::white, 8)); // upper left half
    EXPECT_TRUE(near(pixelAt(image, QPointF(29, 29)), Qt::black, 8)); // lower right half
    EXPECT_TRUE(near(pixelAt(image, QPointF(2, 22)), Qt::gray, 2));   // outside the circle

    ColorSwatchButton plain(
        Qt::red, false, 30, [] {}, {}, false, theme);
    ColorSwatchButton selected(
        Qt::red, true, 30, [] {}, {}, false, theme);
    const QImage off = renderWidget(plain, 2.0, Qt::white);
    const QImage on = renderWidget(selected, 2.0, Qt::white);
    EXPECT_TRUE(near(pixelAt(off, QPointF(22, 22)), Qt::red, 2));
    const QPointF ring(22, 7.5); // on the circle's edge
    EXPECT_TRUE(near(pixelAt(on, ring), theme.selectedTheme().nodeTitleTextColor, 40));
    EXPECT_FALSE(near(pixelAt(off, ring), theme.selectedTheme().nodeTitleTextColor, 40));
}

} // namespace
} // namespace vorn
