#include "Vorn/Window/WindowChrome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QWidget>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(WindowChromeTests, TheFullScreenFlagPublishesOnlyRealChanges) {
    CatalystChromeState chrome;
    chrome.setIsFullScreen(false);
    QSignalSpy changes(&chrome, &CatalystChromeState::isFullScreenChanged);
    chrome.setIsFullScreen(true);
    chrome.setIsFullScreen(true);
    chrome.setIsFullScreen(false);
    chrome.setIsFullScreen(false);
    EXPECT_EQ(changes.count(), 2);
}

TEST(WindowChromeTests, TheWindowStateDecidesTheFullScreenFlag) {
    CatalystChromeState chromeState;
    QWidget window;
    window.resize(800, 600);
    QtWindowChrome windowChrome(window, chromeState);
    window.show();
    window.setWindowState(Qt::WindowFullScreen);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chromeState.isFullScreen(); }, 2000));
    window.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chromeState.isFullScreen(); }, 2000));
    // With the only window minimised the flag keeps its value, even one the
    // minimised window's own state (not full screen) would change.
    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMinimized(); }, 2000));
    QCoreApplication::processEvents();
    chromeState.setIsFullScreen(true);
    bool otherWindowShown = false;
    for (QWidget* other : QApplication::topLevelWidgets())
        otherWindowShown |= other != &window && other->isVisible() && !other->isMinimized();
    chromeState.updateFromScenes();
    if (!otherWindowShown) {
        EXPECT_TRUE(chromeState.isFullScreen());
    }
    chromeState.setIsFullScreen(false);
}

TEST(WindowChromeTests, ATitleBarDoubleClickTogglesMaximise) {
    CatalystChromeState chromeState;
    QWidget window;
    window.resize(800, 600);
    QtWindowChrome windowChrome(window, chromeState);
    window.show();
    windowChrome.performTitlebarDoubleClick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }, 2000));
    windowChrome.performTitlebarDoubleClick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isMaximized(); }, 2000));
}

TEST(WindowChromeTests, OnlyAFramelessWindowGetsItsOwnButtonsInsideTheBar) {
    CatalystChromeState chromeState;
    QWidget framed;
    QtWindowChrome framedChrome(framed, chromeState);
    EXPECT_EQ(framedChrome.windowButton(0), nullptr);

    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.resize(800, 600);
    QtWindowChrome windowChrome(window, chromeState);
    window.show();
    ASSERT_NE(windowChrome.windowButton(2), nullptr);
    EXPECT_FALSE(windowChrome.windowButton(0)->isVisible()); // no bar height yet
    windowChrome.setBarHeight(68);
    const int y = (68 - QtWindowChrome::buttonSize) / 2;
    for (int index = 0; index < 3; ++index) {
        QAbstractButton* button = windowChrome.windowButton(index);
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->geometry().topLeft(),
                  QPoint(QtWindowChrome::closeButtonX +
                             index * (QtWindowChrome::buttonSize + QtWindowChrome::buttonSpacing),
                         y));
    }
    // Full screen hides them; the zoom button maximises.
    window.setWindowState(Qt::WindowFullScreen);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windowChrome.windowButton(0)->isVisible(); }, 2000));
    window.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowChrome.windowButton(0)->isVisible(); }, 2000));
    windowChrome.windowButton(2)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }, 2000));
    chromeState.setIsFullScreen(false);
}

} // namespace
} // namespace vorn
