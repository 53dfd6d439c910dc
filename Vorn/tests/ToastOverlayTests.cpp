#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/views/ToastOverlayWindow.h"
#include "Vorn/views/ToastView.h"
#include "Vorn/views/ToastWindowContent.h"

#include "EventLoopTestSupport.h"
#include "KitTestSupport.h"

#include <QMouseEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::countNear;
using testing::near;
using testing::over;
using testing::pixelAt;
using testing::renderWidget;

// A window whose whole area is a "canvas" that counts the clicks it gets.
class ClickCounter final : public QWidget {
public:
    using QWidget::QWidget;
    int clicks = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

struct Window {
    ThemeManager theme;
    QWidget window;
    ClickCounter* canvas = new ClickCounter(&window);
    Window() {
        window.resize(600, 400);
        canvas->setGeometry(window.rect());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // A click delivered through the window, as the platform would: the widget under the point gets it.
    void click(QPoint point) {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
        testing::drainEvents();
    }
};

ToastData toast(QString message, ToastStyle style, double duration = 60) {
    return ToastData{QUuid::createUuid(), std::move(message), style, duration, std::nullopt, {}};
}

bool settled(ToastWindowContent& content) {
    return content.slideOffset() == content.slideTarget();
}

TEST(ToastOverlayTests, InstallingTwiceCreatesOneOverlayAboveTheWindowsChildren) {
    Window w;
    ToastManager manager;
    installToastOverlayWindow(manager, w.theme, &w.window);
    ToastOverlayWindow* overlay = toastOverlayWindow(manager);
    ASSERT_NE(overlay, nullptr);
    installToastOverlayWindow(manager, w.theme, &w.window);
    EXPECT_EQ(toastOverlayWindow(manager), overlay);
    EXPECT_EQ(w.window.findChildren<ToastOverlayWindow*>().size(), 1);
    EXPECT_EQ(overlay->geometry(), w.window.rect());
    EXPECT_EQ(overlay->focusPolicy(), Qt::NoFocus);

    // A widget added later stays below the overlay.
    auto* later = new QWidget(&w.window);
    later->show();
    testing::drainEvents();
    const auto children = w.window.children();
    EXPECT_LT(children.indexOf(later), children.indexOf(overlay));

    // Siblings the window raises over it later (as a window restacking its
    // layers does) go back below it, the earlier ones and the later ones.
    for (QWidget* raised : {static_cast<QWidget*>(w.canvas), later}) {
        raised->raise();
        const auto restacked = w.window.children();
        EXPECT_LT(restacked.indexOf(raised), restacked.indexOf(overlay));
    }

    w.window.resize(700, 500);
    testing::drainEvents();
    EXPECT_EQ(overlay->geometry(), w.window.rect());
}

TEST(ToastOverlayTests, WithoutAnyWindowNothingIsInstalledAndALaterCallMaySucceed) {
    ToastManager manager;
    ThemeManager theme;
    installToastOverlayWindow(manager, theme);
    EXPECT_EQ(toastOverlayWindow(manager), nullptr);
    manager.show(toast("Early", ToastStyle::info));
    EXPECT_TRUE(manager.currentToast());
    Window w;
    installToastOverlayWindow(manager, w.theme, &w.window);
    EXPECT_NE(toastOverlayWindow(manager), nullptr);
}

TEST(ToastOverlayTests, AToastSlidesInTakesClicksOnlyOnItselfAndSlidesOut) {
    Window w;
    ToastManager manager;
    ThemeManager theme;
    installToastOverlayWindow(manager, theme, &w.window);
    auto* content = toastOverlayWindow(manager)->content();
    EXPECT_EQ(toastOverlayWindow(manager)->hitRegion(), QRect());

    int actions = 0;
    ToastData t = toast("Note removed", ToastStyle::info);
    t.actionLabel = QStringLiteral("Undo");
    t.action = [&] { ++actions; };
    manager.show(t);
    ASSERT_TRUE(content->visibleToast());
    EXPECT_LT(content->slideOffset(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*content) && content->slideOffset() == 0; }, 5000));

    ToastView* view = content->toastView();
    ASSERT_NE(view, nullptr);
    const QRect frame(view->mapTo(&w.window, QPoint()), view->size());
    EXPECT_EQ(frame.top(), 12);
    EXPECT_LE(std::abs(frame.left() + frame.width() / 2 - w.window.width() / 2), 1);
    EXPECT_EQ(toastOverlayWindow(manager)->hitRegion(), frame.adjusted(-4, -4, 4, 4));

    // Beside the toast the canvas gets the click; on the button the action runs.
    w.click(QPoint(frame.left() - 10, frame.center().y()));
    w.click(QPoint(300, 300));
    EXPECT_EQ(w.canvas->clicks, 2);
    w.click(QPoint(frame.left() - 3, frame.center().y())); // inside the 4-point margin
    EXPECT_EQ(w.canvas->clicks, 2);
    const QRect button(view->actionButton()->mapTo(&w.window, QPoint()), view->actionButton()->size());
    w.click(button.center());
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(w.canvas->clicks, 2);

