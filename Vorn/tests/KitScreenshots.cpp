// Screenshots of the shared UI kit, light and dark, for looking at by eye:
//   VornApp-tests --gtest_also_run_disabled_tests --gtest_filter='KitScreenshots.*'
// writes /tmp/h22kit-<name>-<light|dark>.png at device pixel ratio 2.

#include "Vorn/settings/ThemeManager.h"
#include "Vorn/views/ToastManager.h"
#include "Vorn/views/ToastView.h"

#include "KitTestSupport.h"

#include <QVBoxLayout>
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
        const QString path = QStringLiteral("/tmp/h22kit-%1-%2.png").arg(name, QString::fromUtf8(caseName(scheme)));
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
            {ToastStyle::success, "Push succeeded!"},   {ToastStyle::error, "Could not save the canvas"},
            {ToastStyle::warning, "The file is missing"}, {ToastStyle::info, "Canvas duplicated"},
            {ToastStyle::link, "Link created"},          {ToastStyle::circleNote, "Note created from circle"},
        };
        for (auto [style, message] : rows) {
            auto* view = new ToastView(ToastData{QUuid::createUuid(), message, style, 3, std::nullopt, {}}, manager,
                                       theme, column);
            view->setFixedSize(view->sizeHint());
            layout->addWidget(view, 0, Qt::AlignHCenter);
        }
        auto* remove = new ToastView(
            ToastData{QUuid::createUuid(), "Added to note", ToastStyle::link, 6, QStringLiteral("Remove"), [] {}},
            manager, theme, column);
        remove->setFixedSize(remove->sizeHint());
        layout->addWidget(remove, 0, Qt::AlignHCenter);
        auto* undo = new ToastView(
            ToastData{QUuid::createUuid(), "Stroke erased", ToastStyle::undo, 6, QStringLiteral("Undo"), [] {}},
            manager, theme, column);
        undo->setFixedSize(undo->sizeHint());
        layout->addWidget(undo, 0, Qt::AlignHCenter);
        return column;
    });
}

} // namespace
} // namespace vorn
