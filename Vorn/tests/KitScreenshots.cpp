// Screenshots of the shared UI kit, light and dark, for looking at by eye:
//   VornApp-tests --gtest_also_run_disabled_tests --gtest_filter='KitScreenshots.*'
// writes /tmp/h22kit-<name>-<light|dark>.png at device pixel ratio 2.

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/views/ColorPickerView.h"
#include "Vorn/views/ErrorCallout.h"
#include "Vorn/views/ToastView.h"
#include "Vorn/views/VornCircleView.h"
#include "Vorn/views/VornDialog.h"
#include "Vorn/views/VornModal.h"
#include "Vorn/views/VornSegmentedControl.h"

#include "KitTestSupport.h"

#include <QVBoxLayout>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

namespace vorn {
namespace {

void shoot(const QString& name, const std::function<QWidget*(ThemeManager&, QWidget* parent)>& build) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        ThemeManager theme;
        theme.setColorScheme(scheme);
        QWidget frame;
        frame.setAutoFillBackground(false);
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(build(theme, &frame));
        frame.adjustSize();
        frame.resize(frame.sizeHint());
        const QImage image = testing::renderWidget(frame, 2.0, theme.selectedTheme().canvasBgColor);
        const QString path =
            QStringLiteral("/tmp/h22kit-%1-%2.png").arg(name, QString::fromUtf8(caseName(scheme)));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
}

TEST(KitScreenshots, DISABLED_Toasts) {
    ToastManager manager;
    shoot(QStringLiteral("toast"), [&](ThemeManager& theme, QWidget* parent) {
        auto* column = new QWidget(parent);
        auto* layout = new QVBoxLayout(column);
        layout->setSpacing(16);
        const std::pair<ToastStyle, const char*> rows[] = {
            {ToastStyle::success, "Push succeeded!"},
            {ToastStyle::error, "Could not save the canvas"},
            {ToastStyle::warning, "The file is missing"},
            {ToastStyle::info, "Canvas duplicated"},
            {ToastStyle::link, "Link created"},
            {ToastStyle::circleNote, "Note created from circle"},
        };
        for (auto [style, message] : rows) {
            auto* view = new ToastView(ToastData{QUuid::createUuid(), message, style, 3, std::nullopt, {}},
                                       manager, theme, column);
            view->setFixedSize(view->sizeHint());
            layout->addWidget(view, 0, Qt::AlignHCenter);
        }
        auto* remove = new ToastView(ToastData{QUuid::createUuid(), "Added to note", ToastStyle::link, 6,
                                               QStringLiteral("Remove"), [] {}},
                                     manager, theme, column);
        remove->setFixedSize(remove->sizeHint());
        layout->addWidget(remove, 0, Qt::AlignHCenter);
        auto* undo = new ToastView(ToastData{QUuid::createUuid(), "Stroke erased", ToastStyle::undo, 6,
                                             QStringLiteral("Undo"), [] {}},
                                   manager, theme, column);
        undo->setFixedSize(undo->sizeHint());
        layout->addWidget(undo, 0, Qt::AlignHCenter);
        return column;
    });
}

// A window with a canvas-coloured background and the modal over it.
void shootModal(const QString& name, int width, int height,
                const std::function<QWidget*(ThemeManager&, VornModal*&)>& build, double panelWidth = 420) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        ThemeManager theme;
        theme.setColorScheme(scheme);
        QWidget window;
        window.resize(width, height);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, theme.selectedTheme().canvasBgColor);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.show();
        VornModal* modal = nullptr;
        modal = new VornModal(
            &window, panelWidth, false, [&] { return build(theme, modal); }, theme);
        modal->setPresented(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return modal->graphicsEffect() == nullptr; }, 3000));
        const QImage image = testing::renderWidget(window, 2.0, theme.selectedTheme().canvasBgColor);
        const QString path =
            QStringLiteral("/tmp/h22kit-%1-%2.png").arg(name, QString::fromUtf8(caseName(scheme)));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
}

TEST(KitScreenshots, DISABLED_Dialogs) {
    QString name = QStringLiteral("Research notes");
    shootModal(QStringLiteral("dialog"), 640, 420, [&](ThemeManager& theme, VornModal*& modal) {
        return new VornDialog(
            QStringLiteral("Rename Canvas"),
            QStringLiteral("The canvas keeps its links; only its title changes."), Binding<QString>::to(name),
            QStringLiteral("Canvas name"),
            {VornDialogAction{"Cancel", VornButtonRole::cancel, true, false, [] {}},
             VornDialogAction{"Rename", std::nullopt, true, true, [] {}}},
            [&modal] { modal->dismiss(); }, theme);
    });
    shootModal(QStringLiteral("dialog-column"), 640, 520, [&](ThemeManager& theme, VornModal*& modal) {
        return new VornDialog(
            QStringLiteral("Delete 3 nodes?"), QStringLiteral("Their links are deleted with them."),
            std::nullopt, QString(),
            {VornDialogAction{"Delete nodes and keep their files in the Vault", VornButtonRole::destructive,
                              true, false, [] {}},
             VornDialogAction{"Move to another canvas", std::nullopt, false, false, [] {}},
             VornDialogAction{"Cancel", VornButtonRole::cancel, true, true, [] {}}},
            [&modal] { modal->dismiss(); }, theme);
    });
}