    // The action took the toast away: from the start of the slide out the whole window passes clicks.
    EXPECT_FALSE(manager.currentToast());
    EXPECT_EQ(toastOverlayWindow(manager)->hitRegion(), QRect());
    EXPECT_TRUE(content->visibleToast());
    w.click(frame.center());
    EXPECT_EQ(w.canvas->clicks, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !content->visibleToast(); }, 5000));
    EXPECT_EQ(content->slideOffset(), ToastWindowContent::hiddenOffset);
}

TEST(ToastOverlayTests, DismissingDuringTheSlideInReversesIt) {
    Window w;
    ToastManager manager;
    installToastOverlayWindow(manager, w.theme, &w.window);
    auto* content = toastOverlayWindow(manager)->content();
    manager.show(toast("Going", ToastStyle::success));
    ASSERT_TRUE(QTest::qWaitFor([&] { return content->slideOffset() > -100; }, 5000));
    manager.dismiss(QStringLiteral("Going"));
    EXPECT_EQ(content->slideTarget(), ToastWindowContent::hiddenOffset);
    EXPECT_EQ(toastOverlayWindow(manager)->hitRegion(), QRect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !content->visibleToast(); }, 5000));
}

TEST(ToastOverlayTests, AToastArrivingDuringTheSlideOutIsKept) {
    Window w;
    ToastManager manager;
    installToastOverlayWindow(manager, w.theme, &w.window);
    auto* content = toastOverlayWindow(manager)->content();
    manager.show(toast("First", ToastStyle::info));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*content); }, 5000));
    manager.dismiss(QStringLiteral("First"));
    manager.show(toast("Second", ToastStyle::info));
    ASSERT_TRUE(content->visibleToast());
    EXPECT_EQ(content->visibleToast()->message, "Second");
    EXPECT_EQ(content->slideTarget(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*content); }, 5000));
    EXPECT_TRUE(content->visibleToast());
    EXPECT_NE(toastOverlayWindow(manager)->hitRegion(), QRect());
}

TEST(ToastOverlayTests, TheToastShownAtInstallationIsNotDrawnUntilTheNextChange) {
    Window w;
    ToastManager manager;
    manager.show(toast("Before", ToastStyle::info));
    installToastOverlayWindow(manager, w.theme, &w.window);
    EXPECT_FALSE(toastOverlayWindow(manager)->content()->visibleToast());
    manager.show(toast("After", ToastStyle::info));
    EXPECT_TRUE(toastOverlayWindow(manager)->content()->visibleToast());
}

// --- the toast view -------------------------------------------------------

struct ButtonCase {
    const char* name;
    std::optional<QString> label;
    bool hasAction;
    bool showsButton;
    bool showsText;
};

TEST(ToastViewTests, TheButtonNeedsBothLabelAndActionAndShowsTheWordOnlyForRemove) {
    const ButtonCase cases[] = {
        {"label without action", QStringLiteral("Undo"), false, false, false},
        {"action without label", std::nullopt, true, false, false},
        {"Remove", QStringLiteral("Remove"), true, true, true},
        {"Sign In", QStringLiteral("Sign In"), true, true, false},
        {"remove (case)", QStringLiteral("remove"), true, true, false},
    };
    ToastManager manager;
    ThemeManager theme;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToastData t = toast("Message", ToastStyle::link);
        t.actionLabel = c.label;
        if (c.hasAction)
            t.action = [] {};
        ToastView view(t, manager, theme);
        ASSERT_EQ(view.actionButton() != nullptr, c.showsButton);
        if (!view.actionButton())
            continue;
        EXPECT_EQ(view.actionButton()->showsLabelText(), c.showsText);
        EXPECT_EQ(view.actionButton()->accessibleName(), *c.label);
        EXPECT_EQ(view.actionButton()->height(), 32);
        if (!c.showsText) {
            EXPECT_EQ(view.actionButton()->width(), 32);
        }
    }
}

TEST(ToastViewTests, StylesHaveTheirSymbolAndColourRole) {
    const ThemeProtocol light = lightTheme();
    struct Row {
        ToastStyle style;
        const char* symbol;
        QColor color;
    };
    const Row rows[] = {
        {ToastStyle::success, "checkmark.circle.fill", light.successColor},
        {ToastStyle::error, "exclamationmark.triangle.fill", light.errorTextColor},
        {ToastStyle::info, "info.circle.fill", light.brandAccent},
        {ToastStyle::warning, "exclamationmark.triangle.fill", light.actionAccent},
        {ToastStyle::link, "link.badge.plus", light.brandAccent},
        {ToastStyle::undo, "arrow.uturn.backward", light.brandAccent},
        {ToastStyle::redo, "arrow.uturn.forward", light.brandAccent},
        {ToastStyle::circleNote, "pencil.tip.crop.circle.fill", light.brandAccent},
    };
    ToastManager manager;
    ThemeManager theme;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(caseName(row.style)));
        EXPECT_EQ(toastSymbol(row.style), row.symbol);
        EXPECT_EQ(toastColor(row.style, light), row.color);
        // The symbol is drawn in the style's colour at the leading edge.
        ToastView view(toast("Hello", row.style), manager, theme);
        const QImage image = renderWidget(view, 2.0);
        EXPECT_GT(countNear(image, QRectF(16, 15, 20, 20), row.color, 40), 3);
    }
}

