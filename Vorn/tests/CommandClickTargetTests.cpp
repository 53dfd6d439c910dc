#include "Vorn/views/CommandClickTarget.h"

#include "EventLoopTestSupport.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace vorn {
namespace {

class ClickHost final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

struct Window {
    QWidget window;
    ClickHost* host = new ClickHost;
    Window() {
        window.resize(400, 300);
        host->setParent(&window);
        host->setGeometry(0, 0, 400, 300);
        window.show();
    }
};

TEST(CommandClickTargetTests, OnlyACommandClickWithAMouseInsideTheTargetFiresIt) {
    Window w;
    int fired = 0;
    auto* target = new CommandClickTarget([&] { ++fired; }, w.host);
    target->setGeometry(50, 50, 100, 80);
    EXPECT_EQ(target->watchedHost(), w.host);

    QTest::mouseClick(w.host, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(w.host->presses, 1);
    QTest::mouseClick(w.host, Qt::LeftButton, Qt::ControlModifier, QPoint(300, 250)); // outside the target
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(w.host->presses, 2);
    QTest::mouseClick(w.host, Qt::LeftButton, Qt::ControlModifier, QPoint(60, 60));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(w.host->presses, 2);

    // A click synthesised from a touch or a pen is not a pointer click.
    QMouseEvent synthesised(QEvent::MouseButtonPress, QPointF(60, 60), QPointF(60, 60), QPointF(60, 60),
                            Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier,
                            Qt::MouseEventSynthesizedBySystem);
    QCoreApplication::sendEvent(w.host, &synthesised);
    EXPECT_EQ(w.host->presses, 3);
    EXPECT_EQ(fired, 1);

    // An update replaces the action.
    int replaced = 0;
    target->setAction([&] { ++replaced; });
    QTest::mouseClick(w.host, Qt::LeftButton, Qt::ControlModifier, QPoint(60, 60));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(replaced, 1);
}

TEST(CommandClickTargetTests, ItWatchesOnlyItsCurrentHost) {
    Window w;
    auto* other = new ClickHost;
    other->setParent(&w.window);
    other->setGeometry(0, 0, 400, 300);
    int fired = 0;
    auto* target = new CommandClickTarget([&] { ++fired; }, w.host);
    target->setGeometry(0, 0, 100, 100);
    target->setParent(nullptr);
    EXPECT_EQ(target->watchedHost(), nullptr);
    target->setParent(other);
    target->setGeometry(0, 0, 100, 100);
    EXPECT_EQ(target->watchedHost(), other);
    QTest::mouseClick(w.host, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_EQ(fired, 0);
    QTest::mouseClick(other, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_EQ(fired, 1);
    delete target;
    QTest::mouseClick(other, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_EQ(other->presses, 1);
}

TEST(HoverPreviewFrameTests, PlacesThePreviewBesideTheAnchorInsideTheContainer) {
    const QRectF container(0, 0, 1000, 800);
    struct Row {
        const char* name;
        QPointF anchor;
        QSizeF size;
        QRectF expected;
    };
    const Row rows[] = {
        {"right of and above the anchor", {300, 500}, {200, 100}, {318, 390, 200, 100}},
        {"near the right edge: to its left", {900, 500}, {200, 100}, {682, 390, 200, 100}},
        {"near the top: pushed down to 18 below it", {300, 40}, {200, 100}, {318, 18, 200, 100}},
        {"larger than the container: shrunk by 36", {300, 500}, {2000, 2000}, {18, 18, 964, 764}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hoverPreviewFrame(row.anchor, row.size, container), row.expected);
    }
    // A container too small for the margins gives an empty preview at its near edge.
    EXPECT_EQ(hoverPreviewFrame({5, 5}, {100, 100}, QRectF(0, 0, 20, 20)).size(), QSizeF(0, 0));
}

} // namespace
} // namespace vorn