TEST(KitScreenshots, DISABLED_Callouts) {
    shoot(QStringLiteral("callout"), [&](ThemeManager& theme, QWidget* parent) {
        auto* column = new QWidget(parent);
        column->setFixedWidth(360);
        auto* layout = new QVBoxLayout(column);
        layout->setSpacing(16);
        layout->addWidget(new ErrorCallout(QStringLiteral("Enter a color as #RRGGBB."),
                                           QStringLiteral("exclamationmark.triangle.fill"), captionFont(),
                                           theme));
        layout->addWidget(new ErrorCallout(
            QStringLiteral(
                "Sign-in failed: the server did not answer in time. Check the connection and try again."),
            QStringLiteral("exclamationmark.triangle.fill"), bodyFont(), theme));
        auto* label = new ErrorSymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                           QStringLiteral("Remove from note"), theme);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.selectedTheme().nodeTitleTextColor);
        label->setPalette(palette);
        layout->addWidget(label);
        auto* button = new VornDestructiveButton(QStringLiteral("Remove from note"), theme);
        layout->addWidget(button, 0, Qt::AlignLeft);
        layout->addStretch(1);
        return column;
    });
}

TEST(KitScreenshots, DISABLED_ColorPicker) {
    QColor color(0xC8, 0x45, 0x2C);
    bool presented = true;
    shootModal(
        QStringLiteral("colorpicker"), 640, 560,
        [&](ThemeManager& theme, VornModal*&) {
            return new ColorPickerView(Binding<QColor>::to(color), Binding<bool>::to(presented), theme);
        },
        460);
    shootModal(
        QStringLiteral("colorpicker-invalid"), 640, 620,
        [&](ThemeManager& theme, VornModal*&) {
            auto* picker =
                new ColorPickerView(Binding<QColor>::to(color), Binding<bool>::to(presented), theme);
            picker->setHex(QStringLiteral("#C845"));
            return picker;
        },
        460);
    shoot(QStringLiteral("swatches"), [&](ThemeManager& theme, QWidget* parent) {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setSpacing(4);
        layout->addWidget(new ColorSwatchButton(
            Qt::black, false, 26, [] {}, {}, true, theme));
        const auto& colors = namedPaletteColors();
        for (std::size_t i = 2; i < 6; ++i)
            layout->addWidget(new ColorSwatchButton(
                colors[i], i == 3, 26, [] {}, {}, false, theme));
        return row;
    });
}

TEST(KitScreenshots, DISABLED_SegmentedControls) {
    EditorMode mode = EditorMode::writer;
    int choice = 1;
    shoot(QStringLiteral("segmented"), [&](ThemeManager& theme, QWidget* parent) {
        auto* column = new QWidget(parent);
        auto* layout = new QVBoxLayout(column);
        layout->setSpacing(16);
        layout->addWidget(makeEditorModeSegmentedControl(Binding<EditorMode>::to(mode), theme), 0,
                          Qt::AlignLeft);
        layout->addWidget(makeVornSegmentedControl<int>(Binding<int>::to(choice),
                                                        {{0, QStringLiteral("Day"), std::nullopt},
                                                         {1, QStringLiteral("Week"), std::nullopt},
                                                         {2, QStringLiteral("Month"), std::nullopt}},
                                                        theme),
                          0, Qt::AlignLeft);
        return column;
    });
}

TEST(KitScreenshots, DISABLED_Circle) {
    shoot(QStringLiteral("circle"), [&](ThemeManager& theme, QWidget* parent) {
        auto* canvas = new QWidget(parent);
        canvas->setFixedSize(520, 280);
        auto* a =
            new VornCircleView(QRectF(40, 50, 180, 180), theme.selectedTheme().brandAccent, 0, true, canvas);
        a->setTrimEnd(1);
        auto* b = new VornCircleView(QRectF(300, 80, 180, 120), theme.selectedTheme().nodeTitleTextColor, 2.0,
                                     false, canvas);
        b->setTrimEnd(0.7);
        return canvas;
    });
}

} // namespace
} // namespace vorn