TEST(ToastViewTests, AnErrorToastHasTheErrorSurfaceAndBorderAWarningAClearFillAndTranslucentBorder) {
    ToastManager manager;
    ThemeManager theme;
    const ThemeProtocol& p = theme.selectedTheme();
    const QColor backdrop = p.canvasBgColor;
    ToastView error(toast("Could not save", ToastStyle::error), manager, theme);
    ToastView warning(toast("Could not save", ToastStyle::warning), manager, theme);
    const QImage errorImage = renderWidget(error, 2.0, backdrop);
    const QImage warningImage = renderWidget(warning, 2.0, backdrop);

    const QColor surface = over(withOpacity(p.uiSurface, 0.94), backdrop);
    // Inside, right of the text: the surface, tinted for errors only.
    const QPointF inside(error.width() - 8, 25);
    EXPECT_TRUE(near(pixelAt(warningImage, QPointF(warning.width() - 8, 25)), surface, 6));
    EXPECT_TRUE(near(pixelAt(errorImage, inside), over(p.errorSurfaceColor, surface), 6));
    // The border on the top edge.
    EXPECT_TRUE(near(pixelAt(errorImage, QPointF(error.width() / 2.0, 0.75)), p.errorBorderColor, 40));
    EXPECT_TRUE(near(pixelAt(warningImage, QPointF(warning.width() / 2.0, 0.75)),
                     over(withOpacity(p.actionAccent, 0.3), surface), 30));
}

TEST(ToastViewTests, ALongMessageWrapsOntoUpToThreeLinesAndTheToastGrows) {
    ToastManager manager;
    ThemeManager theme;
    struct Case {
        QString message;
        int lines;
        bool elided;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Saved"), 1, false},
        {QStringLiteral("The note left the canvas; the edit was not saved"), 2, false},
        {QStringLiteral("Couldn't save note. Operation failed: No space left on device"), 3, false},
        {QStringLiteral("Couldn't save note. ") + QString(QStringLiteral("very long reason ")).repeated(12),
         3, true},
    };
    int previousHeight = 0;
    for (const Case& c : cases) {
        ToastView view(toast(c.message, ToastStyle::warning), manager, theme);
        view.resize(view.sizeHint());
        const QStringList lines = view.displayedLines();
        EXPECT_EQ(lines.size(), c.lines) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_LE(view.width(), ToastView::widthLimit);
        EXPECT_GE(view.height(), previousHeight) << c.message.toStdString();
        previousHeight = view.height();
        if (c.lines == 1) {
            EXPECT_EQ(view.height(), ToastView::toastHeight);
        }
        EXPECT_EQ(lines.back().endsWith(QChar(0x2026)), c.elided)
            << lines.join(QLatin1Char('|')).toStdString();
        if (!c.elided) {
            // Every word is shown, in order.
            EXPECT_EQ(lines.join(QLatin1Char(' ')).simplified(), c.message.simplified());
        }
    }
}

TEST(ToastViewTests, AWrappedMessageIsDrawnOnEveryLine) {
    ToastManager manager;
    ThemeManager theme;
    ToastView view(toast(QStringLiteral("Couldn't save note. Operation failed: No space left on device"),
                         ToastStyle::warning),
                   manager, theme);
    view.resize(view.sizeHint());
    ASSERT_EQ(view.displayedLines().size(), 3);
    const QImage image = renderWidget(view, 2.0);
    const QColor ink = theme.selectedTheme().nodeTitleTextColor;
    // Text ink in the top, middle and bottom thirds of the message block.
    const double third = view.height() / 3.0;
    for (int band = 0; band < 3; ++band)
        EXPECT_GT(countNear(image, QRectF(48, band * third, view.width() - 64, third), ink, 60), 10) << band;
}

TEST(ToastViewTests, TheToastFollowsATheme) {
    ToastManager manager;
    ThemeManager theme;
    ToastView view(toast("Hello", ToastStyle::success), manager, theme);
    const QImage light = renderWidget(view, 2.0);
    theme.setColorScheme(ColorScheme::dark);
    const QImage dark = renderWidget(view, 2.0);
    EXPECT_GT(countNear(light, QRectF(16, 15, 20, 20), lightTheme().successColor, 30), 40);
    EXPECT_GT(countNear(dark, QRectF(16, 15, 20, 20), darkTheme().successColor, 30), 40);
    EXPECT_TRUE(near(pixelAt(dark, QPointF(view.width() - 8, 25)),
                     over(withOpacity(darkTheme().uiSurface, 0.94), Qt::white), 6));
}

} // namespace
} // namespace vorn
